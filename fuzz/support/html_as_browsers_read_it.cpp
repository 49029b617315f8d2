/*
 * Turns Shift_JIS bytes into the tags, attributes and comments that a browser would make of them,
 * and separately extracts the scheme of an address. ReadAsBrowsersDo first decodes the whole text
 * to one char32_t per character, then runs a Tokenizer over it once from front to back. The
 * tokenizer's methods share one position, pos_, and each leaves it where the next is to go on
 * reading. Character references are resolved only while an attribute value is read, so text
 * between tags yields nothing. SchemeOf works on its own, on an address whose references are
 * already resolved.
 */
#include "support/html_as_browsers_read_it.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace cubbet::fuzz {
namespace {

// ---- Decoding: Shift_JIS, then the input stream's line breaks ----

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A trail byte may have the value of an ASCII character, such as 0x5C, so it has to be consumed
// together with its lead byte.
bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// ASCII bytes as themselves, every other character as kOtherCharacter; CR LF and a lone CR as LF.
std::u32string Decoded(std::string_view text) {
  std::u32string characters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // The CR is dropped here and the LF is added on the next pass, so CR LF gives one line
      // break.
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      characters += b == '\r' ? U'\n' : static_cast<char32_t>(b);
      continue;
    }
    // Only a valid pair is consumed as two bytes. In 0x81 0x3C the second byte is no trail, so it
    // is read next as "<" and can still open a tag.
    if (IsLead(b) && i + 1 < text.size() && IsTrail(static_cast<unsigned char>(text[i + 1]))) ++i;
    characters += kOtherCharacter;
  }
  return characters;
}

// ---- Character references inside attribute values ----

bool IsAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlphanumeric(char32_t c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
bool IsHexDigit(char32_t c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t Lowered(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The named references whose character is ASCII: only those can make an address's scheme.
constexpr std::array<std::pair<std::u32string_view, char32_t>, 52> kAsciiNamedReferences = {{
    {U"Tab;", '\t'},
    {U"NewLine;", '\n'},
    {U"excl;", '!'},
    {U"quot;", '"'},
    {U"QUOT;", '"'},
    {U"num;", '#'},
    {U"dollar;", '$'},
    {U"percnt;", '%'},
    {U"amp;", '&'},
    {U"AMP;", '&'},
    {U"apos;", '\''},
    {U"lpar;", '('},
    {U"rpar;", ')'},
    {U"ast;", '*'},
    {U"midast;", '*'},
    {U"plus;", '+'},
    {U"comma;", ','},
    {U"period;", '.'},
    {U"sol;", '/'},
    {U"colon;", ':'},
    {U"semi;", ';'},
    {U"lt;", '<'},
    {U"LT;", '<'},
    {U"equals;", '='},
    {U"gt;", '>'},
    {U"GT;", '>'},
    {U"quest;", '?'},
    {U"commat;", '@'},
    {U"lsqb;", '['},
    {U"lbrack;", '['},
    {U"bsol;", '\\'},
    {U"rsqb;", ']'},
    {U"rbrack;", ']'},
    {U"Hat;", '^'},
    {U"lowbar;", '_'},
    {U"UnderBar;", '_'},
    {U"grave;", '`'},
    {U"lcub;", '{'},
    {U"lbrace;", '{'},
    {U"verbar;", '|'},
    {U"vert;", '|'},
    {U"VerticalLine;", '|'},
    {U"rcub;", '}'},
    {U"rbrace;", '}'},
    {U"DiacriticalGrave;", '`'},
    // The legacy ones that need no ";", read so only where no letter, digit or "=" follows.
    {U"amp", '&'},
    {U"AMP", '&'},
    {U"lt", '<'},
    {U"LT", '<'},
    {U"gt", '>'},
    {U"GT", '>'},
    {U"quot", '"'},
}};

// The reference that begins after the "&" at text[pos]: its character and its length; nothing when
// the "&" stands for itself.
std::optional<std::pair<char32_t, std::size_t>> ReadReference(std::u32string_view text, std::size_t pos) {
  const std::u32string_view rest = text.substr(pos);
  if (rest.starts_with(U'#')) {
    const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    std::size_t i = hex ? 2 : 1;
    const std::size_t first = i;
    char32_t value = 0;
    for (; i < rest.size() && (hex ? IsHexDigit(rest[i]) : IsAsciiDigit(rest[i])); ++i) {
      const char32_t digit = IsAsciiDigit(rest[i]) ? rest[i] - '0' : Lowered(rest[i]) - 'a' + 10;
      // Once past 0x10FFFF the value stops growing, so it cannot wrap round. "#4294967354" stays
      // at 4294967 and becomes kOtherCharacter; wrapped to 32 bits it would be 58, a ":".
      value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
    }
    if (i == first) return std::nullopt;
    // The ";" is optional but counts in the length: "#58" gives ":" with length 3, "#58;" gives
    // ":" with length 4.
    if (i < rest.size() && rest[i] == ';') ++i;
    // Nothing of C1, NUL, a surrogate or beyond Unicode reads as ASCII.
    if (value == 0 || value >= 0x80) value = kOtherCharacter;
    return std::pair{value, i};
  }
  // The first match wins, so the names with ";" must stand before the legacy ones: "amp;" is then
  // taken whole, with no ";" left over in the value.
  for (const auto& [name, character] : kAsciiNamedReferences) {
    if (!rest.starts_with(name)) continue;
    const bool legacy = !name.ends_with(U';');
    const char32_t next = rest.size() > name.size() ? rest[name.size()] : 0;
    // In "&lt=1" or "&ltx" the "&" stays literal. At the end of the text next is 0, and the legacy
    // name is accepted.
    if (legacy && (IsAsciiAlphanumeric(next) || next == '=')) return std::nullopt;
    return std::pair{character, name.size()};
  }
  return std::nullopt;
}

// ---- The tokenizer ----

bool IsWhitespace(char32_t c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }

// Good for one Run, which moves the reading out. It holds only a view, so the text must outlive
// it.
class Tokenizer {
 public:
  explicit Tokenizer(std::u32string_view text) : text_(text) {}

  BrowserReading Run() {
    while (pos_ < text_.size()) {
      // When TagOpen finds no markup it leaves the character after "<" unread, so in "<<b>" the
      // second "<" still opens a tag.
      if (text_[pos_++] == '<') TagOpen();
    }
    return std::move(reading_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char32_t Next() { return text_[pos_++]; }

  void EndInsideMarkup() {
    reading_.endsInsideMarkup = true;
    pos_ = text_.size();
  }

  void TagOpen() {
    if (AtEnd()) return;
    const char32_t c = text_[pos_];
    if (c == '!' || c == '?') return Comment();
    if (c == '/') {
      ++pos_;
      if (AtEnd()) return;
      if (IsAsciiAlpha(text_[pos_])) return Tag(BrowserToken::Kind::EndTag);
      if (text_[pos_] == '>') {
        ++pos_;  // "</>" is dropped
        return;
      }
      return Comment();
    }
    if (IsAsciiAlpha(c)) Tag(BrowserToken::Kind::StartTag);
  }

  // Markup declarations and bogus comments alike: whatever they hold, up to a ">" (or "-->").
  void Comment() {
    // Recorded before its end is looked for, so an unterminated comment is still among the tokens;
    // an unterminated tag is not.
    reading_.tokens.push_back({BrowserToken::Kind::Comment, {}, {}});
    const std::size_t end = text_.find(U'>', pos_);
    if (end == std::u32string_view::npos) return EndInsideMarkup();
    pos_ = end + 1;
  }

  static char32_t InName(char32_t c) { return c == 0 ? kOtherCharacter : Lowered(c); }
  static char32_t InValue(char32_t c) { return c == 0 ? kOtherCharacter : c; }

  void Tag(BrowserToken::Kind kind) {
    BrowserToken token{kind, {}, {}};
    while (!AtEnd() && !IsWhitespace(text_[pos_]) && text_[pos_] != '/' && text_[pos_] != '>') {
      token.name += InName(Next());
    }
    while (!AtEnd()) {
      const char32_t c = Next();
      // A "/" only separates here: "<a/href=x>" has the attribute href, and "<br/>" is a plain
      // start tag.
      if (IsWhitespace(c) || c == '/') continue;
      if (c == '>') {
        reading_.tokens.push_back(std::move(token));
        return;
      }
      // Steps back so that Attribute reads the first character itself. Attribute consumes at least
      // that one, so the loop always advances.
      --pos_;
      token.attributes.push_back(Attribute());
    }
    EndInsideMarkup();
  }

  // The attribute that begins at pos_; the position after it is left at its end.
  BrowserAttribute Attribute() {
    BrowserAttribute attribute;
    attribute.name += InName(Next());  // may be "="
    while (!AtEnd() && !IsWhitespace(text_[pos_]) && text_[pos_] != '/' && text_[pos_] != '>' && text_[pos_] != '=') {
      attribute.name += InName(Next());
    }
    while (!AtEnd() && IsWhitespace(text_[pos_])) ++pos_;
    // Without "=" the value stays empty, and pos_ already stands on whatever follows the blanks,
    // for Tag to go on with.
    if (AtEnd() || text_[pos_] != '=') return attribute;
    ++pos_;
    while (!AtEnd() && IsWhitespace(text_[pos_])) ++pos_;
    if (AtEnd()) return attribute;
    const char32_t quote = text_[pos_] == '"' || text_[pos_] == '\'' ? text_[pos_] : 0;
    if (quote != 0) ++pos_;
    while (!AtEnd()) {
      const char32_t c = text_[pos_];
      if (quote != 0 && c == quote) {
        ++pos_;
        return attribute;
      }
      // An unquoted value ends at a blank or ">", which is left for Tag, but not at "/": "<a
      // href=/x/>" has the value "/x/". Within quotes, ">" is part of the value.
      if (quote == 0 && (IsWhitespace(c) || c == '>')) return attribute;
      ++pos_;
      if (c == '&') {
        if (const auto reference = ReadReference(text_, pos_)) {
          // The character goes straight into the value and is not examined again, so "&quot;" does
          // not close a quoted value and "&amp;#58;" gives the text "&#58;".
          attribute.value += reference->first;
          pos_ += reference->second;
          continue;
        }
      }
      attribute.value += InValue(c);
    }
    // The text ran out inside the value; Tag then finds the end too and sets endsInsideMarkup.
    return attribute;
  }

  std::u32string_view text_;
  std::size_t pos_ = 0;
  BrowserReading reading_;
};

bool IsSchemeCharacter(char32_t c) { return IsAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.'; }

}  // namespace

BrowserReading ReadAsBrowsersDo(std::string_view shiftJisText) {
  // Kept in a local because the tokenizer only views it; the returned reading owns its strings.
  const std::u32string characters = Decoded(shiftJisText);
  return Tokenizer(characters).Run();
}

std::u32string SchemeOf(std::u32string_view address) {
  // Leading and trailing C0 controls and blanks go, and tabs and line breaks anywhere.
  std::u32string url;
  for (const char32_t c : address) {
    // Removed before the scheme is looked for, so "java", a tab and "script:" together give
    // "javascript".
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  std::size_t begin = 0;
  while (begin < url.size() && url[begin] <= ' ') ++begin;
  if (begin == url.size() || !IsAsciiAlpha(url[begin])) return {};
  std::size_t end = begin;
  while (end < url.size() && IsSchemeCharacter(url[end])) ++end;
  // The scheme must run unbroken up to the ":". "a/b:c" stops at "/" and counts as relative.
  if (end >= url.size() || url[end] != ':') return {};
  std::u32string scheme;
  for (std::size_t i = begin; i < end; ++i) scheme += Lowered(url[i]);
  return scheme;
}

// For ASCII only: each char is converted by value, not decoded, and where char is signed a byte
// from 0x80 up would become a huge number.
std::u32string Widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace cubbet::fuzz
