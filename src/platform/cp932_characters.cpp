/*
 * Walks CP932 text from its start, one character at a time, to find where it may be cut. The walk
 * has to begin on a character boundary, because a trail byte can have the same value as a lead
 * byte or an ASCII letter.
 */
#include "platform/cp932_characters.h"

namespace cubbet {
namespace {

bool IsTrailByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

}  // namespace

bool IsCp932LeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::size_t Cp932CharLength(std::string_view text, std::size_t pos) {
  return IsCp932LeadByte(text[pos]) && pos + 1 < text.size() && IsTrailByte(text[pos + 1]) ? 2 : 1;
}

std::string_view CutToCharacters(std::string_view text, std::size_t maxCharacters) {
  std::size_t end = 0;
  for (std::size_t count = 0; count < maxCharacters && end < text.size(); ++count) {
    end += Cp932CharLength(text, end);
  }
  return text.substr(0, end);
}

std::string_view CutToBytes(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + Cp932CharLength(text, end);
    // With a limit of 3, the bytes 82 A0 82 A2 are cut after the second, since the next character
    // would end at 4.
    if (next > maxBytes) break;
    end = next;
  }
  return text.substr(0, end);
}

}  // namespace cubbet
