#pragma once
// Writing a file whole and atomically: the bytes go to a temporary file in the same folder, named
// "." + the file's name + "." + six letters or digits, which is made owner-only (0600), synced and
// renamed over the file. A reader sees the old file or the new one, never a part, crash or not.
#include <filesystem>
#include <string_view>
#include <vector>

namespace cubbet {

// False when the file cannot be written; the old file is then untouched and no temporary file is
// left behind.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Whether this process may make and rename files in the file's folder, as WriteFileAtomically does; a
// read-only file system or a folder without the rights says no. Writes nothing.
bool CanWriteAtomically(const std::filesystem::path& path);

// Removes from the file's folder the temporary files that writes of it cut short by a crash left
// behind: full copies of the file. Nothing else goes, a folder of such a name neither. Returns the
// paths removed. Run it under the lock that the file's writers hold.
std::vector<std::filesystem::path> RemoveAtomicTemporaries(const std::filesystem::path& path);

}  // namespace cubbet
