/*
 * Collects a body piece by piece and picks its place from the size it reaches with each piece. The
 * body moves only one way, from heap to memory file to spool folder, and may skip the middle step.
 * Append makes room first and writes the piece after, at the file position that the earlier writes
 * left at the end. MoveInto then gives the result to the request.
 */
#include "platform/http/body_spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>

#include <algorithm>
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

FileDescriptor CreateMemoryFile() {
  FileDescriptor file(::memfd_create("cubbet-request-body", MFD_CLOEXEC));
  if (!file.IsOpen()) ThrowIoError(errno, "cannot make room in memory for a request body");
  return file;
}

// The first size bytes of from, appended to to; the kernel copies them without a buffer of ours.
bool CopyBytes(int from, int to, std::uint64_t size) {
  // sendfile reads at this offset and advances it, leaving the position of the source alone; the
  // target's position moves on, so later pieces follow the copied bytes.
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < size) {
    const ssize_t copied =
        ::sendfile(to, from, &offset, static_cast<std::size_t>(size - static_cast<std::uint64_t>(offset)));
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0) errno = EIO;  // the held bytes ended early
    if (copied <= 0) return false;
  }
  return true;
}

}  // namespace

void BodySpool::Append(std::string_view piece) {
  // The size without the new piece, which is not stored yet: a copy that counted it would run out
  // of bytes and fail with EIO.
  const std::uint64_t held = size_;
  size_ += piece.size();
  if (size_ > memoryLimit_ && !inSpool_) {
    // Set before the move, so that an error while copying names the folder and not memory.
    inSpool_ = true;
    MoveTo(CreateUnnamedFile(folder_), held);
  } else if (size_ > std::min(kHeapLimit, memoryLimit_) && !file_.IsOpen()) {
    MoveTo(CreateMemoryFile(), held);
  }
  if (file_.IsOpen()) {
    Write(file_.Get(), piece);
  } else {
    heap_.append(piece);
  }
}

void BodySpool::MoveTo(FileDescriptor file, std::uint64_t held) {
  if (!file_.IsOpen()) {
    Write(file.Get(), heap_);
    // The swap gives the buffer back at once; clear() would keep its capacity.
    std::string().swap(heap_);
  } else if (!CopyBytes(file_.Get(), file.Get(), held)) {
    ThrowWriteError();
  }
  file_ = std::move(file);
}

void BodySpool::Write(int fd, std::string_view bytes) const {
  if (!WriteAll(fd, bytes)) ThrowWriteError();
}

void BodySpool::ThrowWriteError() const {
  ThrowIoError(errno, inSpool_ ? "cannot write a request body to " + folder_.string()
                               : std::string("cannot hold a request body in memory"));
}

void BodySpool::MoveInto(Request& request) && {
  if (!file_.IsOpen()) {
    request.SetContent(std::move(heap_));
    return;
  }
  const FileDescriptor file = std::move(file_);  // closed once mapped: the mapping holds the file
  request.SetContent(std::make_shared<const MappedFile>(file.Get(), static_cast<std::size_t>(size_)));
}

void PrepareSpoolFolder(const fs::path& folder) {
  try {
    fs::create_directories(folder);
    // create_directories leaves the mode of an existing folder as it is, so the permissions are
    // set separately.
    fs::permissions(folder, fs::perms::owner_all);
    const FileDescriptor probe = CreateUnnamedFile(folder);
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot spool request bodies: " + std::string(error.what()));
  }
}

bool IsOutOfRoom(const std::error_code& error) {
  // The codes below are errno numbers, which is how ThrowIoError reports them; in another category
  // the same number could mean something else.
  if (error.category() != std::generic_category()) return false;
  const int code = error.value();
  return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

}  // namespace cubbet
