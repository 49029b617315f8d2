/*
 * Runs the folder helpers on real trees below a temporary directory and compares what is left on
 * disk, the returned bool and, for the helpers that are given a log, the text they wrote.
 * FolderTest supplies the builders for those trees and is reused under one alias per helper, so
 * that test names show which helper failed. ShellFileOperationTest extends it with a ready source
 * folder and a check that the folder arrived whole. The last two tests use no fixture, as they
 * deal with path strings and elapsed time only.
 */
#include "common/folder_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "platform/cp932.h"
#include "support/temp_directory.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using testing::LogAfter;
using testing::ReadFile;
using testing::TempDirectory;
using testing::TestSystem;
using testing::WriteFile;

// Gives the message part alone. In the log it stands behind " : " and before "\r\n", as the test
// for overlapping targets spells out.
std::string Deleted(const fs::path& path) { return "#ﾌｫﾙﾀﾞ削除成功   # "_sj + path.string(); }
std::string NotDeleted(const fs::path& path) { return "#ﾌｫﾙﾀﾞ削除失敗   # "_sj + path.string(); }

// Folders and files next to the site directory, so that the log is not part of them.
struct FolderTest : ::testing::Test {
  TestSystem t;
  TempDirectory work;

  // Googletest builds a new fixture for each test, so a test starts with its own system and its
  // own work directory.
  FolderTest() { t.SetCgiDirectory(); }

  // Creates missing parents too, and a folder that exists already is no error. Any other failure
  // throws, which ends the test while it is still being set up.
  fs::path Folder(const fs::path& relative) const {
    fs::create_directories(work.path() / relative);
    return work.path() / relative;
  }
  // Creates the folders above the file first, so one call such as File("source/A/deep/d.txt", "d")
  // builds the whole branch. Callers get a folder of that branch by applying parent_path() to the
  // result.
  fs::path File(const fs::path& relative, const std::string& bytes) const {
    fs::create_directories((work.path() / relative).parent_path());
    WriteFile(work.path() / relative, bytes);
    return work.path() / relative;
  }
};

using DeleteFolderTreeTest = FolderTest;

// A folder can be removed only once it is empty, so b has to go before a, and a before root. The
// four files leave no line of their own, which makes three lines in all.
TEST_F(DeleteFolderTreeTest, NestedFoldersAreRemovedInnermostFirstEachWithItsLine) {
  const fs::path root = Folder("root");
  File("root/f1.txt", "1");
  File("root/a/f2.txt", "2");
  File("root/a/b/f3.txt", "3");
  File("root/a/b/f4.txt", "4");

  EXPECT_TRUE(DeleteFolderTree(t.system->log, root.string()));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(t.Log(), LogAfter({Deleted(root / "a" / "b"), Deleted(root / "a"), Deleted(root)}));
}

// The link to a folder is the critical one: descending into it would delete keep.txt, which lies
// outside the tree.
TEST_F(DeleteFolderTreeTest, LinksInsideTheTreeAreRemovedNeverFollowed) {
  const fs::path outside = Folder("outside");
  File("outside/keep.txt", "kept");
  const fs::path root = Folder("root");
  fs::create_directory_symlink(outside, root / "folder-link");
  fs::create_symlink(outside / "keep.txt", Folder("root/sub") / "file-link");
  // fs::exists() follows links and so reports false for this one. Code that relied on it would
  // overlook the link and then find root not empty.
  fs::create_symlink(work.path() / "nowhere", root / "dangling-link");

  EXPECT_TRUE(DeleteFolderTree(t.system->log, root.string()));
  // symlink_status() looks at the name itself, so the check also fails if a dangling link were
  // left in place of root.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "kept");
  // folder-link gets no line although it points to a folder; what counts is the entry itself.
  EXPECT_EQ(t.Log(), LogAfter({Deleted(root / "sub"), Deleted(root)}));
}

TEST_F(DeleteFolderTreeTest, WhatIsNotAFolderIsLeftAndLogsTheFailure) {
  const fs::path outside = Folder("outside");
  File("outside/keep.txt", "kept");
  const fs::path file = File("plain.txt", "plain");
  // The link is itself the argument here, unlike the links inside a tree above. It is refused, and
  // neither the link nor the folder behind it is touched.
  const fs::path link = work.path() / "folder-link";
  fs::create_directory_symlink(outside, link);

  for (const fs::path& path : {work.path() / "missing", file, link}) {
    SCOPED_TRACE(path.string());
    // A system per path keeps the expected log to a single line; a shared one would gather the
    // lines of the earlier paths.
    TestSystem fresh;
    fresh.SetCgiDirectory();
    EXPECT_FALSE(DeleteFolderTree(fresh.system->log, path.string()));
    EXPECT_EQ(fresh.Log(), LogAfter({NotDeleted(path)}));
  }
  EXPECT_EQ(ReadFile(file), "plain");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "kept");
}

using CopyFolderTreeTest = FolderTest;

// A namesake in the target is replaced as a whole, not merged: old.txt disappears with the former
// A. Files directly in the source are left out, and entries of the target without a namesake stay.
TEST_F(CopyFolderTreeTest, SubFoldersReplaceTheirNamesakesAndTheSourcesStay) {
  const fs::path source = Folder("source");
  File("source/top.txt", "not copied");
  File("source/A/a.txt", "a");
  File("source/A/deep/d.txt", "d");
  const fs::path target = Folder("target");
  File("target/A/old.txt", "replaced");
  File("target/keep.txt", "kept");

  EXPECT_TRUE(CopyFolderTree(t.system->log, source.string(), target.string()));
  EXPECT_EQ(ReadFile(target / "A" / "a.txt"), "a");
  EXPECT_EQ(ReadFile(target / "A" / "deep" / "d.txt"), "d");
  EXPECT_FALSE(fs::exists(target / "A" / "old.txt"));
  EXPECT_FALSE(fs::exists(target / "top.txt"));
  EXPECT_EQ(ReadFile(target / "keep.txt"), "kept");
  EXPECT_EQ(ReadFile(source / "A" / "deep" / "d.txt"), "d");
  EXPECT_EQ(ReadFile(source / "top.txt"), "not copied");

  const fs::path from = source / "A";
  // The order matters: the namesake is reported, then deleted, and only then comes the success
  // line. That line names the copied sub folder but the target folder itself, so it ends in target
  // and not in target/A.
  EXPECT_EQ(t.Log(), LogAfter({"#同名ｻﾌﾞﾌｫﾙﾀﾞ存在# "_sj + (target / "A").string(), Deleted(target / "A"),
                               "#ﾌｫﾙﾀﾞｺﾋﾟｰ成功   # "_sj + from.string() + "  " + target.string()}));
}

// The order in which a directory is read is unspecified, so the checks must not depend on whether
// A or B comes first. C shows that a sub folder without content is copied as well.
TEST_F(CopyFolderTreeTest, EverySubFolderIsCopied) {
  const fs::path source = Folder("source");
  File("source/A/a.txt", "a");
  File("source/B/b.txt", "b");
  Folder("source/C");
  const fs::path target = Folder("target");

  EXPECT_TRUE(CopyFolderTree(t.system->log, source.string(), target.string()));
  EXPECT_EQ(ReadFile(target / "A" / "a.txt"), "a");
  EXPECT_EQ(ReadFile(target / "B" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(target / "C"));
}

TEST_F(CopyFolderTreeTest, AFilterIsAskedForEveryEntryAndLeavesOutWhatItTurnsDownWithEverythingInIt) {
  const fs::path source = Folder("source");
  File("source/A/a.txt", "a");
  File("source/A/skipped.txt", "not copied");
  File("source/A/kept/k.txt", "k");
  File("source/A/left/l.txt", "not copied");
  File("source/B/b.txt", "not copied");
  fs::create_symlink(source / "A" / "a.txt", source / "A" / "link");
  const fs::path target = Folder("target");

  // A set makes the comparison independent of the reading order. It also swallows repeated
  // questions, so it does not show how often an entry was asked about.
  std::set<std::pair<std::string, bool>> asked;
  const std::set<std::string> taken = {"A", "A/a.txt", "A/kept", "A/kept/k.txt", "A/link"};
  // The filter gets paths relative to the source, such as "A/kept/k.txt", and is told whether the
  // entry is a folder.
  const auto takes = [&](const fs::path& relative, bool isFolder) {
    asked.emplace(relative.string(), isFolder);
    return taken.contains(relative.string());
  };
  EXPECT_TRUE(CopyFolderTree(t.system->log, source.string(), target.string(), takes));
  // A/left/l.txt and B/b.txt are missing because their folders were turned down, so nothing inside
  // them is asked about. The link is passed as not being a folder.
  const std::set<std::pair<std::string, bool>> expected = {
      {"A", true},        {"B", true},
      {"A/a.txt", false}, {"A/skipped.txt", false},
      {"A/kept", true},   {"A/kept/k.txt", false},
      {"A/left", true},   {"A/link", false},
  };
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(ReadFile(target / "A" / "a.txt"), "a");
  EXPECT_EQ(ReadFile(target / "A" / "kept" / "k.txt"), "k");
  EXPECT_TRUE(fs::is_symlink(target / "A" / "link"));
  EXPECT_FALSE(fs::exists(target / "A" / "skipped.txt"));
  EXPECT_FALSE(fs::exists(target / "A" / "left"));
  EXPECT_FALSE(fs::exists(target / "B"));
  // B was turned down and therefore has no line, neither for success nor for failure.
  EXPECT_EQ(t.Log(), LogAfter({"#ﾌｫﾙﾀﾞｺﾋﾟｰ成功   # "_sj + (source / "A").string() + "  " + target.string()}));
}

// With nothing to copy the result is still success, and the place of the source in the line stays
// empty: the two separating blanks follow directly on the "# " of the message.
TEST_F(CopyFolderTreeTest, NoSubFolderLogsSuccessWithAnEmptySource) {
  const fs::path source = Folder("source");
  File("source/top.txt", "not copied");
  const fs::path target = Folder("target");

  EXPECT_TRUE(CopyFolderTree(t.system->log, source.string(), target.string()));
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(t.Log(), LogAfter({"#ﾌｫﾙﾀﾞｺﾋﾟｰ成功   # "_sj + "  " + target.string()}));
}

TEST_F(CopyFolderTreeTest, ATargetThatIsNoFolderFails) {
  const fs::path source = Folder("source");
  File("source/A/a.txt", "a");
  const fs::path target = File("target", "a file");

  EXPECT_FALSE(CopyFolderTree(t.system->log, source.string(), target.string()));
  EXPECT_EQ(ReadFile(target), "a file");
  EXPECT_EQ(t.Log(), LogAfter({"#ﾌｫﾙﾀﾞｺﾋﾟｰ失敗   # "_sj + (source / "A").string() + "  " + target.string()}));
}

// A target that is the source under another name, or lies inside it, or contains it: replacing the
// target's namesakes would delete the sources themselves.
TEST_F(CopyFolderTreeTest, ATargetOverlappingTheSourceOnDiskCopiesAndDeletesNothing) {
  const fs::path source = Folder("data");
  File("data/_3_/Content.dat", "index");
  // This sub folder bears the name of the source. With work.path() as the target its namesake
  // there is the source folder itself, which a replacement would delete first.
  File("data/data/keep.txt", "kept");
  fs::create_directory_symlink(source, work.path() / "link");
  for (const fs::path& target : {work.path() / "link", source / "_3_", work.path()}) {
    EXPECT_FALSE(CopyFolderTree(t.system->log, source.string(), target.string())) << target;
    // The three passes share one log, so only its end is compared. The line names the whole
    // source, not one sub folder, since the refusal comes before any sub folder is handled.
    EXPECT_TRUE(t.Log().ends_with(" : #ﾌｫﾙﾀﾞｺﾋﾟｰ失敗   # "_sj + source.string() + "  " + target.string() + "\r\n"))
        << target;
    EXPECT_EQ(ReadFile(source / "_3_" / "Content.dat"), "index");
    EXPECT_EQ(ReadFile(source / "data" / "keep.txt"), "kept");
    EXPECT_FALSE(fs::exists(source / "_3_" / "_3_"));
  }
  // The searched text is the common beginning of the success and the failure line of a deletion,
  // so not even an attempt was logged.
  EXPECT_EQ(t.Log().find("#ﾌｫﾙﾀﾞ削除"_sj), std::string::npos);
}

using CopyOneFileTest = FolderTest;

// The third argument decides about an existing target: true makes the copy fail and keeps the old
// content, false overwrites it. Without a target both would copy.
TEST_F(CopyOneFileTest, AnExistingTargetIsKeptOrOverwritten) {
  const std::string source = File("source.txt", "new").string();
  const std::string target = (work.path() / "target.txt").string();

  EXPECT_TRUE(CopyOneFile(source, target, true));
  EXPECT_EQ(ReadFile(target), "new");

  WriteFile(target, "old");
  EXPECT_FALSE(CopyOneFile(source, target, true));
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_TRUE(CopyOneFile(source, target, false));
  EXPECT_EQ(ReadFile(target), "new");

  // Even with overwriting allowed, a missing source must leave the target's content alone.
  EXPECT_FALSE(CopyOneFile((work.path() / "missing").string(), target, false));
  EXPECT_EQ(ReadFile(target), "new");
}

// A move there from the temporary directory crosses file systems, where the platform has one.
constexpr const char* kOtherFileSystem = "/dev/shm";

// Members are initialised in the order of their declaration, after the base class, so work exists
// before the first folder is made in it. The constructor body then adds the nested folder and the
// link.
struct ShellFileOperationTest : FolderTest {
  // source/X with a file, a nested folder and a relative link, and an empty folder to put it in.
  fs::path source = Folder("source");
  fs::path x = File("source/X/x.txt", "x").parent_path();
  fs::path target = Folder("target");

  ShellFileOperationTest() {
    File("source/X/deep/d.txt", "d");
    // The link holds the bare text "x.txt", so a copy of it points to the file beside it wherever
    // the folder goes.
    fs::create_symlink("x.txt", x / "link");
  }

  static void ExpectWholeX(const fs::path& folder) {
    EXPECT_EQ(ReadFile(folder / "x.txt"), "x");
    EXPECT_EQ(ReadFile(folder / "deep" / "d.txt"), "d");
    // ASSERT leaves this function at once; read_symlink() would throw on anything that is not a
    // link.
    ASSERT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(fs::read_symlink(folder / "link"), "x.txt");
  }

  bool OtherFileSystemAvailable() const {
    struct stat here {};
    struct stat there {};
    // Different device numbers mean different file systems. If either path cannot be examined the
    // answer is false, and the tests that need a second file system are skipped.
    return ::stat(work.str().c_str(), &here) == 0 && ::stat(kOtherFileSystem, &there) == 0 &&
           here.st_dev != there.st_dev;
  }
};

TEST_F(ShellFileOperationTest, CopyPutsTheFolderInsideTheTargetAndKeepsTheSource) {
  EXPECT_TRUE(ShellFileOperation(x.string(), target.string(), ShellOperation::Copy));
  ExpectWholeX(target / "X");
  ExpectWholeX(x);
}

TEST_F(ShellFileOperationTest, MovePutsTheFolderInsideTheTarget) {
  // The slash at the end of the target must make no difference: the folder still arrives as
  // target/X.
  EXPECT_TRUE(ShellFileOperation(x.string(), target.string() + "/", ShellOperation::Move));
  ExpectWholeX(target / "X");
  EXPECT_FALSE(fs::exists(x));
}

TEST_F(ShellFileOperationTest, AFileIsMovedOrCopiedUnderItsOwnName) {
  const fs::path file = File("source/f.txt", "f");
  EXPECT_TRUE(ShellFileOperation(file.string(), target.string(), ShellOperation::Copy));
  EXPECT_EQ(ReadFile(target / "f.txt"), "f");
  EXPECT_EQ(ReadFile(file), "f");

  // The move needs another folder, because f.txt already exists in target and a name that is taken
  // is refused.
  const fs::path other = Folder("other");
  EXPECT_TRUE(ShellFileOperation(file.string(), other.string(), ShellOperation::Move));
  EXPECT_EQ(ReadFile(other / "f.txt"), "f");
  EXPECT_FALSE(fs::exists(file));
}

// A rename cannot cross file systems, so here the move has to copy the tree and then delete the
// source.
TEST_F(ShellFileOperationTest, MoveAcrossFileSystemsCopiesAndDeletesTheSource) {
  if (!OtherFileSystemAvailable()) GTEST_SKIP() << "no second file system at " << kOtherFileSystem;
  TempDirectory elsewhere(kOtherFileSystem);

  EXPECT_TRUE(ShellFileOperation(x.string(), elsewhere.str(), ShellOperation::Move));
  ExpectWholeX(elsewhere.path() / "X");
  EXPECT_FALSE(fs::exists(x));
}

TEST_F(ShellFileOperationTest, ACopyThatFailsHalfWayIsRemovedAndTheSourceKept) {
  // A named pipe is neither a regular file, a folder nor a link, which makes the copy fail inside
  // the tree.
  ASSERT_EQ(::mkfifo((x / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ShellFileOperation(x.string(), target.string(), ShellOperation::Copy));
  EXPECT_TRUE(fs::is_empty(target));

  if (!OtherFileSystemAvailable()) GTEST_SKIP() << "no second file system at " << kOtherFileSystem;
  TempDirectory elsewhere(kOtherFileSystem);
  // A rename within one file system would not look at the pipe, so a move that fails half way
  // needs the second file system. The source may be deleted only after a complete copy.
  EXPECT_FALSE(ShellFileOperation(x.string(), elsewhere.str(), ShellOperation::Move));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  ExpectWholeX(x);
}

TEST_F(ShellFileOperationTest, RefusalsChangeNothing) {
  // Climbs twice, from taken/X/old.txt to taken, the folder in which the name X is already in use.
  const fs::path taken = File("taken/X/old.txt", "old").parent_path().parent_path();
  const fs::path file = File("plain.txt", "plain");
  // A target at or below the source would have the folder placed inside itself. The last source
  // ends in "..", which gives no name to put into the target.
  const struct {
    const char* what;
    fs::path source;
    fs::path target;
  } cases[] = {
      {"target missing", x, work.path() / "missing"},
      {"target is a file", x, file},
      {"name exists in target", x, taken},
      {"target is the source", x, x},
      {"target inside the source", x, x / "deep"},
      {"source missing", source / "missing", target},
      {"source without a name", work.path() / "..", target},
  };
  for (const auto& c : cases) {
    // All cases run on the same trees. This works because a refusal changes nothing, and the
    // checks after each call confirm it before the next one.
    for (const ShellOperation operation : {ShellOperation::Move, ShellOperation::Copy}) {
      SCOPED_TRACE(std::string(c.what) + (operation == ShellOperation::Move ? ", move" : ", copy"));
      EXPECT_FALSE(ShellFileOperation(c.source.string(), c.target.string(), operation));
      ExpectWholeX(x);
      EXPECT_FALSE(fs::exists(x / "deep" / "X"));
      EXPECT_TRUE(fs::is_empty(target));
      EXPECT_EQ(ReadFile(taken / "X" / "old.txt"), "old");
      EXPECT_EQ(ReadFile(file), "plain");
    }
  }
}

// The relation holds in both directions: it is true if either path contains the other. A match
// must end at a separator, so "/A" and "/AB" are unrelated. Paths are expected without a slash at
// the end: "/A/" and "/A/B" give false. Only ASCII letters are compared without case, so
// full-width letters differ.
TEST(IsSameOrInside, ContainmentWithoutRegardToAsciiCase) {
  const struct {
    std::string a;
    std::string b;
    bool expected;
  } cases[] = {
      {"/A", "/A", true},
      {"/A", "/a", true},
      {"/A", "/a/B", true},
      {"/c/data/sub", "/C/DATA", true},
      {"/A", "/AB", false},
      {"/AB", "/A", false},
      {"/A/", "/A/B", false},
      {"/A/B", "/A/", false},
      {"/A/B", "/A/C", false},
      {"/AB", "/AC", false},
      {"/A", "/B/A", false},
      {"/ａ"_sj, "/Ａ"_sj, false},
      {"/データ"_sj, "/データ/ｆ"_sj, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp932ToUtf8(c.a) + " | " + Cp932ToUtf8(c.b));
    EXPECT_EQ(IsSameOrInside(c.a, c.b), c.expected);
  }
}

TEST(WaitPumping, WaitsAtLeastTheTimeGiven) {
  // The steady clock is not affected by changes of the system time. There is no upper limit, as a
  // busy machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  WaitPumping(std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace cubbet
