#include "pages/attachment_header.h"

#include <stdexcept>
#include <string>

#include "common/url_encoding.h"
#include "platform/cp932.h"
#include "platform/cp932_characters.h"

namespace cubbet {
namespace {

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

bool HasUnicodeForm(std::string_view character) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) return !IsControlByte(character[0]);
  try {
    Cp932ToUtf8(character);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Every lead byte left in the mended name has its trail byte, so a parser that reads the quoted
// form as CP932 never takes the closing quote, or the backslash of an escape, into a character.
std::string MendedName(std::string_view name) {
  std::string mended;
  for (std::size_t at = 0; at < name.size();) {
    const std::string_view character = name.substr(at, Cp932CharLength(name, at));
    mended += HasUnicodeForm(character) ? character : "_";
    at += character.size();
  }
  return mended;
}

// A header parser unquotes bytes, not characters: the trail byte 0x5C of a double-byte character
// is escaped like any backslash, or it would take the next byte, or the closing quote, with it.
std::string QuotedBytes(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

void SetAttachmentHeader(Response& response, std::string_view fileName, Disposition disposition) {
  const std::string name = MendedName(fileName);
  response.CustomHeaders.clear();
  const std::string type = disposition == Disposition::Inline ? "inline" : "attachment";
  response.SetCustomHeader("Content-Disposition", type + "; filename=" + QuotedBytes(name) + "; filename*=UTF-8''" +
                                                      AttrCharEncode(Cp932ToUtf8(name)));
}

}  // namespace cubbet
