#include "pages/multipart_reader.h"

#include <algorithm>
#include <string>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kClosingEnd = "--\r\n";
// CR LF, then the two hyphens of a delimiter and the 27 with which the old boundaries began.
constexpr std::string_view kOldDelimiter = "\r\n-----------------------------";
constexpr std::size_t kMostHexDigits = 16;
// The longest closing delimiter of the old shape, with its CR LF before it.
constexpr std::size_t kOldDelimiterLine = kOldDelimiter.size() + kMostHexDigits + kClosingEnd.size();

constexpr std::size_t kNone = std::string_view::npos;

// Where the bytes after the first kFormDataKey + tail begin; kNone when the body holds none.
std::size_t AfterPartKey(std::string_view body, std::string_view tail, const ReleasePart& release) {
  std::string key(kFormDataKey);
  key += tail;
  const std::size_t at = FindInWindows(body, key, 0, release);
  return at == kNone ? kNone : at + key.size();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 1 to 16 hexadecimal digits that, read as a 64-bit two's-complement number, are not negative.
bool IsOldBoundaryNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > kMostHexDigits || !std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
    return false;
  }
  return digits.size() < kMostHexDigits || (digits[0] >= '0' && digits[0] <= '7');
}

// The last delimiter marker decides, and one that ends the data with its digits lies in the data's
// last kOldDelimiterLine bytes: an earlier one leaves too many digits. So only those bytes are read.
std::string_view TrimOldClosingDelimiter(std::string_view data) {
  if (!data.ends_with(kClosingEnd)) return data;
  const std::size_t lineBegin = data.size() - std::min(data.size(), kOldDelimiterLine);
  const std::size_t marker = data.substr(lineBegin).rfind(kOldDelimiter);
  if (marker == kNone) return data;
  const std::size_t digitsBegin = lineBegin + marker + kOldDelimiter.size();
  if (digitsBegin > data.size() - kClosingEnd.size()) return data;
  const std::string_view digits = data.substr(digitsBegin, data.size() - kClosingEnd.size() - digitsBegin);
  return IsOldBoundaryNumber(digits) ? data.substr(0, lineBegin + marker) : data;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimLeadingBlanks(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view ReadMultipartField(std::string_view body, std::string_view tail, const ReleasePart& release) {
  const std::size_t valueBegin = AfterPartKey(body, tail, release);
  if (valueBegin == kNone) return {};
  const std::size_t lineEnd = FindInWindows(body, kLineEnd, valueBegin, release);
  if (lineEnd == kNone) return {};
  return body.substr(valueBegin, lineEnd - valueBegin);
}

std::string_view FindFilePart(std::string_view body, const ReleasePart& release) {
  const std::size_t afterKey = AfterPartKey(body, kFileTail, release);
  if (afterKey == kNone) return {};
  const std::size_t blockEnd = FindInWindows(body, kEmptyLine, afterKey, release);
  if (blockEnd == kNone) return {};
  return body.substr(blockEnd + kEmptyLine.size());
}

// The parameters after the media type are name=value pairs split by ";"; a quoted value may hold
// a ";" of its own.
std::string_view DeclaredBoundary(std::string_view contentType) {
  const std::size_t typeEnd = contentType.find(';');
  std::string_view rest = typeEnd == kNone ? std::string_view() : contentType.substr(typeEnd + 1);
  while (!rest.empty()) {
    const std::size_t nameEnd = rest.find_first_of("=;");
    if (nameEnd == kNone) return {};
    const std::string_view name = TrimBlanks(rest.substr(0, nameEnd));
    rest.remove_prefix(nameEnd);
    std::string_view value;
    if (rest.front() == '=') {
      rest = TrimLeadingBlanks(rest.substr(1));
      if (rest.starts_with('"')) {
        const std::size_t quote = rest.find('"', 1);
        if (quote == kNone) return {};
        value = rest.substr(1, quote - 1);
        rest.remove_prefix(quote + 1);
      } else {
        const std::size_t valueEnd = std::min(rest.find(';'), rest.size());
        value = TrimBlanks(rest.substr(0, valueEnd));
        rest.remove_prefix(valueEnd);
      }
    }
    if (EqualsNoCase(name, "boundary")) return value;
    const std::size_t next = rest.find(';');
    if (next == kNone) return {};
    rest.remove_prefix(next + 1);
  }
  return {};
}

std::string_view TrimClosingBoundary(std::string_view data, std::string_view declaredBoundary,
                                     const ReleasePart& release) {
  if (declaredBoundary.empty()) return TrimOldClosingDelimiter(data);
  std::string delimiter(kLineEnd);
  delimiter += "--";
  delimiter += declaredBoundary;
  const std::size_t end = FindInWindows(data, delimiter, 0, release);
  return end == kNone ? data : data.substr(0, end);
}

}  // namespace cubbet
