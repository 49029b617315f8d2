// The reader of the upload form's multipart body. An input is the request's Content-Type value, a
// line feed, then the body. The reader searches a body a window at a time: its answers are those of
// one plain search over the whole body, wherever the borders of the windows fall, and it gives back
// only windows of the body, each once, never the one of the match that decided an answer. A body
// written anew from what was read, as a browser sends the form, reads back the same.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pages/multipart_reader.h"
#include "platform/read_in_windows.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The text fields in the order in which the form sends them, then the file part's header line.
constexpr std::array<std::string_view, 6> kTails = {"\"Session\"\r\n\r\n", "\"CubbetNo\"\r\n\r\n", "\"Title\"\r\n\r\n",
                                                    "\"Name\"\r\n\r\n",    "\"EMail\"\r\n\r\n",    kFileTail};

// ---- The answers of one plain search ----

// An answer and where the last match that decided it begins in the body; nullptr when none did.
struct Answer {
  std::string_view view;
  const char* match = nullptr;
};

Answer FieldByOneSearch(std::string_view body, std::string_view tail) {
  const std::string key = std::string(kFormDataKey) + std::string(tail);
  const std::size_t at = body.find(key);
  if (at == kNone) return {};
  const std::size_t begin = at + key.size();
  const std::size_t end = body.find("\r\n", begin);
  return end == kNone ? Answer{} : Answer{body.substr(begin, end - begin), body.data() + end};
}

Answer FilePartByOneSearch(std::string_view body) {
  const std::string key = std::string(kFormDataKey) + std::string(kFileTail);
  const std::size_t at = body.find(key);
  if (at == kNone) return {};
  const std::size_t blockEnd = body.find("\r\n\r\n", at + key.size());
  return blockEnd == kNone ? Answer{} : Answer{body.substr(blockEnd + 4), body.data() + blockEnd};
}

// The closing delimiter of the old browsers: CR LF, 29 hyphens, up to 16 hexadecimal digits of a
// 64-bit number that is not negative, "--" and CR LF, cut where the last such marker stands.
Answer OldDelimiterCutByOneSearch(std::string_view data) {
  constexpr std::string_view kMarker = "\r\n-----------------------------";
  constexpr std::string_view kEnd = "--\r\n";
  if (!data.ends_with(kEnd)) return {data};
  const std::size_t marker = data.rfind(kMarker);
  if (marker == kNone || marker + kMarker.size() > data.size() - kEnd.size()) return {data};
  const std::string_view digits =
      data.substr(marker + kMarker.size(), data.size() - kEnd.size() - marker - kMarker.size());
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  const bool number = !digits.empty() && digits.size() <= 16 && error == std::errc() &&
                      end == digits.data() + digits.size() && digits.front() != '-' && digits.front() != '+';
  if (!number || value > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) return {data};
  return {data.substr(0, marker), data.data() + marker};
}

Answer DataByOneSearch(std::string_view data, std::string_view boundary) {
  if (boundary.empty()) return OldDelimiterCutByOneSearch(data);
  const std::size_t end = data.find("\r\n--" + std::string(boundary));
  return end == kNone ? Answer{data} : Answer{data.substr(0, end), data.data() + end};
}

// ---- The reader's answers, checked ----

bool Within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

bool Holds(std::string_view part, const char* byte) { return byte >= part.data() && byte < part.data() + part.size(); }

bool Overlap(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && a.data() < b.data() + b.size() && b.data() < a.data() + a.size();
}

// The same bytes of the same body: empty, or the same place and length.
bool SameView(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a.data() == b.data());
}

// Runs one reading with a release that records what it is given, and checks its answer and what it
// gave back: only parts of the body, each once, never the window of the match that decided.
template <typename Read>
std::string_view CheckedAnswer(std::string_view body, const Answer& byOneSearch, Read read) {
  std::vector<std::string_view> released;
  const ReleasePart release = [&released](std::string_view part) { released.push_back(part); };
  const std::string_view answer = read(release);
  Require(SameView(answer, byOneSearch.view), "the reader answers as one plain search over the whole body");
  for (std::size_t i = 0; i < released.size(); ++i) {
    Require(Within(released[i], body), "a part given back lies inside the body");
    Require(byOneSearch.match == nullptr || !Holds(released[i], byOneSearch.match),
            "the window of the match that decides the answer is not given back");
    for (std::size_t j = 0; j < i; ++j) Require(!Overlap(released[i], released[j]), "each part is given back once");
  }
  return answer;
}

struct Reading {
  std::array<std::string_view, kTails.size()> fields;
  std::string_view data;  // the file's data without its closing delimiter
};

// Reads the body as the upload handler does.
Reading ReadAsTheHandler(std::string_view body, std::string_view boundary) {
  Reading reading;
  for (std::size_t i = 0; i < kTails.size(); ++i) {
    reading.fields[i] = CheckedAnswer(body, FieldByOneSearch(body, kTails[i]), [&](const ReleasePart& release) {
      return ReadMultipartField(body, kTails[i], release);
    });
  }
  const std::string_view filePart = CheckedAnswer(
      body, FilePartByOneSearch(body), [&](const ReleasePart& release) { return FindFilePart(body, release); });
  reading.data = CheckedAnswer(body, DataByOneSearch(filePart, boundary), [&](const ReleasePart& release) {
    return TrimClosingBoundary(filePart, boundary, release);
  });
  return reading;
}

std::size_t Offset(std::string_view part, std::string_view body) {
  return part.empty() ? 0 : static_cast<std::size_t>(part.data() - body.data());
}

bool SameReading(const Reading& a, std::string_view aBody, const Reading& b, std::string_view bBody) {
  const auto same = [&](std::string_view x, std::string_view y) {
    return x == y && Offset(x, aBody) == Offset(y, bBody);
  };
  return std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), same) && same(a.data, b.data);
}

// The body behind so many bytes of filler that the first window ends shift bytes into it. The filler
// (NUL bytes) belongs to no key and no delimiter.
std::string_view BehindFiller(std::string_view body, std::size_t shift) {
  static std::string padded;
  padded.assign(kReadWindow - shift, '\0');
  padded += body;
  return padded;
}

// Where the first window ends inside the body: a byte of the body chosen by its contents, so that
// the fuzzer moves it by changing the body.
std::size_t WindowBorder(std::string_view body) {
  std::size_t hash = 0;
  for (const char c : body) hash = hash * 31 + static_cast<unsigned char>(c);
  return 1 + hash % std::min(body.size(), kReadWindow);
}

// The form as a browser sends it: the five text fields, then the file part with its media type.
std::string WrittenAsBrowser(const Reading& reading, std::string_view boundary) {
  std::string body;
  for (std::size_t i = 0; i + 1 < kTails.size(); ++i) {
    body.append("--").append(boundary).append("\r\n").append(kFormDataKey).append(kTails[i]);
    body.append(reading.fields[i]).append("\r\n");
  }
  body.append("--").append(boundary).append("\r\n").append(kFormDataKey).append(kFileTail);
  body.append(reading.fields.back()).append("\r\nContent-Type: application/octet-stream\r\n\r\n");
  body.append(reading.data).append("\r\n--").append(boundary).append("--\r\n");
  return body;
}

// A value that holds the key of a part stands in the body before that part's own header, which the
// reader, taking the first occurrence, would then miss.
bool WritableAgain(const Reading& reading) {
  return std::none_of(reading.fields.begin(), reading.fields.end(),
                      [](std::string_view value) { return value.find(kFormDataKey) != kNone; });
}

void CheckWrittenAgain(const Reading& reading, std::string_view boundary, std::string_view declared) {
  const std::string body = WrittenAsBrowser(reading, boundary);
  const Reading again = ReadAsTheHandler(body, declared);
  Require(std::equal(again.fields.begin(), again.fields.end(), reading.fields.begin()),
          "the fields of a body written anew read back the same");
  Require(again.data == reading.data, "the file of a body written anew reads back the same");
}

void CheckDeclaredBoundary(std::string_view contentType, std::string_view boundary) {
  Require(boundary.empty() || Within(boundary, contentType), "the boundary lies inside the Content-Type");
  if (boundary.empty() || boundary.find('"') != kNone) return;
  const std::string quoted = "multipart/form-data; boundary=\"" + std::string(boundary) + "\"";
  Require(DeclaredBoundary(quoted) == boundary, "a quoted boundary reads back whole");
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view input = InputText(data, size);
  const std::size_t lineEnd = input.find('\n');
  if (lineEnd == kNone) return 0;
  const std::string_view contentType = input.substr(0, lineEnd);
  const std::string_view body = input.substr(lineEnd + 1);
  const std::string_view boundary = DeclaredBoundary(contentType);
  CheckDeclaredBoundary(contentType, boundary);

  const Reading reading = ReadAsTheHandler(body, boundary);
  if (!body.empty()) {
    const std::string_view padded = BehindFiller(body, WindowBorder(body));
    const std::string_view bodyInPadded = padded.substr(padded.size() - body.size());
    Require(SameReading(ReadAsTheHandler(padded, boundary), bodyInPadded, reading, body),
            "the answers do not depend on where the windows end");
  }
  if (WritableAgain(reading)) {
    const std::string browserBoundary = "----CubbetFuzzBoundary7MA4YWxkTrZu0gW";
    if ((std::string(reading.data) + "\r\n--" + browserBoundary).find("\r\n--" + browserBoundary) ==
        reading.data.size()) {
      CheckWrittenAgain(reading, browserBoundary, browserBoundary);
    }
    // The old browsers declared no boundary that the reader reads; their closing line has its shape.
    CheckWrittenAgain(reading, "---------------------------7d33a816d302b6", "");
  }
  return 0;
}
