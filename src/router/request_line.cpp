#include "router/request_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "log/system_log.h"
#include "platform/ascii_case.h"
#include "platform/http/form_fields.h"

namespace cubbet {
namespace {

// A logged value longer than this is cut, so that one request cannot grow the month's log by more
// than a few KiB.
constexpr std::size_t kMaxLoggedBytes = 1024;

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// One value of a request line (the path, the query, the body, the address) as it is logged: control
// bytes as %XX, so that an entry stays one entry, and cut after kMaxLoggedBytes, followed by the
// length it would have had. It takes the value piece by piece, so a large body is never copied.
class LoggedValue {
 public:
  void Append(std::string_view piece) {
    if (length_ > kMaxLoggedBytes) {  // already cut: only counted
      length_ += piece.size() + 2 * static_cast<std::size_t>(std::count_if(piece.begin(), piece.end(), IsControlByte));
      return;
    }
    for (const char c : piece) {
      if (IsControlByte(c)) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        Keep(std::string_view(escaped, 3));
      } else {
        Keep(std::string_view(&c, 1));
      }
    }
  }

  std::string Finish() && {
    if (length_ <= kMaxLoggedBytes) return std::move(text_);
    // A "%XX" escape, the log's own or the client's, is never cut in two.
    std::size_t cut = kMaxLoggedBytes;
    if (text_[cut - 1] == '%') {
      cut -= 1;
    } else if (text_[cut - 2] == '%') {
      cut -= 2;
    }
    text_.resize(cut);
    return text_ + "...(" + std::to_string(length_) + " bytes)";
  }

 private:
  void Keep(std::string_view unit) {
    length_ += unit.size();
    if (text_.size() < kMaxLoggedBytes) text_ += unit;
  }

  std::string text_;        // at most kMaxLoggedBytes and the rest of one escape
  std::size_t length_ = 0;  // of the whole value as it would be logged
};

constexpr std::array<std::string_view, 5> kPasswordFields = {"CubbetPW", "OwnerPW", "PublicPW", "password",
                                                             "SysPassword"};
constexpr std::size_t kLongestPasswordField =
    std::ranges::max(kPasswordFields, {}, [](std::string_view field) { return field.size(); }).size();

bool IsPasswordField(std::string_view encodedName) {
  // Decoding turns at most three bytes into one, so a longer name is none of them; and the "name" of
  // a large upload, which may run for megabytes before its first "=", is never copied.
  if (encodedName.size() > 3 * kLongestPasswordField) return false;
  // Field values are looked up without regard to case, so "cubbetpw" or "Cubbet%50W" would be used
  // as the password too.
  const std::string name = PercentDecode(encodedName, true);
  return std::any_of(kPasswordFields.begin(), kPasswordFields.end(),
                     [&](std::string_view field) { return EqualsNoCase(name, field); });
}

// The query or the body as it is logged: the values of the password fields are left out (their
// names and "=" stay) before anything is escaped, cut or counted.
std::string LoggedFields(std::string_view encodedFields) {
  LoggedValue logged;
  std::size_t start = 0;
  while (start <= encodedFields.size()) {
    const std::size_t end = std::min(encodedFields.find('&', start), encodedFields.size());
    const std::string_view piece = encodedFields.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    const bool isPassword = equals != std::string_view::npos && IsPasswordField(piece.substr(0, equals));
    logged.Append(isPassword ? piece.substr(0, equals + 1) : piece);
    if (end == encodedFields.size()) break;
    logged.Append("&");
    start = end + 1;
  }
  return std::move(logged).Finish();
}

std::string Address(const Request& request) { return LoggedText(request.RemoteAddr); }
std::string Path(const Request& request) { return LoggedText(request.PathInfo); }

}  // namespace

std::string LoggedText(std::string_view text) {
  LoggedValue logged;
  logged.Append(text);
  return std::move(logged).Finish();
}

std::string StandardRequestLine(const Request& request, const std::string& host) {
  // The prefix depends on whether a query is present, not on the method.
  std::string line = request.Query.empty() ? "[POST] " + Path(request) + "?" + LoggedFields(request.ContentView())
                                           : "[GET]  " + Path(request) + "?" + LoggedFields(request.Query);
  line += " ; (" + Address(request);
  if (!host.empty()) line = "\r\n" + line + " : " + host;
  return line + ")";
}

std::string EntryRequestLine(const Request& request, const std::string& host) {
  return "\r\n" + Path(request) + "?" + LoggedFields(request.Query) + " ; (" + Address(request) + " : " + host + ")";
}

std::string ShortRequestLine(const Request& request) {
  return Path(request) + "?" + LoggedFields(request.Query) + " ; (" + Address(request) + ")";
}

std::string UploadRequestLine(const Request& request) {
  return "[POST] " + Path(request) + "?" + LoggedFields(request.Query) + " ; (" + Address(request) + ")";
}

std::string ResumableRequestLine(const Request& request) {
  return "[" + LoggedText(request.Method) + "] " + Path(request) + " ; (" + Address(request) + ")";
}

std::string DefaultRequestLine(const Request& request) {
  return "[GET]  " + Path(request) + "[Default]?" + LoggedFields(request.Query) + " ; (" + Address(request) + ")";
}

void LogRequest(SystemLog& log, const Request& request, const std::string& host) {
  log.Write(StandardRequestLine(request, host));
}

}  // namespace cubbet
