/*
 * Fills a folder with names that match or nearly match the temporaries of _Cubbet.ini, then checks
 * which ones RemoveAtomicTemporaries deletes. A match is a dot, the file's name, another dot and
 * exactly six letters or digits. Both the returned paths and the entries left in the folder are
 * compared, so a deletion that goes unreported shows up too.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives its entries in no specified order.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(RemoveAtomicTemporaries, RemovesOnlyTheTemporaryFilesOfTheGivenFile) {
  testing::TempDirectory temp;
  const fs::path& dir = temp.path();
  const std::vector<std::string> temporaries = {"._Cubbet.ini.Ab3xYz", "._Cubbet.ini.000000", "._Cubbet.ini.zzzzzz"};
  const std::vector<std::string> others = {
      "._Cubbet.ini.12345",       // five characters
      "._Cubbet.ini.1234567",     // seven
      "._Cubbet.ini.ab-cde",      // not only letters and digits
      "._Cubbet.ini.abcdef.bak",  // more after them
      "._cubbet.ini.abcdef",      // another file's, in other letter case
      ".Cubbet.ini.abcdef",       // another file's
      "_Cubbet.ini.abcdef",       // no leading dot
      "_Cubbet.ini",
  };
  for (const auto& name : temporaries) testing::WriteFile(dir / name, "[_Cubbet_]\r\nSysopPassword=0123\r\n");
  for (const auto& name : others) testing::WriteFile(dir / name, "kept");
  // "folder" has six letters, so the name matches; the entry must stay because it is a directory.
  fs::create_directory(dir / "._Cubbet.ini.folder");

  std::vector<std::string> removed;
  for (const fs::path& path : RemoveAtomicTemporaries(dir / "_Cubbet.ini")) {
    EXPECT_EQ(dir, path.parent_path());
    removed.push_back(path.filename().string());
  }
  std::ranges::sort(removed);
  std::vector<std::string> expectedRemoved = temporaries;
  std::ranges::sort(expectedRemoved);
  EXPECT_EQ(expectedRemoved, removed);
  std::vector<std::string> kept = others;
  kept.push_back("._Cubbet.ini.folder");
  std::ranges::sort(kept);
  EXPECT_EQ(kept, FolderEntries(dir));
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_TRUE(RemoveAtomicTemporaries(dir / "missing_folder" / "_Cubbet.ini").empty());
}

}  // namespace
}  // namespace cubbet
