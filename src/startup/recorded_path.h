#pragma once
// A folder as a site's files record it: a path of this server ("/srv/site/Cubbet_Data") or of the
// Windows server that the site may come from ("C:\Inetpub\cubbet\Cubbet_Data"), whose names compare
// without regard to the case of ASCII letters and whose separator is a backslash that is no trail
// byte of a CP932 character ("\ソフト" holds 0x5C inside its first character).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cubbet {

struct RecordedPath {
  bool windows = false;            // a drive letter, a colon and a separator begin it
  std::vector<std::string> names;  // the folder names from the root ("C:" first on Windows)
};

// The names of text; "." and empty names (a doubled or final separator) are left out.
RecordedPath ParseRecordedPath(std::string_view text);

// The names that lead from folder down to path when path is folder or lies inside it, both of one
// kind; nullopt otherwise, and when a name on the way down is "..".
std::optional<std::vector<std::string>> NamesBelow(const RecordedPath& path, const RecordedPath& folder);

// folder with names below it. Where a name recorded on Windows names no entry exactly, the entry
// that differs from it only in the case of ASCII letters is taken, as a copy keeps the spelling of
// the folder on disk, not that of the path recorded.
std::string PlaceBelow(const std::string& folder, const std::vector<std::string>& names, bool windows);

}  // namespace cubbet
