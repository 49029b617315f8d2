#pragma once
// A read-only memory map of the bytes of an open file, unmapped when it goes. The mapping holds the
// file by itself, so the descriptor may be closed once the map is made.
#include <cstddef>
#include <string_view>

namespace cubbet {

class MappedFile {
 public:
  // Maps the first size bytes (at least one) of fd; throws std::system_error when it cannot.
  MappedFile(int fd, std::size_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view View() const { return {static_cast<const char*>(address_), size_}; }

 private:
  void* address_;
  std::size_t size_;
};

}  // namespace cubbet
