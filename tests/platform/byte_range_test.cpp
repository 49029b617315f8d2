#include "platform/http/byte_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace cubbet {
namespace {

using Kind = ByteRangeAnswer::Kind;

constexpr ByteRangeAnswer kWhole{};
constexpr ByteRangeAnswer kUnsatisfiable{Kind::Unsatisfiable};

constexpr ByteRangeAnswer Part(std::uint64_t first, std::uint64_t length) { return {Kind::Partial, first, length}; }

TEST(SelectByteRangeTest, OneRangeIsSelectedAndAnythingElseMeansTheWholeBody) {
  const struct {
    std::string range;
    std::uint64_t size;
    ByteRangeAnswer answer;
  } cases[] = {
      {"", 100, kWhole},
      // The first bytes, the middle, the last bytes, an open end.
      {"bytes=0-9", 100, Part(0, 10)},
      {"bytes=10-19", 100, Part(10, 10)},
      {"bytes=99-99", 100, Part(99, 1)},
      {"bytes=-10", 100, Part(90, 10)},
      {"bytes=50-", 100, Part(50, 50)},
      {"bytes=0-", 100, Part(0, 100)},
      // An end beyond the body, or a suffix longer than it, stops at its end.
      {"bytes=90-500", 100, Part(90, 10)},
      {"bytes=-500", 100, Part(0, 100)},
      {"bytes=0-99999999999999999999999", 100, Part(0, 100)},
      {"bytes=-99999999999999999999999", 100, Part(0, 100)},
      // The unit is named without regard to case; blanks may stand around the range.
      {"Bytes=0-0", 100, Part(0, 1)},
      {"bytes= 5-6 ", 100, Part(5, 2)},
      {"bytes=5-6,", 100, Part(5, 2)},
      {"bytes=,5-6", 100, Part(5, 2)},
      // Nothing of the body lies in the range.
      {"bytes=100-", 100, kUnsatisfiable},
      {"bytes=100-200", 100, kUnsatisfiable},
      {"bytes=99999999999999999999999-", 100, kUnsatisfiable},
      {"bytes=-0", 100, kUnsatisfiable},
      {"bytes=0-", 0, kUnsatisfiable},
      {"bytes=0-0", 0, kUnsatisfiable},
      {"bytes=-5", 0, kWhole},  // an empty body is all the suffix can have
      // Several ranges.
      {"bytes=0-9,20-29", 100, kWhole},
      {"bytes=0-9, 5-", 100, kWhole},
      {"bytes=-1,-2", 100, kWhole},
      // Not a range of bytes, or not one that can be read.
      {"items=0-9", 100, kWhole},
      {"bytes 0-9", 100, kWhole},
      {"bytes=", 100, kWhole},
      {"bytes=,", 100, kWhole},
      {"bytes=-", 100, kWhole},
      {"bytes=9-0", 100, kWhole},
      {"bytes=a-9", 100, kWhole},
      {"bytes=0-9a", 100, kWhole},
      {"bytes=+1-9", 100, kWhole},
      {"bytes=1 -9", 100, kWhole},
      {"bytes=--9", 100, kWhole},
      {"bytes=0-9-", 100, kWhole},
  };
  for (const auto& c : cases) {
    const ByteRangeAnswer answer = SelectByteRange(c.range, c.size);
    EXPECT_EQ(answer, c.answer) << "\"" << c.range << "\" of " << c.size << ": kind " << static_cast<int>(answer.kind)
                                << ", " << answer.first << " + " << answer.length;
  }
}

}  // namespace
}  // namespace cubbet
