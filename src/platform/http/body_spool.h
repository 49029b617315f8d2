#pragma once
// A request body as it arrives. A small one is held on the heap; one that grows past kHeapLimit
// moves to an unnamed file in memory (memfd) while it stays within a threshold, and one larger than
// that to an unnamed file (O_TMPFILE) in the spool folder, so that many large uploads at once do not
// take the server's memory. A body that is held past the heap never leaves freed heap behind: the
// memory of its file goes back to the system as soon as the file is closed, whichever thread's
// allocator would have kept it. Neither file ever has a name: it vanishes with its last descriptor
// or mapping, however the process ends, and a crash leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_descriptor.h"
#include "platform/http/request.h"

namespace cubbet {

class BodySpool {
 public:
  // The most that is held on the heap: a form, or a small upload.
  static constexpr std::size_t kHeapLimit = std::size_t{64} * 1024;

  // A body of more than memoryLimit bytes is spooled to a file in folder, which must outlive this.
  BodySpool(const std::filesystem::path& folder, std::size_t memoryLimit)
      : folder_(folder), memoryLimit_(memoryLimit) {}

  std::uint64_t Size() const { return size_; }
  // Throws std::system_error when a file cannot be made or written.
  void Append(std::string_view piece);
  // Hands the whole body to the request: the bytes held on the heap, or a read-only mapping of its
  // file. Throws std::system_error when the file cannot be mapped.
  void MoveInto(Request& request) &&;

 private:
  // Moves the held bytes of the body, its first held, into file, which from then on holds it.
  void MoveTo(FileDescriptor file, std::uint64_t held);
  void Write(int fd, std::string_view bytes) const;
  // errno's error, naming where the body was being put.
  [[noreturn]] void ThrowWriteError() const;

  const std::filesystem::path& folder_;
  const std::size_t memoryLimit_;
  std::uint64_t size_ = 0;
  std::string heap_;      // the body while it is within kHeapLimit and memoryLimit_
  FileDescriptor file_;   // the body once it has outgrown heap_: in memory, then in the spool folder
  bool inSpool_ = false;  // file_ is in the spool folder
};

// Creates the spool folder, for its owner only, and checks that unnamed files can be made in it, so
// that a file system without them is found at start and not by the first upload. Throws
// std::runtime_error.
void PrepareSpoolFolder(const std::filesystem::path& folder);

// Whether a spooling error means that the file system has no room for the body: it is full, the
// owner's quota is used up, or the file would pass the process's file-size limit.
bool IsOutOfRoom(const std::error_code& error);

}  // namespace cubbet
