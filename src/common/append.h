#pragma once
// The way a page is written: its pieces are appended in place to the one buffer of the page, never
// built as strings of their own and joined.
#include <cstddef>
#include <string>
#include <string_view>

namespace cubbet {

// A char array is a literal: its bytes up to its closing NUL, counted at compile time.
template <std::size_t N>
constexpr std::string_view Piece(const char (&literal)[N]) {
  return {literal, N - 1};
}
constexpr std::string_view Piece(std::string_view text) { return text; }

// Appends each piece in turn to out.
template <typename... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
  (out.append(Piece(pieces)), ...);
}

}  // namespace cubbet
