#pragma once
// Reading decimal whole numbers from texts of the request and the INI files.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace cubbet {

// The whole text as a decimal number: an optional "-" and digits, nothing before or after. Anything
// else, and a value outside T's range, gives nullopt.
template <std::integral T>
std::optional<T> ParseWholeNumber(std::string_view text) {
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace cubbet
