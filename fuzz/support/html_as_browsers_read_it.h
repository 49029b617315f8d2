#pragma once
// The markup of a Shift_JIS text as a browser reads it where a message body stands (the data state
// of the HTML tokenizer): every start tag, end tag and comment, with its attributes and their values
// once the character references are resolved. Written from the HTML standard's tokenizer, apart from
// the system's own filters, to judge what those filters write.
#include <string>
#include <string_view>
#include <vector>

namespace cubbet::fuzz {

// A character outside ASCII, whatever it is: only ASCII characters make markup.
inline constexpr char32_t kOtherCharacter = 0xFFFD;

struct BrowserAttribute {
  std::u32string name;  // ASCII letters in lower case
  std::u32string value;
};

struct BrowserToken {
  enum class Kind { StartTag, EndTag, Comment };
  Kind kind = Kind::StartTag;
  std::u32string name;  // of a tag, ASCII letters in lower case
  std::vector<BrowserAttribute> attributes;
};

struct BrowserReading {
  std::vector<BrowserToken> tokens;
  // The text ended inside a tag or a comment, which then takes in whatever the page puts after it.
  bool endsInsideMarkup = false;
};

BrowserReading ReadAsBrowsersDo(std::string_view shiftJisText);

// An address as a browser's URL parser takes it: the scheme in lower case, empty for an address
// without one (a relative address).
std::u32string SchemeOf(std::u32string_view address);

std::u32string Widened(std::string_view ascii);

}  // namespace cubbet::fuzz
