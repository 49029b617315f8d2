/*
 * Checks ReadByteCount, DecodeBase64 and ReadUploadMetadata against tables of texts and expected
 * results. In each, nullopt means that the whole text is refused, with no partial result. Empty
 * input is told apart from that: it decodes to an empty string and gives an empty map of pairs,
 * but it is no byte count.
 */
#include "pages/upload_headers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace cubbet {
namespace {

using Pairs = std::map<std::string, std::string>;

// Eighteen nines is the largest count accepted. One more is refused, although std::int64_t reaches
// about 9.2 * 10^18.
TEST(ByteCount, IsDigitsOnlyWithinEighteen) {
  const struct {
    std::string text;
    std::optional<std::int64_t> count;
  } cases[] = {
      {"0", 0},
      {"12345", 12345},
      {"007", 7},
      {"999999999999999999", 999'999'999'999'999'999},
      {"1000000000000000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadByteCount(c.text), c.count) << "\"" << c.text << "\"";
}

// In "Zg==" the two characters stand for 25 and 32, bits 011001 100000: the first eight are "f"
// and the last four are zero. "Zh==" ends in 0001 instead and is refused. The row with a zero byte
// gives its length, 4, because a plain literal would end at that byte.
TEST(Base64, DecodesPaddedTextAndRefusesAnyOther) {
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"5LqI5a6a", "\xE4\xBA\x88\xE5\xAE\x9A"},
      {"AP8+/w==", std::string("\x00\xFF\x3E\xFF", 4)},
      {"Zg", std::nullopt},        // unpadded
      {"Zg=", std::nullopt},       // short padding
      {"Zh==", std::nullopt},      // bits left over in the last character
      {"Zm9=", std::nullopt},      // likewise
      {"Zm9v====", std::nullopt},  // a group of padding alone
      {"Z===", std::nullopt},      // three pads
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm-v", std::nullopt},      // the URL alphabet
      {"Zm 9v", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << "\"" << c.text << "\"";
}

// Commas separate the items, and one blank separates a key from its base64 value; blanks around an
// item are dropped. A key without a value maps to an empty string.
TEST(UploadMetadata, ReadsPairsAsClientsSendThem) {
  const struct {
    std::string header;
    std::optional<Pairs> pairs;
  } cases[] = {
      {"", Pairs{}},
      {"  ", Pairs{}},
      {"filename bWVtby50eHQ=", Pairs{{"filename", "memo.txt"}}},
      {"filename bWVtby50eHQ=,title ,is_secret", Pairs{{"filename", "memo.txt"}, {"title", ""}, {"is_secret", ""}}},
      {"a Zg==, b Zm8= ,c Zm9v", Pairs{{"a", "f"}, {"b", "fo"}, {"c", "foo"}}},
      {"a Zg==,", std::nullopt},  // an empty item
      {",a Zg==", std::nullopt},
      {"a Zg==,a Zm8=", std::nullopt},  // a key twice
      {"a  Zg==", std::nullopt},        // two blanks
      {"a Zg== Zg==", std::nullopt},
      {"a Zg", std::nullopt},               // no base64
      {"\xE4\xBA\x88 Zg==", std::nullopt},  // a key beyond ASCII
      {"a\x01 Zg==", std::nullopt},         // a control byte
  };
  for (const auto& c : cases) EXPECT_EQ(ReadUploadMetadata(c.header), c.pairs) << "\"" << c.header << "\"";
}

}  // namespace
}  // namespace cubbet
