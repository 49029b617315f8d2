#pragma once
// A request body as it arrives. Up to a threshold it is held in memory; a larger one goes to an
// unnamed file (O_TMPFILE) in the spool folder, so that many large uploads at once do not take the
// server's memory. The file never has a name: it vanishes with its last descriptor or mapping,
// however the process ends, and a crash leaves nothing behind.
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
  // A body of more than memoryLimit bytes is spooled to a file in folder, which must outlive this.
  BodySpool(const std::filesystem::path& folder, std::size_t memoryLimit)
      : folder_(folder), memoryLimit_(memoryLimit) {}

  std::uint64_t Size() const { return size_; }
  // Throws std::system_error when the file cannot be made or written.
  void Append(std::string_view piece);
  // Hands the whole body to the request: the bytes held, or a read-only mapping of the file. Throws
  // std::system_error when the file cannot be mapped.
  void MoveInto(Request& request) &&;

 private:
  void Write(std::string_view bytes);

  const std::filesystem::path& folder_;
  const std::size_t memoryLimit_;
  std::uint64_t size_ = 0;
  std::string memory_;
  FileDescriptor file_;  // open once the body has outgrown memoryLimit_
};

// Creates the spool folder, for its owner only, and checks that unnamed files can be made in it, so
// that a file system without them is found at start and not by the first upload. Throws
// std::runtime_error.
void PrepareSpoolFolder(const std::filesystem::path& folder);

// Whether a spooling error means that the file system has no room for the body: it is full, the
// owner's quota is used up, or the file would pass the process's file-size limit.
bool IsOutOfRoom(const std::error_code& error);

}  // namespace cubbet
