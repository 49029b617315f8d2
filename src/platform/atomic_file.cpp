#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/file_descriptor.h"

namespace cubbet {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// The temporary files of path are named by this prefix and mkostemp's six letters or digits.
std::string TemporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }
constexpr std::size_t kTemporarySuffixLength = 6;

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  const auto letterOrDigit = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  return name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
         std::ranges::all_of(name.substr(prefix.size()), letterOrDigit);
}

// Writes the temporary file completely and durably, owner-only; false at the first failure.
bool FillTemporary(FileDescriptor& file, std::string_view bytes) {
  return WriteAll(file.Get(), bytes) && ::fchmod(file.Get(), 0600) == 0 && ::fsync(file.Get()) == 0 && file.Close();
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = FolderOf(path);
  // mkostemp picks a name no other writer holds and creates the file for the owner only.
  std::string temporary = (folder / (TemporaryPrefix(path) + std::string(kTemporarySuffixLength, 'X'))).string();
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) return false;
  if (!FillTemporary(file, bytes) || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(folder.string());
  return true;
}

bool CanWriteAtomically(const std::filesystem::path& path) {
  return ::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::vector<std::filesystem::path> RemoveAtomicTemporaries(const std::filesystem::path& path) {
  const std::string prefix = TemporaryPrefix(path);
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  for (std::filesystem::directory_iterator it(FolderOf(path), error), end; !error && it != end; it.increment(error)) {
    // unlink never removes a folder, and removes a link itself, not what it names.
    if (IsTemporaryName(it->path().filename().string(), prefix) && ::unlink(it->path().c_str()) == 0) {
      removed.push_back(it->path());
    }
  }
  return removed;
}

}  // namespace cubbet
