// The readers of a resumable upload's headers, each input one header value, read as Upload-Metadata,
// as a byte count and as base64. Metadata that is read writes back, in its clients' form, to text
// that reads the same; no key is empty or holds a blank or a comma. A byte count is the input's
// digits, within 18 of them. Base64 that decodes is the one text that encodes those bytes.
#include "pages/upload_headers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/property.h"

namespace {

std::string Base64(std::string_view bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t taken = bytes.size() - at < 3 ? bytes.size() - at : 3;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0U);
    }
    for (std::size_t i = 0; i < 4; ++i) text += i <= taken ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view text = InputText(data, size);

  if (const auto pairs = ReadUploadMetadata(text)) {
    std::string written;
    for (const auto& [key, value] : *pairs) {
      Require(!key.empty() && key.find_first_of(" \t,") == std::string::npos, "a key is a token");
      written += (written.empty() ? "" : ",") + key + " " + Base64(value);
    }
    Require(ReadUploadMetadata(written) == pairs, "metadata written back reads the same");
  }

  if (const auto count = ReadByteCount(text)) {
    Require(*count >= 0 && !text.empty() && text.size() <= 18, "a count is a few digits");
    const std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    Require(std::to_string(*count) == digits, "a count is its digits");
  }

  if (const auto bytes = DecodeBase64(text)) {
    Require(Base64(*bytes) == text, "base64 that decodes is the encoding of its bytes");
  }
  return 0;
}
