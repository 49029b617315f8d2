/*
 * Pins down how URL-encoded text becomes bytes and how a query or form body becomes fields. Two
 * tests run tables of input and expected output, one through PercentDecode alone, the other
 * through FormFields::Parse and FormFields::Count, which must agree on the number of fields. The
 * other two parse once and look fields up by name.
 */
#include "platform/http/form_fields.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct DecodeCase {
  std::string encoded;
  bool plusIsBlank;
  std::string decoded;
};

TEST(PercentDecodeTest, DecodesEscapesAndKeepsMalformedOnes) {
  // A percent sign without two hex digits after it stays, and decoding resumes at the next
  // character: in %zz%4g%%41 the third % stands alone while the fourth starts %41, which gives
  // %zz%4g%A.
  const DecodeCase cases[] = {
      {"a+b%20c", true, "a b c"},
      {"a+b%20c", false, "a+b c"},
      {"%2b%2B", true, "++"},
      {"%41%4a%4A%6f", true, "AJJo"},
      {"%00x", true, std::string("\0x", 2)},
      {"%82%A0%8A%BF%8E%9A", true, "あ漢字"_sj},
      {"%", true, "%"},
      {"%4", true, "%4"},
      {"100%", true, "100%"},
      {"%zz%4g%%41", true, "%zz%4g%A"},
      {"%+1", true, "% 1"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecode(c.encoded, c.plusIsBlank), c.decoded) << c.encoded;
  }
}

struct ParseCase {
  std::string encoded;
  Fields fields;
};

TEST(FormFieldsTest, ParsesUrlEncodedPieces) {
  const ParseCase cases[] = {
      {"Session=12&CubbetNo=3", {{"Session", "12"}, {"CubbetNo", "3"}}},
      {"Title=a+b%2Bc&Text=%0D%0Aline", {{"Title", "a b+c"}, {"Text", "\r\nline"}}},
      {"flag&x=", {{"flag", ""}, {"x", ""}}},
      {"&&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"=v", {{"", "v"}}},
      {"na%6De=%82%A0", {{"name", "あ"_sj}}},
      {"Text=\x82\xA0\x83\x5C", {{"Text", "\x82\xA0\x83\x5C"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormFields::Parse(c.encoded).All(), c.fields) << c.encoded;
    // Count has to skip empty pieces as Parse does: &&a=1&&b=2& counts 2.
    EXPECT_EQ(FormFields::Count(c.encoded), c.fields.size()) << c.encoded;
  }
}

TEST(FormFieldsTest, ValueIsTheFirstFieldOfThatNameWithoutRegardToCase) {
  const FormFields fields = FormFields::Parse("Session=1&session=2&SESSION=3&Empty=&Other=x");
  EXPECT_EQ(fields.Value("Session"), "1");
  EXPECT_EQ(fields.Value("sEsSiOn"), "1");
  // An empty value and a missing name both give an empty string; Contains tells them apart.
  EXPECT_EQ(fields.Value("empty"), "");
  EXPECT_TRUE(fields.Contains("EMPTY"));
  EXPECT_EQ(fields.Value("Missing"), "");
  EXPECT_FALSE(fields.Contains("Missing"));
  EXPECT_FALSE(fields.Contains("Sess"));
}

TEST(FormFieldsTest, OnlyAsciiLettersFoldCase) {
  // A Latin-1 case folding would make 0xC0 and 0xE0 equal; in CP932 they are different characters.
  const FormFields fields = FormFields::Parse("%C0=first&%E0=second");
  EXPECT_EQ(fields.Value("\xE0"), "second");
  EXPECT_EQ(fields.Value("\xC0"), "first");
}

}  // namespace
}  // namespace cubbet
