/*
 * Escapes text byte by byte in one shared loop; the two public functions differ only in the
 * predicate that says which bytes stay as they are.
 */
#include "common/url_encoding.h"

namespace cubbet {
namespace {

bool IsAlphaNumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsUnreserved(unsigned char c) { return IsAlphaNumeric(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool IsAttrChar(unsigned char c) {
  return IsAlphaNumeric(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string EncodeOutside(std::string_view text, bool (*kept)(unsigned char)) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char byte : text) {
    // Where char is signed, a byte such as 0x82 is negative, and the shift below would index
    // outside the digit table.
    const auto c = static_cast<unsigned char>(byte);
    if (kept(c)) {
      encoded += byte;
    } else {
      encoded += '%';
      // The high half comes first: "/" is 0x2F and becomes "%2F".
      encoded += kHexDigits[c >> 4];
      encoded += kHexDigits[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

std::string PercentEncode(std::string_view text) { return EncodeOutside(text, IsUnreserved); }

std::string AttrCharEncode(std::string_view text) { return EncodeOutside(text, IsAttrChar); }

}  // namespace cubbet
