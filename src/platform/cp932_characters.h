#pragma once
// Character boundaries of CP932 text. A lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte
// (0x40-0x7E, 0x80-0xFC) is one double-byte character whose trail byte is never a character of its
// own; any other byte, a lead byte without a valid trail byte included, is a character by itself,
// as browsers decode it.
#include <cstddef>
#include <string_view>

namespace cubbet {

// A byte that begins a double-byte character when a trail byte follows it.
bool IsCp932LeadByte(char c);

// The number of bytes (1 or 2) of the character that begins at pos, which lies inside text.
std::size_t Cp932CharLength(std::string_view text, std::size_t pos);

// The first maxCharacters characters of text, as a form's MAXLENGTH lets a browser send them: never
// half a double-byte character.
std::string_view CutToCharacters(std::string_view text, std::size_t maxCharacters);

// The longest beginning of text of at most maxBytes bytes that ends on a character boundary: what a
// field of fixed byte capacity keeps, never half a double-byte character.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

}  // namespace cubbet
