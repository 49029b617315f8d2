#include "platform/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>
#include <string>

#include "platform/file_descriptor.h"

namespace cubbet {

MappedFile::MappedFile(int fd, std::size_t size)
    : address_(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0)), size_(size) {
  if (address_ == MAP_FAILED) ThrowIoError(errno, "cannot map a file of " + std::to_string(size) + " bytes");
}

MappedFile::~MappedFile() { ::munmap(address_, size_); }

}  // namespace cubbet
