#include "common/folder_helpers.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "log/system_log.h"
#include "platform/cp932.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;

// A folder only when it is one itself: a symbolic link to a folder is not.
bool IsRealFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::symlink_status(path, ignored));
}

struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> others;
};

// The names in a folder, in the order the file system gives them; what cannot be listed is left out.
FolderEntries ListEntries(const fs::path& folder) {
  FolderEntries entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    const bool isFolder = fs::is_directory(it->symlink_status(kindError));
    (isFolder ? entries.folders : entries.others).push_back(it->path().filename().string());
  }
  return entries;
}

// Copies source to destination, which does not exist yet, links as links, and below source only the
// entries that takes accepts (all when it is empty), relative being source's path within the folder
// the copy started from. Walks with error codes throughout so that no file-system error throws;
// devices, pipes and sockets make it fail.
bool CopyEntryInto(const fs::path& source, const fs::path& destination, const fs::path& relative,
                   const CopyFilter& takes) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(source, ec);
  if (fs::is_symlink(status)) {
    fs::copy_symlink(source, destination, ec);
    return !ec;
  }
  if (fs::is_regular_file(status)) return fs::copy_file(source, destination, ec) && !ec;
  if (!fs::is_directory(status) || !fs::create_directory(destination, source, ec)) return false;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    std::error_code kindError;
    if (takes && !takes(relative / name, fs::is_directory(it->symlink_status(kindError)))) continue;
    if (!CopyEntryInto(it->path(), destination / name, relative / name, takes)) return false;
  }
  return !ec;
}

// A copy that fails half-way is removed again: destination did not exist before.
bool CopyEntry(const fs::path& source, const fs::path& destination, const CopyFilter& takes) {
  if (CopyEntryInto(source, destination, source.filename(), takes)) return true;
  std::error_code ignored;
  fs::remove_all(destination, ignored);
  return false;
}

bool IsWithin(const fs::path& inner, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end()).first == folder.end();
}

// Whether inner is the folder or lies inside it, both taken by their real paths; when that cannot be
// told, the answer is yes, so that a copy never runs into itself.
bool LiesInside(const fs::path& inner, const fs::path& folder) {
  std::error_code innerError;
  std::error_code folderError;
  const fs::path realInner = fs::canonical(inner, innerError);
  const fs::path realFolder = fs::canonical(folder, folderError);
  if (innerError || folderError) return true;
  return IsWithin(realInner, realFolder);
}

// The path without final separators, so that its last component is its own name.
fs::path WithoutFinalSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Where from goes inside the existing folder target: target + "/" + its own name, when that name is
// free there, from exists and target does not lie inside the folder from.
std::optional<fs::path> FreeDestination(const fs::path& from, const std::string& target) {
  const fs::path name = from.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(fs::status(target, ec))) return std::nullopt;
  const fs::file_status sourceStatus = fs::symlink_status(from, ec);
  fs::path destination = fs::path(target) / name;
  if (!fs::exists(sourceStatus) || fs::exists(fs::symlink_status(destination, ec))) return std::nullopt;
  if (fs::is_directory(sourceStatus) && LiesInside(target, from)) return std::nullopt;
  return destination;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool DeleteFolderTree(SystemLog& log, const std::string& path) {
  // A path that is a link is not listed, so nothing outside the tree is ever reached.
  const FolderEntries entries = IsRealFolder(path) ? ListEntries(path) : FolderEntries{};
  // The first sub-folder that remains ends this step; the files go whatever it gave.
  bool deleted = std::all_of(entries.folders.begin(), entries.folders.end(),
                             [&](const std::string& name) { return DeleteFolderTree(log, path + "/" + name); });
  for (const std::string& name : entries.others) {
    std::error_code passedOver;
    fs::remove(path + "/" + name, passedOver);
  }
  // The folder is removed by its full path and the process's current directory is never changed,
  // so there is no need to step out of the folder first. rmdir removes only a folder, never a file
  // or a link that stands at path.
  deleted = deleted && ::rmdir(path.c_str()) == 0;
  log.Write((deleted ? "#ﾌｫﾙﾀﾞ削除成功   # "_sj : "#ﾌｫﾙﾀﾞ削除失敗   # "_sj) + path);
  return deleted;
}

bool CopyFolderTree(SystemLog& log, const std::string& source, const std::string& target, const CopyFilter& takes) {
  const std::string failed = "#ﾌｫﾙﾀﾞｺﾋﾟｰ失敗   # "_sj;
  if (LiesInside(target, source) || LiesInside(source, target)) {
    log.Write(failed + source + "  " + target);
    return false;
  }
  std::string lastFrom;
  for (const std::string& name : ListEntries(source).folders) {
    if (takes && !takes(name, true)) continue;
    const std::string from = source + "/" + name;
    const std::string to = target + "/" + name;
    if (IsRealFolder(to)) {
      log.Write("#同名ｻﾌﾞﾌｫﾙﾀﾞ存在# "_sj + to);
      if (!DeleteFolderTree(log, to)) return false;
    }
    const std::optional<fs::path> destination = FreeDestination(from, target);
    if (!destination || !CopyEntry(from, *destination, takes)) {
      log.Write(failed + from + "  " + target);
      return false;
    }
    lastFrom = from;
  }
  log.Write("#ﾌｫﾙﾀﾞｺﾋﾟｰ成功   # "_sj + lastFrom + "  " + target);
  return true;
}

bool CopyOneFile(const std::string& source, const std::string& target, bool failIfExists) {
  std::error_code ec;
  const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  return fs::copy_file(source, target, options, ec) && !ec;
}

bool ShellFileOperation(const std::string& source, const std::string& target, ShellOperation operation) {
  const fs::path from = WithoutFinalSeparators(source);
  const std::optional<fs::path> destination = FreeDestination(from, target);
  if (!destination) return false;

  if (operation == ShellOperation::Copy) return CopyEntry(from, *destination, {});
  std::error_code ec;
  fs::rename(from, *destination, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link || !CopyEntry(from, *destination, {})) return false;
  // The whole copy is in its new place; remains of the source that cannot be deleted do not undo that.
  std::error_code ignored;
  fs::remove_all(from, ignored);
  return true;
}

bool IsSameOrInside(const std::string& a, const std::string& b) {
  const bool aIsShorter = a.size() < b.size();
  const std::string shorter = AsciiUpper(aIsShorter ? a : b);
  const std::string longer = AsciiUpper(aIsShorter ? b : a);
  return shorter == longer || (longer.starts_with(shorter) && longer[shorter.size()] == '/');
}

// The threads of this system wait on condition variables and have no message queue to keep
// flowing while they wait, so a plain sleep serves.
void WaitPumping(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace cubbet
