#pragma once
// Every text of the system is a byte string in code page 932. Source files are UTF-8, so Japanese
// literals are written as "…"_sj and converted by iconv where they are evaluated.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cubbet {

// Converts UTF-8 text to CP932; throws std::runtime_error when a character has no CP932 form.
std::string Utf8ToCp932(std::string_view utf8);
// Converts UTF-8 text to CP932 as a browser posts it from a Shift_JIS form: a character that CP932
// cannot hold becomes its decimal numeric reference "&#N;". nullopt when the text is not UTF-8 (a
// byte sequence that is no character, an overlong form, a surrogate).
std::optional<std::string> Utf8ToCp932WithReferences(std::string_view utf8);
// Converts CP932 text to UTF-8 (used to show texts to people, e.g. in test failure messages).
std::string Cp932ToUtf8(std::string_view cp932);

namespace literals {
// The result is computed on every evaluation; hot paths keep it in a static.
inline std::string operator""_sj(const char* text, std::size_t length) {
  return Utf8ToCp932(std::string_view(text, length));
}
}  // namespace literals

}  // namespace cubbet
