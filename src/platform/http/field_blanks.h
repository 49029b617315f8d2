#pragma once
// The blanks that HTTP lets stand around the items of a field value (spaces and tabs).
#include <cstddef>
#include <string_view>

namespace cubbet {

inline constexpr std::string_view kFieldBlanks = " \t";

// The text without the blanks at its ends.
constexpr std::string_view TrimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kFieldBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kFieldBlanks) - first + 1);
}

}  // namespace cubbet
