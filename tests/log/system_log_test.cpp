/*
 * Writes entries through the system's log and compares the monthly files byte by byte. The log
 * keeps the current file open between entries, yet before each one it has to make sure that the
 * open file is still the one that month and CGI directory name. Many tests therefore change
 * something between two writes: the clock, the directory, or the file behind the name. The others
 * cover the layout of entries, links, permissions, and writers in several threads.
 */
#include "log/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_system.h"

namespace cubbet {
namespace {

using testing::TestSystem;
namespace fs = std::filesystem;

// The descriptors of this process open on file, by the name the kernel gives them: the file's path,
// with " (deleted)" after it once no name is left to it.
std::vector<int> DescriptorsOpenOn(const fs::path& file) {
  // Walks the links that Linux keeps in /proc/self/fd, one for each open descriptor. The path
  // passed in has to be spelled as the kernel reports it, or nothing matches.
  std::vector<int> descriptors;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;  // the descriptor of the directory listing itself is gone when read
    // If the link cannot be read, the result is an empty path, which matches no file, so the entry
    // is passed over without an exception.
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target == file.string() || target == file.string() + " (deleted)")
      descriptors.push_back(std::stoi(entry.path().filename().string()));
  }
  return descriptors;
}

// The clock moves three seconds, from the last moments of November to December, which is enough to
// switch from Cubb_0311.log to Cubb_0312.log.
TEST(SystemLog, MonthlyFilesWithHeadingAndEntries) {
  TestSystem t;
  t.SetCgiDirectory();
  *t.now = EncodeDateTime({2003, 11, 30, 23, 59, 58, 0});
  EXPECT_TRUE(t.system->log.Write("first"));
  EXPECT_TRUE(t.system->log.Write("\r\nsecond, after an empty line"));
  EXPECT_TRUE(t.system->log.Write("third\r\ncarries a line break"));
  *t.now = EncodeDateTime({2003, 12, 1, 0, 0, 1, 0});
  EXPECT_TRUE(t.system->log.Write("next month"));

  // The heading is written once, when the file is created. A line break at the start of a text
  // goes before the time stamp, while one inside the text stays where it is and the rest of the
  // entry gets no stamp.
  EXPECT_EQ(t.Log("0311"),
            "CGI_Cubbet System Log <<2003/11>>\r\n"
            "\r\n"
            "11/30 23:59:58 : first\r\n"
            "\r\n"
            "11/30 23:59:58 : second, after an empty line\r\n"
            "11/30 23:59:58 : third\r\ncarries a line break\r\n");
  EXPECT_EQ(t.Log("0312"),
            "CGI_Cubbet System Log <<2003/12>>\r\n"
            "\r\n"
            "12/01 00:00:01 : next month\r\n");
}

// The heading belongs to new files only, so a file that already exists gets the bare entry after
// its content.
TEST(SystemLog, AnExistingFileOfTheMonthIsAppendedTo) {
  TestSystem t;
  t.SetCgiDirectory();
  testing::WriteFile(t.site.path() / "Cubb_0311.log", "kept\r\n");
  EXPECT_TRUE(t.system->log.Write("added"));
  EXPECT_EQ(t.Log(), "kept\r\n11/20 09:05:33 : added\r\n");
}

TEST(SystemLog, NothingIsWrittenWhileTheCgiDirectoryIsUnknown) {
  TestSystem t;
  // An unknown directory is not an error: Write reports success although the entry is dropped.
  EXPECT_TRUE(t.system->log.Write("dropped"));
  EXPECT_TRUE(std::filesystem::is_empty(t.site.path()));
}

TEST(SystemLog, FalseWhenTheFileCanBeNeitherOpenedNorCreated) {
  TestSystem t;
  testing::WriteFile(t.site.path() / "file", "");
  // The CGI directory is set to a plain file, so no path below it can be opened or created.
  t.system->store.config.Update([&](TConfig& config) { config.CgiDirectory = (t.site.path() / "file").string(); });
  EXPECT_FALSE(t.system->log.Write("lost"));
}

TEST(SystemLog, ALinkAtTheMonthsNameIsNeverFollowed) {
  struct Case {
    const char* what;
    bool targetExists;
  };
  // Both kinds of link need a case, because they would do harm in different ways: an ordinary open
  // that may create files follows a dangling link and creates its target.
  for (const Case& c : {Case{"to no file: creating it would create the file the link names", false},
                        Case{"to an existing file, which would be appended to", true}}) {
    SCOPED_TRACE(c.what);
    TestSystem t;
    t.SetCgiDirectory();
    const auto target = t.site.path() / "elsewhere.txt";
    if (c.targetExists) testing::WriteFile(target, "not a log\r\n");
    std::filesystem::create_symlink(target, t.site.path() / "Cubb_0311.log");
    EXPECT_FALSE(t.system->log.Write("lost"));
    if (c.targetExists) {
      EXPECT_EQ(testing::ReadFile(target), "not a log\r\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

TEST(SystemLog, TheFileIsForItsOwnerOnly) {
  TestSystem t;
  t.SetCgiDirectory();
  t.system->log.Write("x");
  const auto permissions = std::filesystem::status(t.site.path() / "Cubb_0311.log").permissions();
  // Masking with perms::all compares all the permission bits, so any right for group or others
  // would fail the test as well.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SystemLog, TheMonthsFileStaysOpenBetweenEntriesUntilTheLogGoes) {
  // Held by pointer so that the test can destroy the system and look at the descriptors
  // afterwards.
  auto t = std::make_unique<TestSystem>();
  t->SetCgiDirectory();
  const fs::path file = t->site.path() / "Cubb_0311.log";
  t->system->log.Write("first");
  t->system->log.Write("second");
  const std::vector<int> open = DescriptorsOpenOn(file);
  // Exactly one descriptor after two entries: the second write used the file that the first one
  // had opened, and opened no other.
  ASSERT_EQ(open.size(), 1U);
  EXPECT_EQ(::fcntl(open.front(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "a child would inherit the log";

  t.reset();
  // If the file itself is removed together with the system, a descriptor left open would still be
  // found, under its name with " (deleted)".
  EXPECT_TRUE(DescriptorsOpenOn(file).empty());
}

// The file is chosen anew for each entry. First the month changes, then the directory within the
// same month, and each change leads to a file with its own heading.
TEST(SystemLog, EntriesGoToTheFileThatTheMonthAndTheCgiDirectoryNameNow) {
  TestSystem t;
  testing::TempDirectory other;
  t.SetCgiDirectory();
  t.system->log.Write("in November");
  *t.now = EncodeDateTime({2003, 12, 1, 0, 0, 0, 0});
  t.system->log.Write("in December");
  t.system->store.config.Update([&](TConfig& config) { config.CgiDirectory = other.str(); });
  t.system->log.Write("in the other directory");

  EXPECT_EQ(t.Log("0311"), testing::LogAfter({"in November"}));
  EXPECT_EQ(t.Log("0312"),
            "CGI_Cubbet System Log <<2003/12>>\r\n"
            "\r\n"
            "12/01 00:00:00 : in December\r\n");
  EXPECT_EQ(testing::ReadFile(other.path() / "Cubb_0312.log"),
            "CGI_Cubbet System Log <<2003/12>>\r\n"
            "\r\n"
            "12/01 00:00:00 : in the other directory\r\n");
}

// The descriptor from the first entry still leads to the removed or renamed file, where a write
// would succeed without anyone finding it under the month's name.
TEST(SystemLog, AFileThatLostItsNameBetweenTwoEntriesIsCreatedAgain) {
  struct Case {
    const char* what;
    const char* movedTo;  // none: removed
  };
  for (const Case& c : {Case{"removed", nullptr}, Case{"renamed away, as a rotation does", "Cubb_0311.log.1"}}) {
    SCOPED_TRACE(c.what);
    TestSystem t;
    t.SetCgiDirectory();
    const fs::path file = t.site.path() / "Cubb_0311.log";
    t.system->log.Write("before");
    if (c.movedTo) {
      fs::rename(file, t.site.path() / c.movedTo);
    } else {
      fs::remove(file);
    }
    EXPECT_TRUE(t.system->log.Write("after"));
    EXPECT_EQ(t.Log(), testing::LogAfter({"after"}));
    if (c.movedTo) {
      // The renamed file must not receive anything more after it was moved.
      EXPECT_EQ(testing::ReadFile(t.site.path() / c.movedTo), testing::LogAfter({"before"}));
    }
  }
}

// Here the name still exists but belongs to another file, so it is not enough to check that a file
// is there: it has to be the one that is open. The new file was not created by the log and so gets
// no heading.
TEST(SystemLog, AFileReplacedBetweenTwoEntriesGetsTheNextOne) {
  TestSystem t;
  t.SetCgiDirectory();
  const fs::path file = t.site.path() / "Cubb_0311.log";
  t.system->log.Write("before");
  testing::WriteFile(t.site.path() / "replacement", "replaced\r\n");
  fs::rename(t.site.path() / "replacement", file);
  EXPECT_TRUE(t.system->log.Write("after"));
  EXPECT_EQ(t.Log(), "replaced\r\n11/20 09:05:33 : after\r\n");
}

// The link leads to the very file that is still open. A check that followed the link would find
// the same file and go on writing, so the name itself has to be examined.
TEST(SystemLog, AFileReplacedByALinkToItIsNoLongerWritten) {
  TestSystem t;
  t.SetCgiDirectory();
  const fs::path file = t.site.path() / "Cubb_0311.log", moved = t.site.path() / "moved.txt";
  t.system->log.Write("before");
  fs::rename(file, moved);
  fs::create_symlink(moved, file);
  EXPECT_FALSE(t.system->log.Write("lost"));
  EXPECT_EQ(testing::ReadFile(moved), testing::LogAfter({"before"}));
}

TEST(SystemLog, DeletingTheOpenFileClosesItAndTheNextEntryCreatesItAgain) {
  TestSystem t;
  t.SetCgiDirectory();
  const fs::path file = t.site.path() / "Cubb_0311.log";
  t.system->log.Write("before");
  ASSERT_TRUE(t.system->log.DeleteFile("Cubb_0311.log"));
  // On Linux a removed file gives its space back only when the last descriptor on it is closed, so
  // deleting has to close the log's own.
  EXPECT_TRUE(DescriptorsOpenOn(file).empty()) << "the deleted file would keep its space on the disk";
  EXPECT_TRUE(t.system->log.Write("after"));
  EXPECT_EQ(t.Log(), testing::LogAfter({"after"}));
}

TEST(SystemLog, EntriesOfThreadsWritingAtOnceNeverInterleave) {
  TestSystem t;
  t.SetCgiDirectory();
  constexpr int kEntries = 200;
  // Long enough that a second writer between two parts of one entry would show within its line.
  const std::string texts[] = {std::string(16384, 'a'), std::string(16384, 'b')};
  {
    // The threads are joined at the end of this block, so the log is complete before it is read
    // below.
    std::vector<std::jthread> writers;
    for (const std::string& text : texts)
      writers.emplace_back([&] {
        for (int i = 0; i < kEntries; ++i) t.system->log.Write(text);
      });
  }
  const std::string log = t.Log();
  const std::string heading = "CGI_Cubbet System Log <<2003/11>>\r\n\r\n";
  // Both threads may find the file missing at the start. A second heading would turn up in the
  // loop below as a line that is neither of the two texts.
  ASSERT_TRUE(log.starts_with(heading));
  int counts[2] = {0, 0};
  for (std::size_t at = heading.size(); at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(at, end - at);
    // A line has to be one of the two complete entries. With the stamp of 17 bytes and the line
    // break, each takes 17 + 16384 + 2 = 16403 bytes.
    const int which = line == "11/20 09:05:33 : " + texts[0] ? 0 : line == "11/20 09:05:33 : " + texts[1] ? 1 : -1;
    ASSERT_NE(which, -1) << "a torn line at byte " << at;
    ++counts[which];
    at = end + 2;
  }
  // Whole lines alone would not reveal a lost entry, so each writer's 200 are counted too.
  EXPECT_EQ(counts[0], kEntries);
  EXPECT_EQ(counts[1], kEntries);
}

}  // namespace
}  // namespace cubbet
