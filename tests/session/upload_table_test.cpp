/*
 * Runs UploadTable on a real temporary folder and judges it by the names of the files left there.
 * The first test puts files in place before Open, the second lets Create make them and then
 * destroys the table.
 */
#include "session/upload_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(UploadTable, OpeningTheFolderRemovesTheUploadsThatAProcessBeforeLeftAndNothingElse) {
  testing::TempDirectory spool;
  // Each .upload name here misses the removed form, 32 lowercase hex digits and ".upload", in one
  // way: uppercase digits, 31 digits, an added ".old", a leading "x".
  const std::set<std::string> kept = {
      "notes.txt", "0123456789ABCDEF0123456789ABCDEF.upload", "0123456789abcdef0123456789abcde.upload",
      "0123456789abcdef0123456789abcdef.upload.old", "x0123456789abcdef0123456789abcdef.upload"};
  for (const std::string& name : kept) testing::WriteFile(spool.path() / name, "kept");
  testing::WriteFile(spool.path() / "0123456789abcdef0123456789abcdef.upload", "left by a crash");
  testing::WriteFile(spool.path() / "ffffffffffffffffffffffffffffffff.upload", "");
  UploadTable table;
  table.Open(spool.path());
  EXPECT_EQ(FilesIn(spool.path()), kept);
}

TEST(UploadTable, AStopTakesTheFilesOfItsUnfinishedUploadsAlong) {
  testing::TempDirectory spool;
  const auto session = std::make_shared<SessionEntry>(7, "127.0.0.1", "host", kOwner);
  {
    UploadTable table;
    table.Open(spool.path());
    ASSERT_TRUE(table.Create(session, 3, 10, {}));
    ASSERT_TRUE(table.Create(session, 3, 20, {}));
    EXPECT_EQ(FilesIn(spool.path()).size(), 2u);
  }
  // The table ended with the block above while session is still held, so the files went with the
  // table and not with the session.
  EXPECT_EQ(FilesIn(spool.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace cubbet
