/*
 * Runs CheckNewFolder on one table of paths against a live site and compares each verdict with the
 * one expected. The fixture supplies the site's own folders and a separate work directory, in
 * which the test first builds the empty, foreign, store and link folders that the table names.
 * Each case also looks at the disk before and after the call: an admitted new folder must appear,
 * and any other path must exist afterwards exactly if it did before. The last checks look inside
 * the places where a refused path would have landed.
 */
#include "store/new_folder_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/open_site.h"
#include "support/server_beside.h"
#include "support/temp_directory.h"

namespace cubbet {

// For the failure messages.
void PrintTo(NewFolderVerdict verdict, std::ostream* out) {
  // The verdict's numeric value is the index here, so the names must stand in the order of the
  // enumerators, and a new enumerator needs its name added at the same position.
  constexpr const char* kNames[] = {"kMade",        "kEmpty",      "kStore",          "kNotPlain",
                                    "kThroughLink", "kCannotMake", "kNearSiteFolder", "kForeign"};
  *out << kNames[static_cast<int>(verdict)];
}

namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;
using testing::WriteFile;
using Kind = StoreFolderKind;
using Verdict = NewFolderVerdict;

// One row of the table; what is only a label, shown by SCOPED_TRACE when an expectation of that
// row fails.
struct FolderCase {
  const char* what;
  // A std::string rather than a C string, because one row carries a NUL byte in the middle of its
  // path.
  std::string folder;
  Kind kind;
  Verdict expected;
};

class NewFolderCheck : public ::testing::Test {
 protected:
  // Makes a folder in work holding the given entries: names ending in "/" are folders, the others
  // files.
  std::string FolderHolding(const std::string& name, const std::vector<std::string>& entries) {
    // The name must be new for each call: create_directory accepts a folder that is already there,
    // and the entries would then mix with the old ones.
    const fs::path folder = work.path() / name;
    fs::create_directory(folder);
    for (const std::string& entry : entries) {
      if (entry.ends_with("/")) {
        fs::create_directory(folder / entry);
      } else {
        WriteFile(folder / entry, "x");
      }
    }
    return folder.string();
  }
  // Joining with / does not normalise, so steps such as "./new" and "empty/../new" and a final
  // slash reach the check as written.
  std::string Work(const std::string& relative) const { return (work.path() / relative).string(); }

  // Must be declared before site, whose initialiser calls server.WithFolders(); members are built
  // in the order of declaration.
  testing::ServerBeside server;
  testing::OpenSite site{server.WithFolders()};
  TempDirectory work;
};

TEST_F(NewFolderCheck, EveryRuleOnItsCase) {
  const std::string cgi = site.site.str();
  const std::string data = site.system->store.config.Get()->DataDirectory;
  // The rows about the CGI, INI and data folders rest on this layout: one folder serves as both
  // CGI and INI folder, and the data folder lies inside it.
  ASSERT_EQ(data, cgi + "/Cubbet_Data");
  ASSERT_EQ(site.system->store.config.Get()->IniDirectory, cgi);
  std::string cgiInOtherCase = cgi;
  std::transform(cgiInOtherCase.begin(), cgiInOtherCase.end(), cgiInOtherCase.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  // Without a lower-case letter in the path the upper-cased copy would be the same text, and its
  // row would prove nothing about letter case.
  ASSERT_NE(cgiInOtherCase, cgi);

  const std::string empty = FolderHolding("empty", {});
  const std::string foreign = FolderHolding("foreign", {"notes.txt", "sub/"});
  // The numbers reach up to the limit: "_100_" is accepted here, while "_101_" in the table is
  // foreign, as are "_0_" and "_01_". A released folder's name and "Orphans" belong to a store
  // too.
  const std::string dataStore = FolderHolding("data-store", {"_1_/", "_100_/", "_42_.released-2/", "Orphans/"});
  const std::string iniStore = FolderHolding("ini-store", {"_Cubbet.ini"});
  // The target is an empty folder that gets kEmpty under its own name, so kThroughLink can come
  // only from the link.
  fs::create_directory_symlink(empty, Work("link"));
  WriteFile(Work("file"), "a file");
  FolderHolding("ini-as-link", {});
  // The link leads to the settings file that makes ini-store a store, so the row fails only on its
  // being a link.
  fs::create_symlink(iniStore + "/_Cubbet.ini", Work("ini-as-link/_Cubbet.ini"));

  // The rows run in order on the same disk. The FolderHolding calls among them all run while the
  // array is built, before the first check, and the two folders that get made have names no other
  // row uses.
  const FolderCase cases[] = {
      {"empty text", "", Kind::Data, Verdict::kNotPlain},
      {"relative", "relative-folder", Kind::Ini, Verdict::kNotPlain},
      {"a step up", Work("empty/../new"), Kind::Data, Verdict::kNotPlain},
      {"a step in place", Work("./new"), Kind::Data, Verdict::kNotPlain},
      {"an empty name", work.str() + "//new", Kind::Ini, Verdict::kNotPlain},
      {"a final slash", Work("new/"), Kind::Data, Verdict::kNotPlain},
      {"a NUL byte", Work("new") + std::string(1, '\0') + "etc", Kind::Data, Verdict::kNotPlain},

      {"/etc as the data folder", "/etc", Kind::Data, Verdict::kForeign},
      {"/etc as the INI folder", "/etc", Kind::Ini, Verdict::kForeign},
      {"the root", "/", Kind::Ini, Verdict::kNearSiteFolder},

      {"a link to an empty folder", Work("link"), Kind::Data, Verdict::kThroughLink},
      {"a new folder through a link", Work("link/new"), Kind::Data, Verdict::kThroughLink},
      {"a file", Work("file"), Kind::Ini, Verdict::kThroughLink},
      {"through a file", Work("file/new"), Kind::Ini, Verdict::kThroughLink},
      {"a parent missing", Work("no/parent"), Kind::Data, Verdict::kCannotMake},

      {"the www folder by its name", server.www.string(), Kind::Data, Verdict::kNearSiteFolder},
      {"inside the www folder by its name", (server.www / "new").string(), Kind::Data, Verdict::kNearSiteFolder},
      {"the www folder by its real path", server.pages.string(), Kind::Data, Verdict::kNearSiteFolder},
      {"inside the www folder's real path", (server.pages / "new").string(), Kind::Data, Verdict::kNearSiteFolder},
      {"around the www folder", server.root.str(), Kind::Ini, Verdict::kNearSiteFolder},
      {"the spool, empty", server.spool.string(), Kind::Data, Verdict::kNearSiteFolder},
      {"inside the spool", (server.spool / "new").string(), Kind::Ini, Verdict::kNearSiteFolder},
      {"the CGI and INI folder", cgi, Kind::Data, Verdict::kNearSiteFolder},
      {"the CGI folder in other letter case", cgiInOtherCase, Kind::Ini, Verdict::kNearSiteFolder},
      {"inside the CGI folder", cgi + "/new", Kind::Ini, Verdict::kNearSiteFolder},
      {"the data folder", data, Kind::Ini, Verdict::kNearSiteFolder},
      {"inside the data folder", data + "/_1_", Kind::Data, Verdict::kNearSiteFolder},
      {"around the site", site.site.path().parent_path().string(), Kind::Data, Verdict::kNearSiteFolder},

      {"a foreign folder as the data folder", foreign, Kind::Data, Verdict::kForeign},
      {"a foreign folder as the INI folder", foreign, Kind::Ini, Verdict::kForeign},
      {"a file under a cubbet folder's name", FolderHolding("file-as-cubbet", {"_1_"}), Kind::Data, Verdict::kForeign},
      {"cubbet 0", FolderHolding("zero", {"_0_/"}), Kind::Data, Verdict::kForeign},
      {"a leading zero", FolderHolding("leading-zero", {"_01_/"}), Kind::Data, Verdict::kForeign},
      {"beyond the highest cubbet", FolderHolding("beyond", {"_101_/"}), Kind::Data, Verdict::kForeign},
      {"a settings file that is a link", Work("ini-as-link"), Kind::Ini, Verdict::kForeign},
      {"a data folder's store as the INI folder", dataStore, Kind::Ini, Verdict::kForeign},
      {"an INI folder's store as the data folder", iniStore, Kind::Data, Verdict::kForeign},

      {"an empty folder as the data folder", empty, Kind::Data, Verdict::kEmpty},
      {"an empty folder as the INI folder", empty, Kind::Ini, Verdict::kEmpty},
      {"a data folder's store", dataStore, Kind::Data, Verdict::kStore},
      {"an INI folder's store", iniStore, Kind::Ini, Verdict::kStore},
      {"a new data folder", Work("new-data"), Kind::Data, Verdict::kMade},
      {"a new INI folder", Work("new-ini"), Kind::Ini, Verdict::kMade},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cuts the path at its first NUL, where a system call would stop reading it: for "new", NUL,
    // "etc" the disk is watched at "new". Without a NUL, find gives npos and the whole text is
    // kept.
    const fs::path folder = c.folder.substr(0, c.folder.find('\0'));
    std::error_code ignored;
    // Taken before the check, which may create the folder. symlink_status does not follow a link,
    // so a link counts as existing itself.
    const bool existed = fs::exists(fs::symlink_status(folder, ignored));
    EXPECT_EQ(CheckNewFolder(site.system->store, c.folder, c.kind), c.expected);
    // Ties the two helpers together: a verdict is admitted exactly when it has no refusal text.
    EXPECT_EQ(IsAdmitted(c.expected), RefusalReason(c.expected).empty());
    if (c.expected == Verdict::kMade) {
      EXPECT_FALSE(existed);
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
      // The mask drops the set-ID and sticky bits, so a set-group-ID bit inherited from the parent
      // does not matter: 02700 still compares as 0700. Group and others must have no access.
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_TRUE(fs::is_empty(folder));
    } else {
      EXPECT_EQ(fs::exists(fs::symlink_status(folder, ignored)), existed);
    }
  }
  // Nothing was made where a refused path would have led.
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative-folder"));
  // A missing parent is not created on the way to the new folder.
  EXPECT_FALSE(fs::exists(Work("no")));
  // "link/new" would have landed in this folder, so it must still be empty.
  EXPECT_TRUE(fs::is_empty(empty));
  EXPECT_FALSE(fs::exists(server.pages / "new"));
  EXPECT_FALSE(fs::exists(server.spool / "new"));
  EXPECT_FALSE(fs::exists(cgi + "/new"));
  EXPECT_FALSE(fs::exists("/etc/_1_"));
}

}  // namespace
}  // namespace cubbet
