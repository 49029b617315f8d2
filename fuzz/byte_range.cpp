// The reader of the Range header, for files of many sizes, the empty one and the largest included.
// A part it answers with lies within the file: at least one byte, from a first byte before the end
// to the end at most; the same part asked for in the plain forms "bytes=first-last", "bytes=first-"
// (when it runs to the end) and "bytes=-length" (likewise) is answered the same; a whole body or a
// refusal names no bytes.
#include "platform/http/byte_range.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "support/property.h"

namespace cubbet::fuzz {
namespace {

using Kind = ByteRangeAnswer::Kind;

constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
constexpr std::array<std::uint64_t, 8> kFileSizes = {0,       1, 2, 10, 1000, std::uint64_t{1} << 20, kLargest / 2 + 1,
                                                     kLargest};

void CheckPart(const ByteRangeAnswer& answer, std::uint64_t size) {
  Require(answer.length >= 1 && answer.first < size && answer.length <= size - answer.first,
          "a part lies within the file");
  const std::uint64_t last = answer.first + answer.length - 1;
  const std::string first = std::to_string(answer.first);
  Require(SelectByteRange("bytes=" + first + "-" + std::to_string(last), size) == answer,
          "the part asked for as first-last is the same part");
  if (last != size - 1) return;
  Require(SelectByteRange("bytes=" + first + "-", size) == answer, "a part to the end asked for as first- is the same");
  Require(SelectByteRange("bytes=-" + std::to_string(answer.length), size) == answer,
          "a part to the end asked for as -length is the same");
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view header = InputText(data, size);
  for (const std::uint64_t fileSize : kFileSizes) {
    const ByteRangeAnswer answer = SelectByteRange(header, fileSize);
    if (answer.kind == Kind::Partial) {
      CheckPart(answer, fileSize);
    } else {
      Require(answer.first == 0 && answer.length == 0, "a whole body or a refusal names no bytes");
    }
  }
  return 0;
}
