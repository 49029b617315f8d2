/*
 * Checks that NumberField gives the value of the first matching form field as an int, provided the
 * whole value is a plain decimal number, and -1 otherwise.
 */
#include "common/number_field.h"

#include <gtest/gtest.h>

#include <string>

namespace cubbet {
namespace {

TEST(NumberFieldTest, TheWholeTextAsADecimalNumberElseMinusOne) {
  const struct {
    std::string query;
    // 2147483647 is the largest 32-bit int; one more gives -1 and does not wrap round.
    int number;
  } cases[] = {
      {"CubbetNo=7", 7},
      {"cubbetno=12&CubbetNo=3", 12},  // the first field of the name, in any case
      {"CubbetNo=007", 7},
      {"CubbetNo=0", 0},
      {"CubbetNo=-4", -4},
      {"CubbetNo=2147483647", 2147483647},
      {"", -1},
      {"CubbetNo=", -1},
      {"CubbetNo=abc", -1},
      {"CubbetNo=5x", -1},
      {"CubbetNo=+5", -1},
      {"CubbetNo=%205", -1},
      {"CubbetNo=5%20", -1},
      {"CubbetNo=1.5", -1},
      {"CubbetNo=2147483648", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberField(FormFields::Parse(c.query), "CubbetNo"), c.number) << c.query;
  }
}

}  // namespace
}  // namespace cubbet
