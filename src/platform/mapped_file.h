#pragma once
// A read-only memory map of the bytes of an open file, unmapped when it goes. The mapping holds the
// file by itself, so the descriptor may be closed once the map is made. Every page read counts in
// the process's resident memory until it is released, so a reader of a large file releases the
// parts it is done with.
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
  // Gives back the memory of the whole pages of the map that lie within part; a page touched again
  // is read back from the file, so the view reads the same bytes as before. Bytes of part outside
  // the map are left alone, whatever memory holds them.
  void ReleasePages(std::string_view part) const;

 private:
  void* address_;
  std::size_t size_;
};

}  // namespace cubbet
