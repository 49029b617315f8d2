#include "platform/read_in_windows.h"

#include <algorithm>

namespace cubbet {

// Each search reaches needle.size() - 1 bytes into the next window, so that a match across the
// border is found; only the window's own bytes are released after it.
std::size_t FindInWindows(std::string_view text, std::string_view needle, std::size_t from,
                          const ReleasePart& release) {
  for (std::size_t start = from; start < text.size(); start += kReadWindow) {
    const std::size_t at = text.substr(start, kReadWindow + needle.size() - 1).find(needle);
    if (at != std::string_view::npos) return start + at;
    if (release) release(text.substr(start, kReadWindow));
  }
  // From the end on, only an empty needle can match, as find has it.
  return text.find(needle, std::max(from, text.size()));
}

void ForEachWindow(std::string_view text, const std::function<void(std::string_view window)>& use,
                   const ReleasePart& release) {
  for (std::size_t start = 0; start < text.size(); start += kReadWindow) {
    const std::string_view window = text.substr(start, kReadWindow);
    use(window);
    if (release) release(window);
  }
}

}  // namespace cubbet
