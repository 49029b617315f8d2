#include "platform/http/body_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace cubbet {
namespace {

// The file's identity, size and modification time: a file replaced under the same name, or
// changed in place, gets another tag.
std::string EntityTagOf(const struct stat& info) {
  char tag[80];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx.%lx\"", static_cast<unsigned long long>(info.st_ino),
                static_cast<unsigned long long>(info.st_size), static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<unsigned long>(info.st_mtim.tv_nsec));
  return tag;
}

}  // namespace

// O_NONBLOCK: a FIFO put where a file was expected must not hold the request in the open; it is
// refused as no regular file right after.
std::optional<BodyFile> BodyFile::Open(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return BodyFile(std::move(file), static_cast<std::uint64_t>(info.st_size), EntityTagOf(info));
}

}  // namespace cubbet
