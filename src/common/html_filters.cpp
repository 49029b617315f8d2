#include "common/html_filters.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/html_allow_list.h"
#include "platform/ascii_case.h"
#include "platform/cp932_characters.h"

namespace cubbet {
namespace {

// ---- CP932 characters ----

// The position of the first single-byte character c, or npos.
std::size_t FindCharacter(std::string_view text, char c) {
  for (std::size_t pos = 0; pos < text.size(); pos += Cp932CharLength(text, pos)) {
    if (text[pos] == c) return pos;
  }
  return std::string_view::npos;
}

// The position after the characters from pos up to the first single-byte character for which isStop
// holds, or the end of the text.
template <typename Stop>
std::size_t RunEnd(std::string_view text, std::size_t pos, Stop isStop) {
  while (pos < text.size() && !isStop(text[pos])) pos += Cp932CharLength(text, pos);
  return pos;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsAsciiDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f'); }

bool IsListed(std::string_view name, const auto& list) {
  return std::any_of(list.begin(), list.end(), [name](std::string_view entry) { return EqualsNoCase(name, entry); });
}

// ---- Escaping ----

std::string_view ReferenceFor(char c) {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\'':
      return "&#39;";
    case ' ':
      return "&nbsp;";
    default:
      return {};
  }
}

// ---- Active content forbidden, first pass: the replacements of the active-content tags ----

constexpr std::array<std::string_view, 8> kActiveContentTags = {"<SCRIPT", "</SCRIPT", "<OBJECT", "</OBJECT",
                                                                "<EMBED",  "</EMBED",  "<APPLET", "</APPLET"};

// Every occurrence of tag (any case) becomes "&lt;" and the rest of tag in capitals.
std::string ForbidTag(std::string_view text, std::string_view tag) {
  const std::string replacement = "&lt;" + std::string(tag.substr(1));
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (StartsWithNoCase(text.substr(pos), tag)) {
      result += replacement;
      pos += tag.size();
    } else {
      const std::size_t length = Cp932CharLength(text, pos);
      result += text.substr(pos, length);
      pos += length;
    }
  }
  return result;
}

// ---- Active content forbidden, second pass: only harmless formatting tags ----

// The blanks that separate the parts of a tag.
bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsHtmlBlank(text[pos])) ++pos;
  return pos;
}

struct TagAttribute {
  std::string_view name;
  std::string_view value;  // as written, without its quotes
};

struct ParsedTag {
  bool closing = false;
  std::string_view name;
  std::vector<TagAttribute> attributes;
  std::size_t end = 0;  // the position after its ">"
};

// Reads the tag that begins with the "<" at start the way a browser does: attribute values double-
// or single-quoted or bare, "/" as a separator. Nothing when no tag name follows the "<" or the tag
// has no ">".
std::optional<ParsedTag> ParseTag(std::string_view text, std::size_t start) {
  ParsedTag tag;
  std::size_t pos = start + 1;
  if (pos < text.size() && text[pos] == '/') {
    tag.closing = true;
    ++pos;
  }
  if (pos >= text.size() || !IsAsciiLetter(text[pos])) return std::nullopt;
  const std::size_t nameEnd = RunEnd(text, pos, [](char c) { return IsHtmlBlank(c) || c == '/' || c == '>'; });
  tag.name = text.substr(pos, nameEnd - pos);
  pos = nameEnd;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '>') {
      tag.end = pos + 1;
      return tag;
    }
    if (IsHtmlBlank(c) || c == '/') {
      ++pos;
      continue;
    }
    // An attribute name may begin with "=" and runs to a blank, "/", ">" or "=".
    const std::size_t attributeNameEnd = RunEnd(text, pos + Cp932CharLength(text, pos), [](char ch) {
      return IsHtmlBlank(ch) || ch == '/' || ch == '>' || ch == '=';
    });
    TagAttribute attribute{text.substr(pos, attributeNameEnd - pos), {}};
    pos = SkipBlanks(text, attributeNameEnd);
    if (pos < text.size() && text[pos] == '=') {
      pos = SkipBlanks(text, pos + 1);
      if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos];
        const std::size_t close = RunEnd(text, pos + 1, [quote](char ch) { return ch == quote; });
        if (close >= text.size()) return std::nullopt;
        attribute.value = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      } else {
        const std::size_t valueEnd = RunEnd(text, pos, [](char ch) { return IsHtmlBlank(ch) || ch == '>'; });
        attribute.value = text.substr(pos, valueEnd - pos);
        pos = valueEnd;
      }
    }
    tag.attributes.push_back(attribute);
  }
  return std::nullopt;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kBeyondUnicode = 0x110000;
// Stands for any character outside ASCII in the checked form of a value.
constexpr char kNonAscii = '\x80';

struct CharacterReference {
  char32_t codePoint;
  std::size_t end;
};

// The character reference that begins with the "&" at pos: numeric (decimal or hexadecimal, the ";"
// optional, as browsers read them) or one of the five named ones of the markup characters. Nothing
// for any other "&", which then stands for itself.
std::optional<CharacterReference> ReadCharacterReference(std::string_view text, std::size_t pos) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 5> kNamed = {
      {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}}};
  const std::string_view rest = text.substr(pos + 1);
  if (rest.starts_with('#')) {
    const bool hex = rest.size() > 1 && AsciiLower(rest[1]) == 'x';
    std::size_t i = hex ? 2 : 1;
    const std::size_t firstDigit = i;
    char32_t value = 0;
    for (; i < rest.size() && (hex ? IsHexDigit(rest[i]) : IsAsciiDigit(rest[i])); ++i) {
      const char32_t digit = IsAsciiDigit(rest[i]) ? char32_t(rest[i] - '0') : char32_t(AsciiLower(rest[i]) - 'a' + 10);
      value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, kBeyondUnicode);
    }
    if (i == firstDigit) return std::nullopt;
    if (i < rest.size() && rest[i] == ';') ++i;
    return CharacterReference{value, pos + 1 + i};
  }
  for (const auto& [name, codePoint] : kNamed) {
    if (rest.starts_with(name)) return CharacterReference{codePoint, pos + 1 + name.size()};
  }
  return std::nullopt;
}

std::string NumericReference(char32_t codePoint) {
  return "&#" + std::to_string(static_cast<std::uint32_t>(codePoint)) + ";";
}

// An attribute value with its references resolved, in two forms: markup that a browser reads back
// as exactly this value, and the value as checked, ASCII characters as themselves and every other
// character as kNonAscii.
struct ResolvedValue {
  std::string markup;
  std::string checked;

  void AddAscii(char c) {
    const std::string_view reference = ReferenceFor(c);
    if (c == '\0') {
      AddReplacementCharacter();  // what browsers read for a NUL, so no scheme holds it
      return;
    }
    if (!reference.empty() && c != ' ') {  // a blank stays a blank (a font name)
      markup += reference;
    } else {
      markup += c;
    }
    checked += c;
  }

  void AddCodePoint(char32_t codePoint) {
    if (codePoint < 0x80) {
      AddAscii(static_cast<char>(codePoint));
      return;
    }
    const bool valid = codePoint < kBeyondUnicode && (codePoint < 0xD800 || codePoint > 0xDFFF);
    markup += NumericReference(valid ? codePoint : kReplacementCharacter);
    checked += kNonAscii;
  }

  // A lead byte without its trail byte reads as U+FFFD; written as it stands, it would take the next
  // character written, a letter that a reference resolves to, for its trail byte.
  void AddRaw(std::string_view character) {
    if (character.size() == 1 && IsCp932LeadByte(character.front())) {
      AddReplacementCharacter();
      return;
    }
    markup += character;
    checked += kNonAscii;
  }

  void AddReplacementCharacter() {
    markup += NumericReference(kReplacementCharacter);
    checked += kNonAscii;
  }
};

ResolvedValue ResolveValue(std::string_view value) {
  ResolvedValue resolved;
  for (std::size_t pos = 0; pos < value.size();) {
    if (value[pos] == '&') {
      if (const auto reference = ReadCharacterReference(value, pos)) {
        resolved.AddCodePoint(reference->codePoint);
        pos = reference->end;
        continue;
      }
    }
    const std::size_t length = Cp932CharLength(value, pos);
    if (length == 1 && static_cast<unsigned char>(value[pos]) < 0x80) {
      resolved.AddAscii(value[pos]);
    } else {
      resolved.AddRaw(value.substr(pos, length));
    }
    pos += length;
  }
  return resolved;
}

// True for an http, https or mailto address and for a relative address, whose part before the first
// "/", "?" or "#" holds no ":". Blanks and control characters are left out first, wherever they
// stand, as browsers skip them in a scheme: " http://..." is a web address, and "java\tscript:" is
// refused like "javascript:".
bool IsHarmlessAddress(std::string_view checked) {
  std::string compact;
  for (const char c : checked) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b != 0x7F) compact += c;
  }
  const std::size_t end = compact.find_first_of(":/?#");
  if (end == std::string::npos || compact[end] != ':') return true;
  return IsListed(std::string_view(compact).substr(0, end), kHarmlessSchemes);
}

// The tag with its name as written and its harmless attributes, the first of each name, as
// name="value".
std::string RewriteFormattingTag(const ParsedTag& tag) {
  std::string result = tag.closing ? "</" : "<";
  result += tag.name;
  if (!tag.closing) {
    std::vector<std::string> seen;
    for (const TagAttribute& attribute : tag.attributes) {
      std::string name = AsciiLowered(attribute.name);
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      const bool link = IsListed(name, kLinkAttributes);
      if (!link && !IsListed(name, kPlainAttributes)) continue;
      const ResolvedValue value = ResolveValue(attribute.value);
      if (link && !IsHarmlessAddress(value.checked)) continue;
      result += ' ';
      result += attribute.name;
      result += "=\"";
      result += value.markup;
      result += '"';
    }
  }
  result += '>';
  return result;
}

std::string KeepFormattingTags(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] != '<') {
      const std::size_t length = Cp932CharLength(text, pos);
      result += text.substr(pos, length);
      pos += length;
      continue;
    }
    if (pos + 1 < text.size() && IsHtmlBlank(text[pos + 1])) {
      result += '<';  // never a tag
      ++pos;
      continue;
    }
    const std::optional<ParsedTag> tag = ParseTag(text, pos);
    if (tag && IsListed(tag->name, kFormattingTags)) {
      result += RewriteFormattingTag(*tag);
      pos = tag->end;
    } else {
      result += "&lt;";
      ++pos;
    }
  }
  return result;
}

std::string ForbidActiveContent(std::string_view text) {
  std::string result(text);
  for (const std::string_view tag : kActiveContentTags) result = ForbidTag(result, tag);
  return KeepFormattingTags(result);
}

// Removes prefix (any case) from the start of text; true when it was there.
bool RemovePrefixNoCase(std::string& text, std::string_view prefix) {
  if (!StartsWithNoCase(text, prefix)) return false;
  text.erase(0, prefix.size());
  return true;
}

}  // namespace

std::string EscapeHtml(std::string_view text, HtmlPlace place) {
  std::string result;
  result.reserve(text.size());
  AppendEscapedHtml(result, text, place);
  return result;
}

void AppendEscapedHtml(std::string& out, std::string_view text, HtmlPlace place) {
  // The bytes that stand as they are go out in runs, between the references.
  std::size_t runStart = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Cp932CharLength(text, pos);
    const bool keptBlank = place == HtmlPlace::AttributeValue && text[pos] == ' ';
    const std::string_view reference = length == 1 && !keptBlank ? ReferenceFor(text[pos]) : std::string_view();
    pos += length;
    if (reference.empty()) continue;
    out.append(text.substr(runStart, pos - length - runStart));
    out.append(reference);
    runStart = pos;
  }
  out.append(text.substr(runStart));
}

std::string FilterHtmlTags(std::string_view text, std::uint8_t htmlTag) {
  switch (htmlTag) {
    case kAllTagsAllowed:
      return std::string(text);
    case kActiveContentForbidden:
      return ForbidActiveContent(text);
    default:
      return EscapeHtml(text);
  }
}

bool NormalizeHttpLink(std::string& text) {
  if (RemovePrefixNoCase(text, "http://") && text.empty()) return false;
  const std::size_t dot = FindCharacter(text, '.');
  if (dot == std::string::npos) return false;
  const std::size_t slash = FindCharacter(text, '/');
  return slash == std::string::npos || slash > dot;
}

bool NormalizeMailLink(std::string& text) {
  if (RemovePrefixNoCase(text, "mailto:") && text.empty()) return false;
  const std::size_t at = FindCharacter(text, '@');
  // Positions from 0 here: the "@" must not be the first byte and must have six bytes after it.
  return at != std::string::npos && at >= 1 && text.size() >= at + 1 + 6;
}

}  // namespace cubbet
