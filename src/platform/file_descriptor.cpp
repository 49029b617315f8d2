/*
 * Holds one descriptor, where any negative number means none, and offers loops that write a whole
 * buffer through a raw descriptor. Moving or releasing leaves -1 behind, so each number has one
 * owner to close it. The loops report failure as false with errno set, which a caller can pass to
 * ThrowIoError.
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace cubbet {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::Release() { return std::exchange(fd_, -1); }

// The member becomes -1 before the close, so the destructor cannot close the number again even
// when this fails.
bool FileDescriptor::Close() { return ::close(std::exchange(fd_, -1)) == 0; }

void ThrowIoError(int error, const std::string& what) { throw std::system_error(error, std::generic_category(), what); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    // pwrite leaves the file position alone, so the offset must advance by hand: 4 of 10 bytes
    // written at 100 leaves 6 for 104.
    offset += written;
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.IsOpen()) ::fsync(directory.Get());
}

}  // namespace cubbet
