#pragma once
// The byte range that a request's Range header selects of a body, so that an interrupted download
// can resume where it stopped. One range is answered; several ranges, a unit other than bytes or a
// header that cannot be read are answered with the whole body, which every client accepts.
#include <cstdint>
#include <string_view>

namespace cubbet {

struct ByteRangeAnswer {
  enum class Kind {
    Whole,          // 200 with the whole body
    Partial,        // 206 with length bytes from first on
    Unsatisfiable,  // 416: the range lies beyond the body's end
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  bool operator==(const ByteRangeAnswer&) const = default;
};

// range is the header's value, empty when the request has none; size is the body's length.
// "bytes=a-b" (b cut to the end), "bytes=a-" and "bytes=-n" (the last n bytes, all of them when
// the body is shorter) select one range; a first byte at or beyond the end, and "-0", select none.
ByteRangeAnswer SelectByteRange(std::string_view range, std::uint64_t size);

}  // namespace cubbet
