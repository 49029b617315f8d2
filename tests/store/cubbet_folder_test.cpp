/*
 * Exercises claiming and releasing numbered cubbets against a real temporary data directory,
 * checking folders, index bytes, the ini file, the slot table and the log. OpenCubbetFolder takes
 * a free slot, prepares the folder and returns the slot with its lock held; ClaimCubbet then fills
 * in the record. ReleaseCubbet undoes this: the record is erased, the folder is renamed and
 * deleted, and the slot becomes free. The concurrency tests rely on the slot's lock and on shared
 * pointers that keep a released slot readable, while step hooks stop or observe a release midway.
 */
#include "store/cubbet_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/http/request.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/content_record.h"
#include "store/cubbet_data_site.h"
#include "store/cubbet_store.h"
#include "support/list_in_step.h"
#include "support/listed_cubbet.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using testing::CubbetDataSite;
using testing::LogAfter;
using testing::ReadFile;
using testing::WriteFile;

std::string Started(int n) { return "使用開始  : ID# "_sj + std::to_string(n); }
std::string Released(int n) { return "使用解除  : ID# "_sj + std::to_string(n); }
std::string Deleted(const fs::path& path) { return "#ﾌｫﾙﾀﾞ削除成功   # "_sj + path.string(); }
// The name that a release gives the folder before it deletes it.
fs::path ReleasedName(const fs::path& folder) { return folder.string() + ".released"; }

// Content.dat of a folder created at the test clock's moment.
std::string FreshIndex() {
  std::string bytes(512, '\0');
  // Replaces 11 bytes with 11, the length 10 and the ten characters of the date, so the string
  // stays 512 bytes long. The literal is split to end the hex escape before the digits.
  bytes.replace(5, 11,
                "\x0a"
                "2003/11/20");
  return bytes;
}

// EXPECT is used because ASSERT cannot return from a function that yields a value. If stat fails,
// the zeroed status gives 0, which matches none of the expected modes.
unsigned PermissionsOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
  return status.st_mode & 0777;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Counts matches that do not overlap, since each search resumes after the previous match. The part
// must not be empty, or the search would never advance.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct CubbetFolderTest : ::testing::Test {
  // A claim as the logon makes it: the folder, then the record, while the claim holds the lock.
  std::shared_ptr<CubbetSlot> Claim(int n) {
    ClaimedCubbet claim = OpenCubbetFolder(system.store, n);
    if (!claim) return nullptr;
    ClaimCubbet(system.store, n, "OWNER");
    // The copied pointer survives the claim, whose lock ends on return; callers can therefore lock
    // the slot again or release the number without waiting for themselves.
    return claim.slot;
  }

  // A folder left behind by an earlier use: an index with two contents and their files.
  void LeaveFolderBehind(int n) {
    // Does not fail when the folder exists already, so this also fills the folder of a cubbet that
    // is claimed. Called before a claim, it leaves files that no slot accounts for.
    fs::create_directory(site.Folder(n));
    ContentRecord text;
    text.Number = 1;
    text.Size = 5;
    ContentRecord file;
    file.Number = 2;
    file.IsFile = true;
    file.FileName = "a.bin";
    file.Size = 3;
    const auto header = EncodeIndexHeader("2003/01/02");
    const auto first = EncodeContentRecord(text);
    const auto second = EncodeContentRecord(file);
    // The index is the header followed by one 512-byte record per content: text 1 at offset 512,
    // file 2 at 1024, 1536 bytes in all. The Size fields 5 and 3 match the files written below.
    WriteFile(site.Index(n), std::string(header.begin(), header.end()) + std::string(first.begin(), first.end()) +
                                 std::string(second.begin(), second.end()));
    WriteFile(site.Folder(n) / "1.txt", "older");
    WriteFile(site.Folder(n) / "2_a.bin", "bin");
  }

  // Must be declared before system, which is a reference taken from it during construction.
  CubbetDataSite site;
  CubbetSystem& system = site.system();
};

TEST_F(CubbetFolderTest, AClaimTakesTheSlotWithItsLockAndCreatesAFolderWithAHeaderOnlyIndex) {
  {
    ClaimedCubbet claim = OpenCubbetFolder(system.store, 7);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim.lock.owns_lock());
    EXPECT_EQ(&claim.slot->CubbetLock(), claim.lock.mutex());
    EXPECT_EQ(claim.slot, system.store.cubbets.Slot(7));
    // The record is still at its defaults: opening the folder takes the slot, and filling it in is
    // left to ClaimCubbet under the same lock.
    EXPECT_EQ(CubbetRecord{}, *claim.slot->record.Get());
    EXPECT_FALSE(claim.slot->Released());
  }
  EXPECT_EQ(FreshIndex(), ReadFile(site.Index(7)));
  EXPECT_EQ(std::vector<std::string>{"Content.dat"}, NamesIn(site.Folder(7)));
  EXPECT_EQ(0700u, PermissionsOf(site.Folder(7)));
  EXPECT_EQ(0600u, PermissionsOf(site.Index(7)));
  EXPECT_EQ(LogAfter({Started(7)}), site.t.Log());
}

TEST_F(CubbetFolderTest, AClaimOfATakenSlotChangesAndLogsNothing) {
  // Install takes the slot without creating a folder, so a folder found after the refused claim
  // could only come from that claim.
  const auto taken = system.store.cubbets.Install(7);
  taken->record.Update([](CubbetRecord& r) { r.Name = "kept"; });
  const ClaimedCubbet claim = OpenCubbetFolder(system.store, 7);
  EXPECT_FALSE(claim);
  EXPECT_FALSE(claim.lock.owns_lock());
  EXPECT_EQ(taken, system.store.cubbets.Slot(7));
  EXPECT_EQ("kept", taken->record.Get()->Name);
  EXPECT_FALSE(fs::exists(site.Folder(7)));
  EXPECT_EQ("", site.t.Log());
}

TEST_F(CubbetFolderTest, WhoReadsTheClaimedRecordUnderItsLockWaitsUntilTheClaimerIsDone) {
  std::string seen;
  std::thread reader;
  {
    ClaimedCubbet claim = OpenCubbetFolder(system.store, 7);
    ASSERT_TRUE(claim);
    // The slot is in the table already, so the reader finds it and then blocks on its lock. The
    // thread starts after the ASSERT, as returning with a joinable thread would end the process.
    reader = std::thread([&] {
      const auto slot = system.store.cubbets.Slot(7);
      std::lock_guard guard(slot->CubbetLock());
      seen = slot->record.Get()->Name;
    });
    // Gives the reader time to arrive at the lock before the name is written; a claim that did not
    // hold it would let the reader see an empty name.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    claim.slot->record.Update([](CubbetRecord& r) { r.Name = "filled in"; });
  }
  // The join has to follow the inner scope, as the reader cannot finish while the claim holds the
  // lock. It also makes it free of a race to read what the thread stored.
  reader.join();
  EXPECT_EQ("filled in", seen);
}

TEST_F(CubbetFolderTest, OfClaimsOfOneFreeCubbetAtOnceExactlyOneSucceeds) {
  constexpr int kClaimers = 8;
  for (int n = 1; n <= 10; ++n) {
    std::latch start(kClaimers);
    std::atomic<int> claims{0};
    std::vector<std::thread> claimers;
    for (int i = 0; i < kClaimers; ++i) {
      claimers.emplace_back([&] {
        start.arrive_and_wait();
        // The temporary claim drops its lock at the end of the condition, yet the slot stays
        // taken, so a thread that comes late still fails.
        if (OpenCubbetFolder(system.store, n)) ++claims;
      });
    }
    for (std::thread& claimer : claimers) claimer.join();
    EXPECT_EQ(1, claims.load()) << n;
    // The line end keeps ID# 1 from also matching the start of ID# 10.
    EXPECT_EQ(1, Occurrences(site.t.Log(), Started(n) + "\r\n")) << n;
  }
}

TEST_F(CubbetFolderTest, ContentFilesAreNamedByNumberAndKind) {
  ContentRecord text;
  text.Number = 12;
  text.FileName = "ignored.txt";
  ContentRecord file;
  file.Number = 13;
  file.IsFile = true;
  file.FileName = "photo.jpg";
  // The paths are worked out without a claim or a folder on disk. A text takes only its number, so
  // its FileName plays no part.
  const std::string folder = site.Folder(7).string();
  EXPECT_EQ(folder + "/12.txt", ContentFilePath(system.store, 7, text));
  EXPECT_EQ(folder + "/13_photo.jpg", ContentFilePath(system.store, 7, file));
  EXPECT_EQ(site.DataDirectory().string() + "/_100_", CubbetFolderPath(system.store, 100));
}

TEST_F(CubbetFolderTest, AFolderLeftBehindIsMovedAsideWholeAndTheNewUseStartsEmpty) {
  const fs::path orphans = site.DataDirectory() / "Orphans";
  std::string expectedLog = LogAfter({});
  // The test clock stands still, so both rounds ask for the name _7_-20031120-090533; the second
  // finds it taken and gets the suffix -2.
  for (const char* suffix : {"", "-2"}) {
    SCOPED_TRACE(suffix);
    LeaveFolderBehind(7);
    const std::string leftIndex = ReadFile(site.Index(7));
    ASSERT_NE(nullptr, Claim(7));

    const fs::path moved = orphans / (std::string("_7_-20031120-090533") + suffix);
    EXPECT_EQ((std::vector<std::string>{"1.txt", "2_a.bin", "Content.dat"}), NamesIn(moved));
    EXPECT_EQ(leftIndex, ReadFile(moved / "Content.dat"));
    EXPECT_EQ("older", ReadFile(moved / "1.txt"));
    EXPECT_EQ("bin", ReadFile(moved / "2_a.bin"));

    EXPECT_EQ(FreshIndex(), ReadFile(site.Index(7)));
    EXPECT_EQ(std::vector<std::string>{"Content.dat"}, NamesIn(site.Folder(7)));
    {
      const auto slot = system.store.cubbets.Slot(7);
      std::lock_guard guard(slot->CubbetLock());
      EXPECT_EQ(0, OpenContentIndex(system.store, 7).Count());
    }
    expectedLog += "11/20 09:05:33 : " + "使用開始前のフォルダを退避しました : ID# 7 -> "_sj + moved.string() + "\r\n" +
                   "11/20 09:05:33 : " + Started(7) + "\r\n";
    EXPECT_EQ(expectedLog, site.t.Log());

    // As after a restart that did not know the cubbet: an empty slot and a folder left behind.
    system.store.cubbets.Free(7);
    fs::remove_all(site.Folder(7));
  }
  EXPECT_EQ(0700u, PermissionsOf(orphans));
}

TEST_F(CubbetFolderTest, AFolderLeftBehindThatHoldsNothingOfAVisitorIsDeletedNotMovedAside) {
  // What a claim cut short by a crash leaves: a temporary index, half written.
  fs::create_directory(site.Folder(7));
  WriteFile(site.Folder(7) / "Content.new", FreshIndex().substr(0, 200));
  ASSERT_NE(nullptr, Claim(7));
  EXPECT_FALSE(fs::exists(site.DataDirectory() / "Orphans"));
  EXPECT_EQ(std::vector<std::string>{"Content.dat"}, NamesIn(site.Folder(7)));
  EXPECT_EQ(FreshIndex(), ReadFile(site.Index(7)));
  // The folder is deleted under its own name, without the .released rename that a release makes,
  // and before the new use is logged.
  EXPECT_EQ(LogAfter({Deleted(site.Folder(7)), Started(7)}), site.t.Log());
}

TEST_F(CubbetFolderTest, AClaimThatFailsOnDiskLeavesTheSlotFreeAndTheOldFolderAsItWas) {
  // The folder of orphans cannot be made: the left-behind folder stays where and as it is.
  LeaveFolderBehind(7);
  const std::string leftIndex = ReadFile(site.Index(7));
  WriteFile(site.DataDirectory() / "Orphans", "a file in the way");
  EXPECT_THROW(OpenCubbetFolder(system.store, 7), std::system_error);
  EXPECT_EQ(nullptr, system.store.cubbets.Slot(7));
  EXPECT_EQ(leftIndex, ReadFile(site.Index(7)));
  EXPECT_EQ((std::vector<std::string>{"1.txt", "2_a.bin", "Content.dat"}), NamesIn(site.Folder(7)));

  // No data directory: nothing is created.
  fs::remove_all(site.DataDirectory());
  EXPECT_THROW(OpenCubbetFolder(system.store, 8), std::system_error);
  EXPECT_EQ(nullptr, system.store.cubbets.Slot(8));
  EXPECT_EQ("", site.t.Log());

  fs::create_directory(site.DataDirectory());
  EXPECT_TRUE(OpenCubbetFolder(system.store, 8));
}

TEST_F(CubbetFolderTest, AReleaseDeletesTheFolderAndTheSectionAndLogsIt) {
  const auto slot = Claim(7);
  ASSERT_NE(nullptr, Claim(8));
  WriteFile(site.Folder(7) / "1.txt", "text");
  ReleaseCubbet(system.store, 7);

  EXPECT_FALSE(fs::exists(site.Folder(7)));
  EXPECT_FALSE(fs::exists(ReleasedName(site.Folder(7))));
  EXPECT_TRUE(fs::exists(site.Folder(8)));
  EXPECT_EQ(nullptr, system.store.cubbets.Slot(7));
  EXPECT_NE(nullptr, system.store.cubbets.Slot(8));
  {
    // The local pointer keeps the object alive after the table has dropped it. The flag tells
    // whoever still holds such a pointer that this use has ended, and it is read under the lock.
    std::lock_guard guard(slot->CubbetLock());
    EXPECT_TRUE(slot->Released());
  }
  const std::string ini = site.DataIniText();
  EXPECT_EQ(std::string::npos, ini.find("[###_7_###]")) << ini;
  EXPECT_NE(std::string::npos, ini.find("[###_8_###]")) << ini;
  EXPECT_EQ(LogAfter({Started(7), Started(8), Deleted(ReleasedName(site.Folder(7))), Released(7)}), site.t.Log());
}

// The files of a folder, by name.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = ReadFile(entry.path());
  return files;
}

// A crash right after the list and the section are written leaves the whole folder under its number;
// one after the rename leaves it whole under its released name. Never a part of it.
TEST_F(CubbetFolderTest, AReleaseStoppedAfterItsRecordIsErasedLeavesTheFolderWholeUnderOneName) {
  struct Case {
    ReleaseStep step;
    fs::path (*whereLeft)(const fs::path& folder);
  };
  const Case cases[] = {{ReleaseStep::RecordErased, [](const fs::path& folder) { return folder; }},
                        {ReleaseStep::FolderTakenAside, ReleasedName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    testing::ClaimListedCubbet(system.store, 7, "Seven");
    // Comes after the claim, which would otherwise move these files to Orphans.
    LeaveFolderBehind(7);
    const auto files = FilesIn(site.Folder(7));
    // The hook throws at the chosen step and the exception passes out through ReleaseCubbet, so
    // the later steps do not run, much as in a crash.
    const auto crash = [&](ReleaseStep step) {
      if (step == c.step) throw std::runtime_error("crash");
    };
    EXPECT_THROW(ReleaseCubbet(system.store, 7, {}, crash), std::runtime_error);

    const IniFile ini = ReadIniFile(site.DataIni());
    EXPECT_FALSE(ini.SectionExists(CubbetSectionName(7)));
    EXPECT_EQ(std::vector<IniFile::Entry>{}, ini.SectionValues("_List_"));
    const fs::path left = c.whereLeft(site.Folder(7));
    EXPECT_EQ(files, FilesIn(left));
    for (const fs::path& name : {site.Folder(7), ReleasedName(site.Folder(7))}) {
      EXPECT_EQ(name == left, fs::exists(name)) << name;
    }
    // As after a restart that finished the release.
    system.store.cubbets.Free(7);
    fs::remove_all(left);
  }
}

// A released folder that could not be deleted keeps its name; the next release of the number renames
// its own folder to the next free name and deletes that alone.
TEST_F(CubbetFolderTest, AReleaseWhoseReleasedNameIsTakenUsesTheNextFreeName) {
  fs::create_directory(ReleasedName(site.Folder(7)));
  WriteFile(ReleasedName(site.Folder(7)) / "1.txt", "earlier");
  ASSERT_NE(nullptr, Claim(7));
  LeaveFolderBehind(7);
  const auto files = FilesIn(site.Folder(7));
  const fs::path next = site.Folder(7).string() + ".released-2";
  std::map<std::string, std::string> renamed;
  // The hook runs between the rename and the deletion, the one moment when the files can be seen
  // under the new name.
  ReleaseCubbet(system.store, 7, {}, [&](ReleaseStep step) {
    if (step == ReleaseStep::FolderTakenAside) renamed = FilesIn(next);
  });
  EXPECT_EQ(files, renamed);
  EXPECT_FALSE(fs::exists(next));
  EXPECT_FALSE(fs::exists(site.Folder(7)));
  EXPECT_EQ("earlier", ReadFile(ReleasedName(site.Folder(7)) / "1.txt"));
  EXPECT_EQ(LogAfter({Started(7), Deleted(next), Released(7)}), site.t.Log());
}

TEST_F(CubbetFolderTest, ReleasedFoldersAreThoseThatAReleaseRenamed) {
  const std::vector<std::string> released = {"_7_.released", "_7_.released-2", "_12_.released-10"};
  // Near misses of the pattern _number_.released with an optional dash and number: for example,
  // _7_.released- has no digits after the dash and _x_.released has no number between the
  // underscores.
  const std::vector<std::string> others = {"_7_",           "_7_.released-", "_7_.released-x", "_x_.released",
                                           "__.released",   "7_.released",   "_7.released",    "_7_.releasedx",
                                           "_7_.released2", "Orphans",       ".released"};
  for (const std::string& name : released) fs::create_directory(site.DataDirectory() / name);
  for (const std::string& name : others) fs::create_directory(site.DataDirectory() / name);
  std::vector<std::string> found = ReleasedFolders(system.store);
  std::ranges::sort(found);
  std::vector<std::string> expected;
  for (const std::string& name : released) expected.push_back((site.DataDirectory() / name).string());
  std::ranges::sort(expected);
  EXPECT_EQ(expected, found);
}

TEST(CubbetRelease, AListedCubbetLeavesTheListTogetherWithItsSection) {
  using Entries = std::vector<IniFile::Entry>;
  struct Case {
    int released;
    Entries kept;
    int highest;  // what HighestCubbet becomes
  };
  // Of 3 and 7, releasing 7 lowers HighestCubbet to 3, while releasing 3 leaves it at 7. The count
  // is 1 either way.
  for (const Case& c : {Case{7, {{"3", "Three"}}, 3}, Case{3, {{"7", "Seven"}}, 7}}) {
    SCOPED_TRACE(c.released);
    CubbetDataSite site;
    CubbetSystem& system = site.system();
    for (const auto& listed : {std::pair{3, "Three"}, std::pair{7, "Seven"}}) {
      testing::ClaimListedCubbet(system.store, listed.first, listed.second);
    }
    ReleaseCubbet(system.store, c.released);

    const IniFile ini = ReadIniFile(site.DataIni());
    EXPECT_EQ(c.kept, system.store.cubbetList.Entries());
    EXPECT_EQ(c.kept, ini.SectionValues("_List_"));
    EXPECT_FALSE(ini.SectionExists(CubbetSectionName(c.released)));
    EXPECT_EQ(std::vector<std::string>{}, testing::ListDisagreements(ini));
    EXPECT_EQ(1, system.store.config.Get()->NumOfCubbets);
    EXPECT_EQ(c.highest, system.store.config.Get()->HighestCubbet);
  }
}

TEST_F(CubbetFolderTest, AReleaseUnbindsTheSessionsOfTheOldUse) {
  ASSERT_NE(nullptr, Claim(7));
  Request request;
  request.RemoteAddr = "192.0.2.5";
  const auto bound = SessionAt(system.session, OpenSession(system.session, request, "h"));
  const auto elsewhere = SessionAt(system.session, OpenSession(system.session, request, "h"));
  bound.entry->Binding = {kShared, 7};
  elsewhere.entry->Binding = {kOwner, 8};
  ReleaseCubbet(system.store, 7);
  // A new owner of number 7 must not find a shared visitor of the old use in the cubbet.
  EXPECT_EQ(bound.entry->Binding.load().CurrentCubbet, -1);
  // Only the cubbet number is reset to -1; the access kind stays as it was.
  EXPECT_EQ(bound.entry->Binding.load().AccessKind, kShared);
  EXPECT_EQ(elsewhere.entry->Binding.load().CurrentCubbet, 8);
}

TEST_F(CubbetFolderTest, AReleaseOfTheUseTheCallerFoundLeavesANewClaimOfTheNumberAlone) {
  const std::shared_ptr<CubbetSlot> found = Claim(7);
  ASSERT_TRUE(ReleaseCubbet(system.store, 7));
  const std::shared_ptr<CubbetSlot> next = Claim(7);
  ASSERT_NE(nullptr, next);
  const std::string ini = site.DataIniText();
  const std::string log = site.t.Log();

  // The number alone cannot tell the two uses apart, so the slot decides. The pointer found keeps
  // the old slot allocated, so the new one cannot share its address.
  EXPECT_FALSE(ReleaseCubbet(system.store, 7, {.slot = found}));
  EXPECT_EQ(next, system.store.cubbets.Slot(7));
  EXPECT_TRUE(fs::exists(site.Index(7)));
  EXPECT_EQ(ini, site.DataIniText());
  EXPECT_EQ(log, site.t.Log());

  EXPECT_TRUE(ReleaseCubbet(system.store, 7, {.slot = next}));
  EXPECT_EQ(nullptr, system.store.cubbets.Slot(7));
}

TEST_F(CubbetFolderTest, AReleaseWhoseSectionCannotBeErasedStillFreesTheCubbetAndThenFails) {
  ASSERT_NE(nullptr, Claim(7));
  // The ini path now names a directory, which cannot be written as a file. The error still reaches
  // the caller, but by then the folder and slot are gone and the release is logged.
  system.store.config.Update([&](TConfig& config) { config.DataIniFile = site.DataDirectory().string(); });
  EXPECT_THROW(ReleaseCubbet(system.store, 7), std::runtime_error);
  EXPECT_EQ(nullptr, system.store.cubbets.Slot(7));
  EXPECT_FALSE(fs::exists(site.Folder(7)));
  EXPECT_EQ(LogAfter({Started(7), Deleted(ReleasedName(site.Folder(7))), Released(7)}), site.t.Log());
}

TEST_F(CubbetFolderTest, ReleasingAnEmptySlotDoesNothing) {
  ASSERT_NE(nullptr, Claim(8));
  const std::string ini = site.DataIniText();
  const std::string log = site.t.Log();
  // Number 7 has not been claimed in this test; 0, 101 and -1 must have just as little effect.
  // Slot 0 does exist, and must not end up marked as released.
  for (int n : {0, 7, 101, -1}) ReleaseCubbet(system.store, n);
  EXPECT_EQ(ini, site.DataIniText());
  EXPECT_EQ(log, site.t.Log());
  const auto zero = system.store.cubbets.Slot(0);
  ASSERT_NE(nullptr, zero);
  EXPECT_FALSE(zero->Released());
}

TEST_F(CubbetFolderTest, AReleaseWaitsForTheHolderOfTheLockWhoseSlotStaysValid) {
  std::shared_ptr<CubbetSlot> held = Claim(7);
  ASSERT_NE(nullptr, held);
  std::unique_lock holding(held->CubbetLock());
  // Both releases compete for the same use. Until they are joined the test uses EXPECT only, since
  // an ASSERT that returned early would destroy a joinable thread.
  std::thread release([&] { ReleaseCubbet(system.store, 7); });
  std::thread secondRelease([&] { ReleaseCubbet(system.store, 7); });
  // Gives both threads time to reach the lock, so the checks below would catch a release that does
  // not wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Nothing is freed or deleted under the holder.
  EXPECT_EQ(held, system.store.cubbets.Slot(7));
  EXPECT_FALSE(held->Released());
  EXPECT_TRUE(fs::exists(site.Index(7)));
  held->record.Update([](CubbetRecord& r) { r.Name = "still mine"; });
  holding.unlock();
  release.join();
  secondRelease.join();

  EXPECT_EQ(nullptr, system.store.cubbets.Slot(7));
  EXPECT_FALSE(fs::exists(site.Folder(7)));
  holding.lock();
  EXPECT_TRUE(held->Released());
  // The release does not clear the record, so a holder still reads its own last write.
  EXPECT_EQ("still mine", held->record.Get()->Name);
  holding.unlock();
  // The release that gets the lock second finds the use already ended and logs nothing.
  EXPECT_EQ(1, Occurrences(site.t.Log(), Released(7)));

  // A fresh claim of the number gets a fresh slot and folder.
  const auto next = Claim(7);
  ASSERT_NE(nullptr, next);
  EXPECT_NE(held, next);
  EXPECT_EQ(FreshIndex(), ReadFile(site.Index(7)));
}

}  // namespace
}  // namespace cubbet
