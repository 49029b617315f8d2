/*
 * Exercises the storage of one cubbet's contents in a folder on disk: the index Content.dat, the
 * content files beside it and the counters in the slot's record. CubbetContents claims cubbet 7
 * and offers small steps to store, remove and list, which take the cubbet's lock themselves. Tests
 * that open or change the index directly hold that lock first, and release it before the next
 * helper that needs it. Checks compare index, files and counters after a step, since a store, a
 * rotation or a removal touches more than one of them. Exceptions thrown from the step hook show
 * what a rotation leaves when it stops halfway.
 */
#include "store/content_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "store/cubbet_data_site.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using testing::CubbetDataSite;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kCubbet = 7;

// The text of content k: 10 k bytes, so that every content has its own size.
std::string TextOf(int k) { return std::string(static_cast<std::size_t>(10 * k), static_cast<char>('a' + k % 26)); }

// Cubbet 7, claimed and saved, with its contents stored the way the page handlers store them.
struct CubbetContents {
  // The slot is kept because its record and lock are used by the helpers below. The limit starts
  // at 0, which means no limit, so a test sees a rotation only after it calls SetLimit.
  CubbetContents() {
    ClaimedCubbet claim = OpenCubbetFolder(system.store, kCubbet);
    ClaimCubbet(system.store, kCubbet, "OWNER");
    slot = claim.slot;
    SetLimit(0);
  }

  // This changes the record alone. Contents above a lowered limit stay until the next store drops
  // them.
  void SetLimit(int maxFiles) {
    slot->record.Update([&](CubbetRecord& r) { r.MaxFiles = maxFiles; });
  }

  // Under the lock: the next number, the size of the text, the time and the client's address.
  ContentRecord StoreText(const std::string& text, const ReleasePart& release = {}, const ContentStepHook& hook = {}) {
    // The lock spans both the numbering and the store, so no other holder can put a higher number
    // into the index in between. A caller must not hold it already, since it is not recursive.
    std::lock_guard guard(slot->CubbetLock());
    ContentRecord r;
    // The number is used up here, before anything is written. A store that throws later leaves a
    // gap and not a number that is given twice.
    r.Number = slot->record.Update([](CubbetRecord& c) { return ++c.FileNumber; });
    r.Title = "title " + std::to_string(r.Number);
    r.Name = "taro";
    r.DateTime = system.Now();
    r.Size = static_cast<std::int32_t>(text.size());
    r.RemoteAddr = "192.0.2.1";
    StoreContent(system.store, kCubbet, r, text, release, hook);
    return r;
  }

  // The text is sized by the number it is about to get: after three contents the next has 40
  // bytes. SizeOf relies on this.
  void StoreTexts(int count) {
    for (int k = 0; k < count; ++k) StoreText(TextOf(slot->record.Get()->FileNumber + 1));
  }

  // Positions in the index run from 1 to Count(), oldest first. The lock is taken here, so this
  // must not be called under a guard.
  std::vector<ContentRecord> Records() {
    std::lock_guard guard(slot->CubbetLock());
    const ContentIndex index = OpenContentIndex(system.store, kCubbet);
    std::vector<ContentRecord> records;
    for (int i = 1; i <= index.Count(); ++i) records.push_back(index.Read(i));
    return records;
  }

  std::vector<int> Numbers() {
    std::vector<int> numbers;
    for (const ContentRecord& r : Records()) numbers.push_back(r.Number);
    return numbers;
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    // A directory is listed in no fixed order, so the names are sorted by byte before they are
    // compared. Digits come before capitals: 1.txt stands before Content.dat.
    for (const auto& entry : fs::directory_iterator(site.Folder(kCubbet))) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }

  // Content.dat and the files of the given text contents.
  static std::vector<std::string> NamesOf(const std::vector<int>& numbers) {
    std::vector<std::string> names{"Content.dat"};
    for (int k : numbers) names.push_back(std::to_string(k) + ".txt");
    std::ranges::sort(names);
    return names;
  }

  // Holds for contents made by TextOf with their own number: {2, 3, 4} gives 20 + 30 + 40 = 90.
  static std::int32_t SizeOf(const std::vector<int>& numbers) {
    std::int32_t size = 0;
    for (int k : numbers) size += 10 * k;
    return size;
  }

  // Returns void because ASSERT_NE needs that. On failure it leaves this function alone, and the
  // calling test runs on.
  void Remove(int number) {
    std::lock_guard guard(slot->CubbetLock());
    ContentIndex index = OpenContentIndex(system.store, kCubbet);
    const auto [found, record] = FindContentRecord(index, number);
    ASSERT_NE(0, found);
    RemoveContentRecord(system.store, kCubbet, index, found, record);
  }

  // A copy, so a later change of the record does not alter counters that a test has already taken.
  CubbetRecord Counters() const { return *slot->record.Get(); }

  CubbetDataSite site;
  // Refers into site, which therefore has to be declared before it.
  CubbetSystem& system = site.system();
  std::shared_ptr<CubbetSlot> slot;
};

// The helpers are a plain struct beside the gtest base, so that a test can also make further sets
// of contents of its own, as the removal test does.
struct ContentIndexTest : ::testing::Test, CubbetContents {};

TEST_F(ContentIndexTest, TheFirstContentIsNumberOneAndMakesTheIndex1024Bytes) {
  const ContentRecord stored = StoreText("hello\r\nworld");
  EXPECT_EQ(1, stored.Number);
  // A header of 512 bytes and one record of 512 bytes.
  EXPECT_EQ(1024u, fs::file_size(site.Index(kCubbet)));
  ASSERT_EQ(std::vector<ContentRecord>{stored}, Records());
  EXPECT_EQ("hello\r\nworld", ReadFile(site.Folder(kCubbet) / "1.txt"));
  EXPECT_EQ(NamesOf({1}), FolderNames());

  const CubbetRecord counters = Counters();
  EXPECT_EQ(1, counters.FileNumber);
  EXPECT_EQ(1, counters.CurrentFiles);
  // Five letters, CR, LF and five letters make 12 bytes.
  EXPECT_EQ(12, counters.CurrentSize);
  // The store has to save the counters as well as change them in memory, so the ini text is
  // checked too.
  const std::string ini = site.DataIniText();
  EXPECT_NE(std::string::npos, ini.find("CurrentFiles=1\r\n")) << ini;
  EXPECT_NE(std::string::npos, ini.find("CurrentSize=12\r\n")) << ini;
  EXPECT_NE(std::string::npos, ini.find("FileNumber=1\r\n")) << ini;
}

struct RotationCase {
  const char* name;
  int storedBefore;  // with no limit
  int maxFiles;      // then set, before one more is stored
  // Numbers expected in the index afterwards, oldest first, with the new content last.
  std::vector<int> kept;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RotationCase. Failures then show the name and not the raw bytes.
void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.name; }

struct ContentRotationTest : ContentIndexTest, ::testing::WithParamInterface<RotationCase> {};

// Room is made for the new content, so one fewer than the limit remains of the old ones. With 5
// stored and a limit of 2, contents 1 to 4 go and {5, 6} is left.
TEST_P(ContentRotationTest, TheLimitDropsTheOldestContentsOnceTheCounterHasReachedIt) {
  const RotationCase& c = GetParam();
  StoreTexts(c.storedBefore);
  SetLimit(c.maxFiles);
  const std::vector<ContentRecord> before = Records();
  StoreText(TextOf(c.storedBefore + 1));

  const std::vector<ContentRecord> after = Records();
  std::vector<int> numbers;
  for (const ContentRecord& r : after) numbers.push_back(r.Number);
  EXPECT_EQ(c.kept, numbers);
  // The records that remain are those stored before, unchanged and in their order.
  for (std::size_t i = 0; i + 1 < after.size(); ++i) {
    // Lines up the tail of before with after, leaving out the new last record. With 3 before and 3
    // after, i = 0 compares before[1], which is number 2.
    EXPECT_EQ(before[before.size() - (after.size() - 1) + i], after[i]);
  }
  EXPECT_EQ(512 * (c.kept.size() + 1), fs::file_size(site.Index(kCubbet)));
  EXPECT_EQ(NamesOf(c.kept), FolderNames());
  EXPECT_EQ(static_cast<std::int32_t>(c.kept.size()), Counters().CurrentFiles);
  EXPECT_EQ(SizeOf(c.kept), Counters().CurrentSize);
  // Dropping contents never lowers FileNumber, so their numbers are not handed out again.
  EXPECT_EQ(c.storedBefore + 1, Counters().FileNumber);
}

// The lambda turns each case name into part of the test name, so the names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Content, ContentRotationTest,
                         ::testing::Values(RotationCase{"ThreeNewestRemain", 3, 3, {2, 3, 4}},
                                           RotationCase{"OnlyTheNewOne", 1, 1, {2}},
                                           RotationCase{"NoLimit", 5, 0, {1, 2, 3, 4, 5, 6}},
                                           RotationCase{"NegativeIsNoLimit", 3, -1, {1, 2, 3, 4}},
                                           RotationCase{"LoweredLimitDropsAllItMust", 5, 2, {5, 6}},
                                           RotationCase{"BelowTheLimit", 2, 3, {1, 2, 3}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContentIndexTest, ALargeContentIsWrittenWindowByWindowEachReleasedOnceItIsInTheFile) {
  // The 77 bytes beyond two windows make a last part that does not fill one.
  std::string text(2 * kReadWindow + 77, 0);
  // i * 31 alone repeats every 256 bytes. The window number is added to tell one window from
  // another.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + i / kReadWindow);
  const fs::path file = site.Folder(kCubbet) / "1.txt";
  std::size_t releasedEnd = 0;
  bool inOrderAndWritten = true;
  StoreText(text, [&](std::string_view part) {
    // The part has to be a view into text itself, since its offset is taken from the pointers. The
    // file is read back inside the callback because the bytes must already be there when their
    // memory is given up. Comparing with releasedEnd catches a gap, an overlap or a wrong order.
    const auto offset = static_cast<std::size_t>(part.data() - text.data());
    inOrderAndWritten =
        inOrderAndWritten && offset == releasedEnd && ReadFile(file).substr(offset, part.size()) == part;
    releasedEnd = offset + part.size();
  });
  EXPECT_TRUE(inOrderAndWritten);
  EXPECT_EQ(releasedEnd, text.size());
  EXPECT_TRUE(ReadFile(file) == text);  // not printed: megabytes
  EXPECT_EQ(static_cast<std::int32_t>(text.size()), Counters().CurrentSize);
}

// The counter says 5 at a limit of 5, but the index holds 3 records. Nothing has to be dropped to
// make room for the new one, and CurrentFiles stays 5 although 4 records exist. CurrentSize was
// left correct and grows to 100.
TEST_F(ContentIndexTest, CountersThatSayMoreThanTheIndexHoldsAreTrusted) {
  StoreTexts(3);
  slot->record.Update([](CubbetRecord& r) {
    r.MaxFiles = 5;
    r.CurrentFiles = 5;
  });
  StoreText(TextOf(4));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Numbers());
  EXPECT_EQ(NamesOf({1, 2, 3, 4}), FolderNames());
  EXPECT_EQ(5, Counters().CurrentFiles);
  EXPECT_EQ(SizeOf({1, 2, 3, 4}), Counters().CurrentSize);
}

TEST_F(ContentIndexTest, RemovalClosesTheGapKeepingTheOrder) {
  struct Case {
    int removed;
    std::vector<int> kept;
  };
  // The last, a middle and the first record: the first has nothing behind it to move, the other
  // two do.
  for (const Case& c : {Case{4, {1, 2, 3}}, Case{2, {1, 3, 4}}, Case{1, {2, 3, 4}}}) {
    SCOPED_TRACE(c.removed);
    // Each case gets its own site, so its numbers start at 1 again and the fixture's contents play
    // no part.
    CubbetContents fresh;
    fresh.StoreTexts(4);
    std::vector<ContentRecord> expected = fresh.Records();
    std::erase_if(expected, [&](const ContentRecord& r) { return r.Number == c.removed; });
    fresh.Remove(c.removed);
    EXPECT_EQ(expected, fresh.Records());
    EXPECT_EQ(512 * 4u, fs::file_size(fresh.site.Index(kCubbet)));
    EXPECT_EQ(NamesOf(c.kept), fresh.FolderNames());
    EXPECT_EQ(3, fresh.Counters().CurrentFiles);
    EXPECT_EQ(SizeOf(c.kept), fresh.Counters().CurrentSize);
    // Even after number 4 itself is removed the counter stays at 4, so the next content becomes 5.
    EXPECT_EQ(4, fresh.Counters().FileNumber);
  }
}

TEST_F(ContentIndexTest, LongTextsAreStoredCutAndTheFileIsNamedByTheCutName) {
  std::lock_guard guard(slot->CubbetLock());
  ContentRecord r;
  r.Number = slot->record.Update([](CubbetRecord& c) { return ++c.FileNumber; });
  r.IsFile = true;
  r.Title = std::string(100, 'T');
  // 100 characters, of which the first 80 are kept, so the extension is lost.
  r.FileName = std::string(95, 'f') + ".jpeg";
  r.RemoteAddr = "2001:db8:85a3::8a2e:370:7334";
  r.Size = 3;
  StoreContent(system.store, kCubbet, r, "JPG");

  const ContentIndex index = OpenContentIndex(system.store, kCubbet);
  const ContentRecord stored = index.Read(1);
  EXPECT_EQ(std::string(80, 'T'), stored.Title);
  EXPECT_EQ(std::string(80, 'f'), stored.FileName);
  // The address is cut after 16 characters.
  EXPECT_EQ("2001:db8:85a3::8", stored.RemoteAddr);
  // The record is what later leads to the file. A file named by the uncut name could not be found
  // from the stored one.
  EXPECT_EQ(site.Folder(kCubbet) / ("1_" + std::string(80, 'f')),
            fs::path(ContentFilePath(system.store, kCubbet, stored)));
  EXPECT_EQ("JPG", ReadFile(ContentFilePath(system.store, kCubbet, stored)));
  EXPECT_EQ((std::vector<std::string>{"1_" + std::string(80, 'f'), "Content.dat"}), FolderNames());
}

TEST_F(ContentIndexTest, FindSearchesFromTheNewestAndGivesIndexZeroWhenThereIsNone) {
  {
    // The guard sits in its own block because StoreTexts takes the same lock.
    std::lock_guard guard(slot->CubbetLock());
    EXPECT_EQ(0, FindContentRecord(OpenContentIndex(system.store, kCubbet), 1).first);
  }
  StoreTexts(3);
  std::lock_guard guard(slot->CubbetLock());
  ContentIndex index = OpenContentIndex(system.store, kCubbet);
  ContentRecord twin = index.Read(2);
  twin.Title = "the newer of two records numbered 2";
  // The index now holds the numbers 1, 2, 3, 2. A search from the front would give position 2, one
  // from the end gives 4.
  index.Append(twin);

  EXPECT_EQ(std::make_pair(4, twin), FindContentRecord(index, 2));
  EXPECT_EQ(std::make_pair(1, index.Read(1)), FindContentRecord(index, 1));
  // Positions start at 1, so 0 can stand for no match. The record beside it is then a default one.
  EXPECT_EQ(std::make_pair(0, ContentRecord{}), FindContentRecord(index, 9));
  EXPECT_EQ(std::make_pair(0, ContentRecord{}), FindContentRecord(index, 0));
}

TEST_F(ContentIndexTest, AContentFileIsReadBackWholeAndAMissingOneThrows) {
  // Longer than one read, with every byte value and a zero byte early on.
  std::string text;
  // 7 and 256 share no factor, so each run of 256 bytes holds every value once, and i = 0 puts a
  // zero byte at the front. Code that treated the content as a C string would stop there.
  for (int i = 0; i < 300'000; ++i) text += static_cast<char>(i * 7 % 256);
  const ContentRecord stored = StoreText(text);
  EXPECT_EQ(text, ReadContentFile(system.store, kCubbet, stored));

  const ContentRecord empty = StoreText("");
  EXPECT_EQ("", ReadContentFile(system.store, kCubbet, empty));

  fs::remove(site.Folder(kCubbet) / "1.txt");
  // Caught by hand because EXPECT_THROW checks the type alone, and the error code matters here.
  try {
    ReadContentFile(system.store, kCubbet, stored);
    ADD_FAILURE() << "read a file that is gone";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::errc::no_such_file_or_directory, error.code());
  }
}

TEST_F(ContentIndexTest, OnlyContentRecordsCanBeReadOrRemoved) {
  StoreTexts(2);
  std::lock_guard guard(slot->CubbetLock());
  ContentIndex index = OpenContentIndex(system.store, kCubbet);
  EXPECT_THROW(index.Read(0), std::out_of_range);
  EXPECT_THROW(index.Read(3), std::out_of_range);
  EXPECT_THROW(index.RemoveRecords(0, 1), std::out_of_range);
  // The second argument is a count: two records from position 2 would run past the end. A count of
  // zero is refused as well.
  EXPECT_THROW(index.RemoveRecords(2, 2), std::out_of_range);
  EXPECT_THROW(index.RemoveRecords(1, 0), std::out_of_range);
  // The refused calls have left the index as it was.
  EXPECT_EQ(2, index.Count());
}

TEST_F(ContentIndexTest, APartialRecordLeftAtTheEndIsNotCountedAndIsOverwritten) {
  StoreTexts(2);
  std::string bytes = ReadFile(site.Index(kCubbet));
  // The file is now 3 * 512 + 100 bytes long, the size that an append broken off halfway can
  // leave.
  WriteFile(site.Index(kCubbet), bytes + std::string(100, '\x7f'));
  {
    std::lock_guard guard(slot->CubbetLock());
    EXPECT_EQ(2, OpenContentIndex(system.store, kCubbet).Count());
  }
  StoreTexts(1);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Numbers());
  // The new record starts at byte 1536, over the partial one. Added behind it, the file would have
  // 2148 bytes and the record would be out of step.
  EXPECT_EQ(512 * 4u, fs::file_size(site.Index(kCubbet)));
}

// The list reads the whole index at once: the same records as one by one, and no partial one.
TEST_F(ContentIndexTest, AllRecordsAreReadAtOnceOldestFirstWithoutAPartialOne) {
  {
    // A shared lock is enough for reading.
    std::shared_lock reading(slot->CubbetLock());
    EXPECT_TRUE(OpenContentIndex(system.store, kCubbet).ReadAll().empty());
  }
  StoreTexts(3);
  // With number 2 gone, the record at position 2 has number 3, so a mix-up of number and position
  // would show.
  Remove(2);
  WriteFile(site.Index(kCubbet), ReadFile(site.Index(kCubbet)) + std::string(100, '\x7f'));
  // This comes before the shared lock below, because Records takes the lock exclusively.
  const std::vector<ContentRecord> oneByOne = Records();
  ASSERT_EQ(2u, oneByOne.size());
  EXPECT_EQ(1, oneByOne[0].Number);
  EXPECT_EQ(3, oneByOne[1].Number);
  EXPECT_EQ("title 3", oneByOne[1].Title);
  std::shared_lock reading(slot->CubbetLock());
  EXPECT_EQ(oneByOne, OpenContentIndex(system.store, kCubbet).ReadAll());
}

TEST_F(ContentIndexTest, AMissingFolderFailsAtOnceWithoutWaitingForRetries) {
  fs::remove_all(site.Folder(kCubbet));
  std::lock_guard guard(slot->CubbetLock());
  const auto start = std::chrono::steady_clock::now();
  try {
    OpenContentIndex(system.store, kCubbet);
    ADD_FAILURE() << "opened";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::errc::no_such_file_or_directory, error.code());
  }
  // Waiting through the retries would take about kOpenRetryDelay times kOpenAttempts. Staying
  // under a quarter of that shows that a missing folder is not retried, with some room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kOpenRetryDelay * kOpenAttempts / 4);
  EXPECT_THROW(StoreContent(system.store, kCubbet, ContentRecord{}, ""), std::system_error);
}

TEST_F(ContentIndexTest, RecountTakesTheCountersFromTheIndex) {
  StoreTexts(3);
  // Records 1 and 3 are left, of 10 + 30 = 40 bytes.
  Remove(2);
  struct Case {
    const char* what;
    CubbetRecord counters;  // CurrentFiles, CurrentSize and FileNumber as saved
    // The higher of the saved FileNumber and the highest number in the index: 1 against 3 gives 3,
    // and 8 against 3 stays 8. Taking the index's number in the second case would hand out 4 to 8
    // again.
    std::int32_t fileNumber;
  };
  CubbetRecord ahead;
  ahead.CurrentFiles = 9;
  ahead.CurrentSize = 12345;
  ahead.FileNumber = 1;
  CubbetRecord behind;
  behind.FileNumber = 8;
  for (const Case& c : {Case{"ahead of the index, FileNumber below its highest", ahead, 3},
                        Case{"behind the index, FileNumber above its highest", behind, 8}}) {
    SCOPED_TRACE(c.what);
    // Puts wrong counters into the record directly, while the index stays correct.
    slot->record.Update([&](CubbetRecord& r) {
      r.CurrentFiles = c.counters.CurrentFiles;
      r.CurrentSize = c.counters.CurrentSize;
      r.FileNumber = c.counters.FileNumber;
    });
    {
      std::lock_guard guard(slot->CubbetLock());
      RecountContents(system.store, kCubbet);
    }
    EXPECT_EQ(2, Counters().CurrentFiles);
    EXPECT_EQ(SizeOf({1, 3}), Counters().CurrentSize);
    EXPECT_EQ(c.fileNumber, Counters().FileNumber);
  }

  // A missing folder counts as no contents and does not throw. FileNumber is still the 8 of the
  // last case.
  fs::remove_all(site.Folder(kCubbet));
  std::lock_guard guard(slot->CubbetLock());
  RecountContents(system.store, kCubbet);
  EXPECT_EQ(0, Counters().CurrentFiles);
  EXPECT_EQ(0, Counters().CurrentSize);
  EXPECT_EQ(8, Counters().FileNumber);
}

TEST_F(ContentIndexTest, ContentFilesThatNoRecordNamesAreRemovedAndEverythingElseStays) {
  StoreTexts(3);
  {
    std::lock_guard guard(slot->CubbetLock());
    ContentRecord file;
    file.Number = slot->record.Update([](CubbetRecord& c) { return ++c.FileNumber; });
    file.IsFile = true;
    file.FileName = "a.bin";
    file.Size = 3;
    StoreContent(system.store, kCubbet, file, "bin");
  }
  Remove(2);
  const fs::path folder = site.Folder(kCubbet);
  // What crashes in a removal, a store and a rotation leave, and what is no content file of a record.
  const std::vector<std::string> unnamed = {"2.txt", "5.txt", "6_b.bin"};
  const std::vector<std::string> strangers = {"0.txt", "07.txt", "0_a.bin", "notes", "3.TXT", "Content.new"};
  for (const std::string& name : unnamed) WriteFile(folder / name, "left");
  for (const std::string& name : strangers) WriteFile(folder / name, "other");
  // A directory and a symbolic link with names that fit a content file. They stay, so the name
  // alone does not decide.
  fs::create_directory(folder / "8.txt");
  WriteFile(site.DataDirectory() / "outside", "outside");
  fs::create_symlink(site.DataDirectory() / "outside", folder / "9.txt");

  std::vector<std::string> removed;
  {
    std::lock_guard guard(slot->CubbetLock());
    // The result lists the full paths of the files removed.
    removed = RemoveUnnamedContentFiles(system.store, kCubbet);
  }
  std::ranges::sort(removed);
  std::vector<std::string> expected;
  for (const std::string& name : unnamed) expected.push_back((folder / name).string());
  EXPECT_EQ(expected, removed);
  EXPECT_EQ((std::vector<std::string>{"0.txt", "07.txt", "0_a.bin", "1.txt", "3.TXT", "3.txt", "4_a.bin", "8.txt",
                                      "9.txt", "Content.dat", "Content.new", "notes"}),
            FolderNames());
  // Neither the link nor the file it points to was touched.
  EXPECT_EQ("outside", ReadFile(site.DataDirectory() / "outside"));
  EXPECT_EQ((std::vector<int>{1, 3, 4}), Numbers());
}

// Without the index each content file would look unnamed, and removing them would lose the
// contents themselves. The call must not create an index either, as the folder listing shows.
TEST_F(ContentIndexTest, WithoutAnIndexNoContentFileIsRemoved) {
  StoreTexts(2);
  fs::remove(site.Index(kCubbet));
  std::lock_guard guard(slot->CubbetLock());
  EXPECT_EQ(std::vector<std::string>{}, RemoveUnnamedContentFiles(system.store, kCubbet));
  EXPECT_EQ((std::vector<std::string>{"1.txt", "2.txt"}), FolderNames());
}

TEST(CubbetFolderContents, OnlyWhatAClaimLeavesHoldsNothingOfAVisitor) {
  const auto header = EncodeIndexHeader("2003/11/20");
  ContentRecord content;
  content.Number = 1;
  content.Size = 3;
  const auto record = EncodeContentRecord(content);
  // The cases below cut and join these bytes. What counts is a whole record after the header: 300
  // bytes of one hold nothing, the full record does.
  const std::string index(header.begin(), header.end());
  const std::string whole(record.begin(), record.end());
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    bool nothing;
  };
  const std::vector<Case> cases = {
      {"an empty folder", {}, true},
      {"a temporary index cut short", {{"Content.new", index.substr(0, 100)}}, true},
      {"an index of only the header", {{"Content.dat", index}}, true},
      {"an index and its temporary", {{"Content.dat", index}, {"Content.new", index}}, true},
      {"a header and part of a record", {{"Content.dat", index + whole.substr(0, 300)}}, true},
      {"an index with a whole record", {{"Content.dat", index + whole}}, false},
      {"a temporary index with a whole record", {{"Content.dat", index}, {"Content.new", index + whole}}, false},
      {"a content file", {{"Content.dat", index}, {"1.txt", "abc"}}, false},
      {"a content file without an index", {{"1.txt", "abc"}}, false},
      {"any other file", {{"Content.dat", index}, {"notes", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDirectory folder;
    for (const auto& [name, bytes] : c.files) WriteFile(folder.path() / name, bytes);
    EXPECT_EQ(c.nothing, HoldsNothingOfAVisitor(folder.str()));
  }

  testing::TempDirectory parent;
  const fs::path folder = parent.path() / "_7_";
  fs::create_directory(folder);
  fs::create_directory(folder / "inner");
  EXPECT_FALSE(HoldsNothingOfAVisitor(folder.string())) << "a sub-folder";
  // Each obstacle is taken away before the next is put in, so that a false result has a single
  // cause.
  fs::remove(folder / "inner");
  WriteFile(parent.path() / "index", index);
  // The link has the right name and leads to a valid index of only the header, which as a plain
  // file would give true.
  fs::create_symlink(parent.path() / "index", folder / "Content.dat");
  EXPECT_FALSE(HoldsNothingOfAVisitor(folder.string())) << "a link for an index";
  fs::remove(folder / "Content.dat");
  // The target is empty by now and gives true itself in the last check, so the link is the one
  // reason for false here.
  fs::create_directory_symlink(folder, parent.path() / "link");
  EXPECT_FALSE(HoldsNothingOfAVisitor((parent.path() / "link").string())) << "a link for a folder";
  EXPECT_FALSE(HoldsNothingOfAVisitor((parent.path() / "missing").string())) << "no folder";
  EXPECT_TRUE(HoldsNothingOfAVisitor(folder.string()));
}

// A failure injected at each step of a rotation stands for a crash there.
struct CrashCase {
  const char* name;
  ContentStep step;
  std::vector<int> numbers;  // of the index left behind
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

struct ContentCrashTest : ContentIndexTest, ::testing::WithParamInterface<CrashCase> {};

// With a limit of 3, the fourth store rotates number 1 out. Until the new index replaces the old
// one, {1, 2, 3} stands; after that {2, 3}, and number 4 joins once its record is appended.
TEST_P(ContentCrashTest, ACrashInTheMiddleOfARotationLeavesAWholeIndex) {
  const CrashCase& c = GetParam();
  SetLimit(3);
  StoreTexts(3);
  const std::vector<ContentRecord> before = Records();
  const auto crash = [&](ContentStep step) {
    // An exception unwinds the store, so its cleanup still runs, which ending the process would
    // not allow. This is why Content.new can be expected gone even before the rename.
    if (step == c.step) throw std::runtime_error("crash");
  };
  EXPECT_THROW(StoreText(TextOf(4), {}, crash), std::runtime_error);

  // A rest would mean a record that was written in part.
  EXPECT_EQ(0u, fs::file_size(site.Index(kCubbet)) % 512);
  EXPECT_FALSE(fs::exists(site.Folder(kCubbet) / "Content.new"));
  const std::vector<ContentRecord> left = Records();
  // The loop indexes both lists by the same i, so it must not start when their lengths differ.
  ASSERT_EQ(c.numbers.size(), left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(c.numbers[i], left[i].Number);
    // The contents stored before are unchanged; the new one is there whole or not at all.
    if (c.numbers[i] <= static_cast<int>(before.size())) {
      // Before the failure the numbers 1 to 3 stood in order, so number n is at n - 1.
      EXPECT_EQ(before[static_cast<std::size_t>(c.numbers[i] - 1)], left[i]);
    } else {
      EXPECT_EQ(TextOf(4).size(), static_cast<std::size_t>(left[i].Size));
    }
    // No record names a file that is gone.
    EXPECT_TRUE(fs::exists(ContentFilePath(system.store, kCubbet, left[i]))) << left[i].Number;
  }

  // The cubbet goes on working from what was left.
  const ContentRecord next = StoreText(TextOf(5));
  // The failed store used up number 4, so the next content is number 5 in each case.
  const std::vector<int> numbers = Numbers();
  EXPECT_EQ(next.Number, numbers.back());
  // An upper bound and not an exact count: the limit has to hold again after one more store,
  // whatever the failure left in index and counters.
  EXPECT_LE(numbers.size(), 3u);
  EXPECT_TRUE(std::ranges::is_sorted(numbers));
}

INSTANTIATE_TEST_SUITE_P(Content, ContentCrashTest,
                         ::testing::Values(CrashCase{"BeforeTheRename", ContentStep::TemporaryIndexWritten, {1, 2, 3}},
                                           CrashCase{"AfterTheRename", ContentStep::IndexReplaced, {2, 3}},
                                           CrashCase{"AfterTheContentFile", ContentStep::ContentFileWritten, {2, 3}},
                                           CrashCase{"BeforeTheCounters", ContentStep::RecordAppended, {2, 3, 4}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cubbet
