/*
 * Builds the text lines that describe a request in the system log. The line builders take path and
 * address through EscapeControlBytes, and query or body through Logged, which first drops password
 * values and then escapes control bytes. The functions only return text, except LogRequest, which
 * hands the standard line to WriteSystemLog.
 */
#include "front/request_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "front/system_log.h"
#include "platform/ascii_case.h"
#include "platform/http/form_fields.h"

namespace cubbet {
namespace {

bool IsPasswordField(std::string_view encodedName) {
  static constexpr std::array<std::string_view, 5> kPasswordFields = {"CubbetPW", "OwnerPW", "PublicPW",
                                                                      "password", "SysPassword"};
  // Field values are looked up without regard to case, so "cubbetpw" or "Cubbet%50W" would be used
  // as the password too.
  const std::string name = PercentDecode(encodedName, true);
  return std::any_of(kPasswordFields.begin(), kPasswordFields.end(),
                     [&](std::string_view field) { return EqualsNoCase(name, field); });
}

// The query or body as it goes into a line.
std::string Logged(std::string_view encodedFields) {
  return EscapeControlBytes(WithoutPasswords(encodedFields));
}

std::string Address(const Request& request) { return EscapeControlBytes(request.RemoteAddr); }
std::string Path(const Request& request) { return EscapeControlBytes(request.PathInfo); }

}  // namespace

// Splits at "&" and copies the pieces still encoded, so "CubbetPW=abc&x=1" becomes
// "CubbetPW=&x=1". Only the name is decoded, and just for the comparison.
std::string WithoutPasswords(std::string_view encodedFields) {
  std::string result;
  result.reserve(encodedFields.size());
  std::size_t start = 0;
  // start may equal the size: after a trailing "&" one last empty piece is handled, and the break
  // below ends the loop.
  while (start <= encodedFields.size()) {
    // Without a further "&", find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(encodedFields.find('&', start), encodedFields.size());
    const std::string_view piece = encodedFields.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos && IsPasswordField(piece.substr(0, equals))) {
      result += piece.substr(0, equals + 1);
    } else {
      result += piece;
    }
    if (end == encodedFields.size()) break;
    result += '&';
    start = end + 1;
  }
  return result;
}

std::string EscapeControlBytes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test below as
    // control bytes; unsigned, double-byte text stays as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for "%", two hex digits and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      result += escaped;
    } else {
      result += c;
    }
  }
  return result;
}

std::string StandardRequestLine(const Request& request, const std::string& host) {
  // The prefix depends on whether a query is present, not on the method.
  std::string line = request.Query.empty() ? "[POST] " + Path(request) + "?" + Logged(request.Content)
                                           : "[GET]  " + Path(request) + "?" + Logged(request.Query);
  line += " ; (" + Address(request);
  // The leading "\r\n" makes WriteSystemLog put an empty line before the entry. The closing
  // bracket comes last so that the host falls inside it.
  if (!host.empty()) line = "\r\n" + line + " : " + host;
  return line + ")";
}

// Unlike the standard line, this one has the " : " and the leading line break even when host is
// empty.
std::string EntryRequestLine(const Request& request, const std::string& host) {
  return "\r\n" + Path(request) + "?" + Logged(request.Query) + " ; (" + Address(request) + " : " + host + ")";
}

std::string ShortRequestLine(const Request& request) {
  return Path(request) + "?" + Logged(request.Query) + " ; (" + Address(request) + ")";
}

// Logs the query only; the body of the request does not enter the line.
std::string UploadRequestLine(const Request& request) {
  return "[POST] " + Path(request) + "?" + Logged(request.Query) + " ; (" + Address(request) + ")";
}

std::string DefaultRequestLine(const Request& request) {
  return "[GET]  " + Path(request) + "[Default]?" + Logged(request.Query) + " ; (" + Address(request) + ")";
}

void LogRequest(CubbetSystem& system, const Request& request, const std::string& host) {
  WriteSystemLog(system, StandardRequestLine(request, host));
}

}  // namespace cubbet
