/*
 * Collects a request body in memory until a piece takes it past the limit, then in an unnamed
 * file, and hands over whichever holds it. An open file_ marks the second state: later pieces go
 * there, and MoveInto maps it.
 */
#include "platform/http/body_spool.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/mapped_file.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

// Readable and writable, for the owner only.
FileDescriptor CreateUnnamedFile(const fs::path& folder) {
  FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file.IsOpen()) ThrowIoError(errno, "cannot create a file for a request body in " + folder.string());
  return file;
}

}  // namespace

void BodySpool::Append(std::string_view piece) {
  // Counted before the choice: with a limit of 10 and 8 bytes held, a piece of 2 stays in memory
  // and one of 3 opens the file.
  size_ += piece.size();
  if (!file_.IsOpen()) {
    if (size_ <= memoryLimit_) {
      memory_.append(piece);
      return;
    }
    file_ = CreateUnnamedFile(folder_);
    // The bytes held so far come first in the body.
    Write(memory_);
    // The swap frees the buffer, which clear() need not do.
    std::string().swap(memory_);
  }
  Write(piece);
}

void BodySpool::Write(std::string_view bytes) {
  if (!WriteAll(file_.Get(), bytes)) ThrowIoError(errno, "cannot write a request body to " + folder_.string());
}

void BodySpool::MoveInto(Request& request) && {
  if (!file_.IsOpen()) {
    request.SetContent(std::move(memory_));
    return;
  }
  const FileDescriptor file = std::move(file_);  // closed once mapped: the mapping holds the file
  request.SetContent(std::make_shared<const MappedFile>(file.Get(), static_cast<std::size_t>(size_)));
}

void PrepareSpoolFolder(const fs::path& folder) {
  try {
    fs::create_directories(folder);
    // Applies to a folder that existed before, too.
    fs::permissions(folder, fs::perms::owner_all);
    const FileDescriptor probe = CreateUnnamedFile(folder);
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot spool request bodies: " + std::string(error.what()));
  }
}

bool IsOutOfRoom(const std::error_code& error) {
  // ThrowIoError uses this category; elsewhere the same numbers may mean something else.
  if (error.category() != std::generic_category()) return false;
  const int code = error.value();
  return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

}  // namespace cubbet
