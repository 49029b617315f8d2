#pragma once
// A file opened to be sent as a response body. It is sent from its open descriptor, so a file that
// is removed or renamed once it was opened still goes out whole, as it was; it is never read into
// memory.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"

namespace cubbet {

class BodyFile {
 public:
  // The regular file at path, opened for reading; nullopt when there is none, it is something else
  // (a link, a folder) or it cannot be opened.
  static std::optional<BodyFile> Open(const std::string& path);

  int Descriptor() const { return file_.Get(); }
  std::uint64_t Size() const { return size_; }
  // A strong entity tag of this version of the file: a client that resumes a download names it in
  // If-Range, and gets the rest only while the file is the same.
  const std::string& EntityTag() const { return entityTag_; }
  // Whoever sends the file owns the descriptor from now on.
  int Release() { return file_.Release(); }

 private:
  BodyFile(FileDescriptor file, std::uint64_t size, std::string entityTag)
      : file_(std::move(file)), size_(size), entityTag_(std::move(entityTag)) {}

  FileDescriptor file_;
  std::uint64_t size_;
  std::string entityTag_;
};

}  // namespace cubbet
