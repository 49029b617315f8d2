#include "log/system_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_system.h"

namespace cubbet {
namespace {

using testing::TestSystem;

TEST(SystemLog, MonthlyFilesWithHeadingAndEntries) {
  TestSystem t;
  t.SetCgiDirectory();
  *t.now = EncodeDateTime({2003, 11, 30, 23, 59, 58, 0});
  EXPECT_TRUE(t.system->log.Write("first"));
  EXPECT_TRUE(t.system->log.Write("\r\nsecond, after an empty line"));
  EXPECT_TRUE(t.system->log.Write("third\r\ncarries a line break"));
  *t.now = EncodeDateTime({2003, 12, 1, 0, 0, 1, 0});
  EXPECT_TRUE(t.system->log.Write("next month"));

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

TEST(SystemLog, AnExistingFileOfTheMonthIsAppendedTo) {
  TestSystem t;
  t.SetCgiDirectory();
  testing::WriteFile(t.site.path() / "Cubb_0311.log", "kept\r\n");
  EXPECT_TRUE(t.system->log.Write("added"));
  EXPECT_EQ(t.Log(), "kept\r\n11/20 09:05:33 : added\r\n");
}

TEST(SystemLog, NothingIsWrittenWhileTheCgiDirectoryIsUnknown) {
  TestSystem t;
  EXPECT_TRUE(t.system->log.Write("dropped"));
  EXPECT_TRUE(std::filesystem::is_empty(t.site.path()));
}

TEST(SystemLog, FalseWhenTheFileCanBeNeitherOpenedNorCreated) {
  TestSystem t;
  testing::WriteFile(t.site.path() / "file", "");
  t.system->store.config.Update([&](TConfig& config) { config.CgiDirectory = (t.site.path() / "file").string(); });
  EXPECT_FALSE(t.system->log.Write("lost"));
}

TEST(SystemLog, ALinkAtTheMonthsNameIsNeverFollowed) {
  struct Case {
    const char* what;
    bool targetExists;
  };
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
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace cubbet
