#pragma once
// The size of the last page of one kind, so that the next one is written into a buffer reserved once
// instead of one that is copied each time it grows.
#include <atomic>
#include <cstddef>
#include <string>

namespace cubbet {

class PageSizeHint {
 public:
  // An empty buffer with room for the last page of the kind and an eighth more, for a page that grew.
  std::string EmptyPage() const;
  // Notes the size of a page of the kind just written; any thread may call it.
  void Remember(const std::string& page);

 private:
  std::atomic<std::size_t> lastSize_{0};
};

}  // namespace cubbet
