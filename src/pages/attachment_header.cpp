#include "pages/attachment_header.h"

#include <stdexcept>
#include <string>

#include "common/url_encoding.h"
#include "platform/cp932.h"

namespace cubbet {
namespace {

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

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

std::string ExtendedName(std::string_view name) {
  try {
    return "; filename*=UTF-8''" + AttrCharEncode(Cp932ToUtf8(name));
  } catch (const std::runtime_error&) {
    return {};
  }
}

}  // namespace

void SetAttachmentHeader(Response& response, std::string_view fileName, Disposition disposition) {
  std::string name(fileName);
  for (char& c : name) {
    if (IsControlByte(c)) c = '_';
  }
  response.CustomHeaders.clear();
  const std::string type = disposition == Disposition::Inline ? "inline" : "attachment";
  response.SetCustomHeader("Content-Disposition", type + "; filename=" + QuotedBytes(name) + ExtendedName(name));
}

}  // namespace cubbet
