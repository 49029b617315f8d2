#pragma once
// Which folder the administrator may make the INI folder or the data folder: the one rule for both.
#include <string>
#include <string_view>

namespace cubbet {

struct StoreState;

// What the folder is to hold: the settings file, or the cubbet folders.
enum class StoreFolderKind { Ini, Data };

enum class NewFolderVerdict {
  kMade,            // it was missing and is made now: one level, for the owner only
  kEmpty,           // an empty folder
  kStore,           // a folder holding only what the store puts into a folder of its kind
  kNotPlain,        // not an absolute path in its plain form
  kThroughLink,     // it, or a folder on its way, is a symbolic link or no folder
  kCannotMake,      // missing, and cannot be made: its parent is missing too, or refuses it
  kNearSiteFolder,  // the same as, inside or around a folder of the site
  kForeign,         // it holds something that is not the store's
};

// Whether folder may become the store's folder of the given kind, and, when it is missing and may,
// makes it. It must be an absolute path in its plain form ("/" and names: no ".", "..", empty name,
// final "/" or NUL byte), no folder on its way from the root may be a link, and it must lie neither
// inside nor around a folder of the site (the static pages and the spool of the server, the CGI
// directory, the INI folder and the data folder as they are now), by its spelling in any letter case
// or by the real paths. Then it must be missing with its parent there, empty, or hold only what the
// store puts into a folder of its kind: _Cubbet.ini for the INI folder; cubbet folders, released
// ones and Orphans for the data folder (IsDataFolderEntryName), each a plain file or a folder
// itself. A folder is made only when every other condition holds.
NewFolderVerdict CheckNewFolder(StoreState& store, const std::string& folder, StoreFolderKind kind);

// kMade, kEmpty and kStore.
bool IsAdmitted(NewFolderVerdict verdict);

// Why a folder was refused, for the log; empty for an admitted one.
std::string_view RefusalReason(NewFolderVerdict verdict);

}  // namespace cubbet
