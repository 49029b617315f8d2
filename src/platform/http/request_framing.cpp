#include "platform/http/request_framing.h"

#include <algorithm>
#include <cstddef>

#include "platform/ascii_case.h"
#include "platform/http/field_blanks.h"

namespace cubbet {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view name) { return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenCharacter); }

// A bare CR among them: a reader that ends the line there sees another field.
bool HoldsControlByte(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// The values of every line of the field name, in order.
std::vector<std::string_view> ValuesOf(const Fields& fields, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [fieldName, value] : fields) {
    if (EqualsNoCase(fieldName, name)) values.emplace_back(value);
  }
  return values;
}

// The codings of the lines, in order, as one list.
std::vector<std::string_view> CodingsOf(const std::vector<std::string_view>& lines) {
  std::vector<std::string_view> codings;
  for (std::string_view rest : lines) {
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      codings.push_back(TrimmedBlanks(rest.substr(0, comma)));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return codings;
}

bool IsChunked(std::string_view coding) { return EqualsNoCase(coding, "chunked"); }

// The web server reads a body as chunked only when Transfer-Encoding is one line of the one word
// "chunked". Chunked once and last after other codings ends the body plainly, but the server knows
// no other coding.
Framing JudgeTransferCoding(const std::vector<std::string_view>& lines) {
  if (lines.size() == 1 && IsChunked(lines.front())) return Framing::Sound;
  const std::vector<std::string_view> codings = CodingsOf(lines);
  const bool chunkedOnceAfterOthers =
      codings.size() > 1 && IsChunked(codings.back()) && std::count_if(codings.begin(), codings.end(), IsChunked) == 1;
  return chunkedOnceAfterOthers ? Framing::UnknownCoding : Framing::Ambiguous;
}

}  // namespace

Framing JudgeFraming(std::string_view httpVersion, const Fields& headers) {
  const bool malformedLine = std::any_of(headers.begin(), headers.end(), [](const auto& field) {
    return !IsToken(field.first) || HoldsControlByte(field.second);
  });
  const std::size_t lengths = ValuesOf(headers, "Content-Length").size();
  if (malformedLine || lengths > 1) return Framing::Ambiguous;
  const std::size_t hosts = ValuesOf(headers, "Host").size();
  const bool http10 = httpVersion == "HTTP/1.0";
  if (hosts > 1 || (hosts == 0 && !http10)) return Framing::Ambiguous;
  const std::vector<std::string_view> codingLines = ValuesOf(headers, "Transfer-Encoding");
  if (codingLines.empty()) return Framing::Sound;
  if (http10 || lengths > 0) return Framing::Ambiguous;
  return JudgeTransferCoding(codingLines);
}

}  // namespace cubbet
