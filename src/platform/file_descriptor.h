#pragma once
// An open file descriptor that closes itself, and the write and sync loops that every file writer
// of the system needs.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace cubbet {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The caller owns the descriptor from now on.
  int Release();
  // Closing reports the last write errors of some file systems, so it is checked.
  bool Close();

 private:
  int fd_;
};

// An input/output error of the request: errno's error with what failed.
[[noreturn]] void ThrowIoError(int error, const std::string& what);

// Writes every byte, going on after short writes and interruptions; false (errno set) on failure.
bool WriteAll(int fd, std::string_view bytes);
// The same at the given offset, without moving the file position.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset);
// Makes a new or renamed name in the folder survive a crash. A file system that cannot sync a
// folder is not an error: the data itself is already written.
void SyncFolder(const std::string& folder);

}  // namespace cubbet
