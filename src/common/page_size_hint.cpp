#include "common/page_size_hint.h"

namespace cubbet {

std::string PageSizeHint::EmptyPage() const {
  // Only a hint: a page that another thread writes meanwhile may leave either size.
  const std::size_t last = lastSize_.load(std::memory_order_relaxed);
  std::string page;
  page.reserve(last + last / 8);
  return page;
}

void PageSizeHint::Remember(const std::string& page) { lastSize_.store(page.size(), std::memory_order_relaxed); }

}  // namespace cubbet
