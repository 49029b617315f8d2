#pragma once
// Stateless folder operations used when cubbets are released and when the data or INI directory
// moves. Paths are byte strings joined with "/". None of them throws for a file-system error, takes
// a lock or changes the process's current directory; guarding a folder is the caller's affair.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace cubbet {

class SystemLog;

// Deletes the folder with everything in it, sub-folders first, and logs one line per folder of the
// tree, innermost first. A symbolic link inside the tree is removed, never followed; a path that is
// itself a link, or not a folder, is not removed. False when some folder of the tree remains.
bool DeleteFolderTree(SystemLog& log, const std::string& path);

// Which entries of a tree a copy takes: asked for each sub-folder of the folder copied and for every
// entry below it, with its path relative to that folder ("A", then "A/a.txt") and whether it is a
// folder itself (not a link); an entry turned down is left out with everything in it. An empty
// filter takes everything.
using CopyFilter = std::function<bool(const std::filesystem::path& relativePath, bool isFolder)>;

// Copies every sub-folder of source that takes accepts into target (files lying directly in source
// are not copied), replacing a sub-folder of target with the same name. Stops at the first failure;
// what was copied before it stays. The sources stay where they are: when target is source itself or
// lies inside it, or contains it, under whatever spelling or link, nothing is copied or deleted, the
// failure is logged with the two folders and the result is false: replacing a sub-folder of target
// could delete a source.
bool CopyFolderTree(SystemLog& log, const std::string& source, const std::string& target, const CopyFilter& takes = {});

// Copies one file; with failIfExists an existing target makes it fail, otherwise it is overwritten.
bool CopyOneFile(const std::string& source, const std::string& target, bool failIfExists);

enum class ShellOperation { Move, Copy };

// Moves or copies the folder (or file) source into the existing folder target, where it ends up as
// target + "/" + its own name. Fails without changing anything when target is not an existing folder,
// when that name already exists there, or when target lies inside the folder source. A move across
// file systems copies and then deletes the source; a failed copy is removed again. Symbolic links are
// copied as links.
bool ShellFileOperation(const std::string& source, const std::string& target, ShellOperation operation);

// Whether one path equals the other or lies inside it, ASCII letters compared without regard to
// case: the shorter path (b when both are as long) must be the whole of the other or its beginning
// followed by "/". A final "/" on the shorter path therefore never matches a longer one.
bool IsSameOrInside(const std::string& a, const std::string& b);

// Blocks the calling thread for at least the given time.
void WaitPumping(std::chrono::milliseconds duration);

}  // namespace cubbet
