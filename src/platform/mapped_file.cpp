#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"

namespace cubbet {

MappedFile::MappedFile(int fd, std::size_t size)
    : address_(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0)), size_(size) {
  if (address_ == MAP_FAILED) ThrowIoError(errno, "cannot map a file of " + std::to_string(size) + " bytes");
}

MappedFile::~MappedFile() { ::munmap(address_, size_); }

// Pages only partly within part may hold bytes that the reader still needs, so they stay. A failure
// only leaves the memory in use, so it is not reported.
void MappedFile::ReleasePages(std::string_view part) const {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto mapBegin = reinterpret_cast<std::uintptr_t>(address_);
  const auto partBegin = reinterpret_cast<std::uintptr_t>(part.data());
  const std::uintptr_t begin = (std::max(partBegin, mapBegin) + page - 1) / page * page;
  const std::uintptr_t end = std::min(partBegin + part.size(), mapBegin + size_) / page * page;
  if (begin < end) ::madvise(static_cast<char*>(address_) + (begin - mapBegin), end - begin, MADV_DONTNEED);
}

}  // namespace cubbet
