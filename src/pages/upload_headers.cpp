/*
 * Parses header values strictly: a malformed text gives nullopt, never a partial result. Metadata
 * is split at the commas, each item at its first blank, and the value part goes through the base64
 * decoder, whose refusal refuses the whole header.
 */
#include "pages/upload_headers.h"

#include <algorithm>

#include "platform/http/field_blanks.h"

namespace cubbet {
namespace {

// The largest count, 18 nines, is below 2^63 - 1 (about 9.22 * 10^18), so the sum in ReadByteCount
// cannot overflow.
constexpr std::size_t kMostDigits = 18;

// The value of a base64 character, -1 for any other byte.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsKeyByte(char c) { return c > ' ' && c < '\x7F' && c != ','; }

}  // namespace

std::optional<std::int64_t> ReadByteCount(std::string_view text) {
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Empty text passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t at = 0; at < text.size() - padding; ++at) {
    const int value = Base64Value(text[at]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    // A byte is taken as soon as 8 bits are held. "TQ==" gives 19 and 16, the 12 bits
    // 010011010000: the first 8 are 0x4D, "M", and the 4 left are zero as required.
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // What is left is the padding's share of the last group, which must be zero.
  if ((bits & ((1U << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

std::optional<std::map<std::string, std::string>> ReadUploadMetadata(std::string_view header) {
  std::map<std::string, std::string> pairs;
  if (TrimmedBlanks(header).empty()) return pairs;
  for (std::size_t start = 0;;) {
    // Without a further comma the item runs to the end of the header; a trailing comma leaves an
    // empty item, which is refused below.
    const std::size_t comma = std::min(header.find(',', start), header.size());
    const std::string_view item = TrimmedBlanks(header.substr(start, comma - start));
    const std::size_t blank = item.find(' ');
    const std::string_view key = item.substr(0, blank);
    if (key.empty()) return std::nullopt;
    for (const char c : key) {
      if (!IsKeyByte(c)) return std::nullopt;
    }
    std::optional<std::string> value = std::string();
    // Any further blank stays in the value, where the decoder refuses it.
    if (blank != std::string_view::npos) value = DecodeBase64(item.substr(blank + 1));
    if (!value || !pairs.emplace(key, std::move(*value)).second) return std::nullopt;
    if (comma == header.size()) return pairs;
    start = comma + 1;
  }
}

}  // namespace cubbet
