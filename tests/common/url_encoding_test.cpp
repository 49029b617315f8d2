/*
 * Runs two percent encoders over tables of input and expected output. Both work on raw bytes and
 * write upper-case hex digits. They differ in what they let through: AttrCharEncode also keeps !,
 * #, $, &, +, ^, the backquote and the vertical bar, which PercentEncode would encode if given
 * them.
 */
#include "common/url_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;
using namespace std::string_literals;

TEST(PercentEncodeTest, KeepsOnlyTheUnreservedBytes) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b+c", "a%20b%2Bc"},
      {"x&y=z?w#v", "x%26y%3Dz%3Fw%23v"},
      {"<\"'>", "%3C%22%27%3E"},
      {"dir/..\\f%", "dir%2F..%5Cf%25"},
      {"\r\n\x01\x7F", "%0D%0A%01%7F"},
      {"\0\xFF"s, "%00%FF"},
      {"表.txt"_sj, "%95%5C.txt"},  // the trail byte 0x5C is encoded like any other byte
      {"ｱ"_sj, "%B1"},
  };
  // The encoded text labels a failure because it is printable, which some of the inputs are not.
  for (const auto& c : cases) {
    EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.encoded;
  }
}

TEST(AttrCharEncodeTest, KeepsOnlyTheAttrChars) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09!#$&+-.^_`|~", "AZaz09!#$&+-.^_`|~"},
      {" \"%'()*,/:;<=>?@[\\]{}", "%20%22%25%27%28%29%2A%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%7B%7D"},
      {"\r\n\x01\x7F", "%0D%0A%01%7F"},
      {"\0\xFF"s, "%00%FF"},
      {"\xE8\xA1\xA8", "%E8%A1%A8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttrCharEncode(c.text), c.encoded) << c.encoded;
  }
}

}  // namespace
}  // namespace cubbet
