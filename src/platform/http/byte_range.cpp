#include "platform/http/byte_range.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

using Kind = ByteRangeAnswer::Kind;

constexpr std::string_view kBytesUnit = "bytes=";
constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();

// Digits only, at least one; a number too large for 64 bits stands for the largest one, which lies
// beyond the end of any file.
std::optional<std::uint64_t> Position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return value;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

ByteRangeAnswer Partial(std::uint64_t first, std::uint64_t last) { return {Kind::Partial, first, last - first + 1}; }

ByteRangeAnswer SelectOne(std::string_view range, std::uint64_t size) {
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view firstText = range.substr(0, dash);
  const std::string_view lastText = range.substr(dash + 1);
  if (firstText.empty()) {
    const auto suffix = Position(lastText);
    if (!suffix) return {};
    if (*suffix == 0) return {Kind::Unsatisfiable};
    // An empty body has no byte to name in a Content-Range; it is all there is.
    if (size == 0) return {};
    return Partial(size - std::min(*suffix, size), size - 1);
  }
  const auto first = Position(firstText);
  if (!first) return {};
  std::uint64_t last = kLargest;
  if (!lastText.empty()) {
    const auto given = Position(lastText);
    if (!given || *given < *first) return {};
    last = *given;
  }
  if (*first >= size) return {Kind::Unsatisfiable};
  return Partial(*first, std::min(last, size - 1));
}

}  // namespace

ByteRangeAnswer SelectByteRange(std::string_view range, std::uint64_t size) {
  if (!StartsWithNoCase(range, kBytesUnit)) return {};
  std::string_view rest = range.substr(kBytesUnit.size());
  std::optional<std::string_view> only;
  // The list may hold empty elements between its commas; they do not count.
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view element = TrimBlanks(rest.substr(0, comma));
    if (!element.empty()) {
      if (only) return {};
      only = element;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return only ? SelectOne(*only, size) : ByteRangeAnswer{};
}

}  // namespace cubbet
