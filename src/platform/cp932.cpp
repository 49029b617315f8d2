/*
 * Converts between UTF-8 and CP932 with iconv in two ways. The plain conversions hand over the
 * whole text at once and throw if any of it cannot be converted. The conversion with references
 * goes character by character: it checks the UTF-8 itself first, so that a failure of iconv can be
 * read as a character missing from CP932 rather than as broken input.
 */
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace cubbet {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value, never dereferenced
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // Four bytes of room for each input byte covers both directions, as a one-byte half-width
  // katakana grows to three bytes in UTF-8; the unused end is cut off below.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  // Closed before the result is checked, so that the throw below does not leak the descriptor.
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("text cannot be converted from " + std::string(from) + " to " + to);
  }
  out.resize(out.size() - outLeft);
  return out;
}

// The length of the UTF-8 character at the start of text and its code point; 0 when none starts there.
std::size_t Utf8Character(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // Reads the first byte unchecked, so text must not be empty; the caller's loop sees to that.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // 0xC0 and 0xC1 could only begin overlong forms, so they are left out. The mask keeps the lead's
  // payload bits, and each later byte adds six: E3 81 82 gives 3, then 0xC1, then 0x3042.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(at) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and holds the least code point that needs that many bytes; E0
  // 80 80 decodes to 0, below 0x800, and is refused as overlong.
  if (codePoint < kLeast[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

// One converter for the whole text, closed however the conversion ends.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value, never dereferenced
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the converted character to out; false when the target has no form of it.
  bool AppendCharacter(std::string_view character, std::string& out) {
    char converted[8];
    char* in = const_cast<char*>(character.data());
    std::size_t inLeft = character.size();
    char* outPtr = converted;
    std::size_t outLeft = sizeof converted;
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      // Puts the converter back into its initial state, so that the failed character does not
      // affect the next one.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    out.append(converted, sizeof converted - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::string> Utf8ToCp932WithReferences(std::string_view utf8) {
  Converter converter("CP932", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = Utf8Character(utf8, codePoint);
    if (length == 0) return std::nullopt;
    // The character is valid UTF-8 here, so a failure means that CP932 lacks it: U+1F600 becomes
    // "&#128512;".
    if (!converter.AppendCharacter(utf8.substr(0, length), out)) {
      out += "&#" + std::to_string(static_cast<std::uint32_t>(codePoint)) + ";";
    }
    utf8.remove_prefix(length);
  }
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string Cp932ToUtf8(std::string_view cp932) { return Convert(cp932, "UTF-8", "CP932"); }

}  // namespace cubbet
