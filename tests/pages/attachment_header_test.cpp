#include "pages/attachment_header.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(SetAttachmentHeaderTest, TheNameAsItsBytesQuotedAndAsUtf8Encoded) {
  const struct {
    std::string fileName;
    std::string value;
  } cases[] = {
      {"photo.jpg", "attachment; filename=\"photo.jpg\"; filename*=UTF-8''photo.jpg"},
      {"12.txt", "attachment; filename=\"12.txt\"; filename*=UTF-8''12.txt"},
      // The trail bytes 0x5C of 予 and 表 are escaped like any backslash, so a parser that unquotes
      // bytes gets the name back whole.
      {"予定表.bin"_sj,
       "attachment; filename=\"\x97\\\\\x92\xE8\x95\\\\.bin\"; "
       "filename*=UTF-8''%E4%BA%88%E5%AE%9A%E8%A1%A8.bin"},
      {"表"_sj, "attachment; filename=\"\x95\\\\\"; filename*=UTF-8''%E8%A1%A8"},
      {"say \"hi\".txt", "attachment; filename=\"say \\\"hi\\\".txt\"; filename*=UTF-8''say%20%22hi%22.txt"},
      {"a b&c+d!#$^_`|~'().txt",
       "attachment; filename=\"a b&c+d!#$^_`|~'().txt\"; "
       "filename*=UTF-8''a%20b&c+d!#$^_`|~%27%28%29.txt"},
      {"a;b=c,d%41.txt", "attachment; filename=\"a;b=c,d%41.txt\"; filename*=UTF-8''a%3Bb%3Dc%2Cd%2541.txt"},
      {"ｱｲ.txt"_sj, "attachment; filename=\"\xB1\xB2.txt\"; filename*=UTF-8''%EF%BD%B1%EF%BD%B2.txt"},
      {"a\r\nX-Injected: 1\x7F.txt",
       "attachment; filename=\"a__X-Injected: 1_.txt\"; "
       "filename*=UTF-8''a__X-Injected%3A%201_.txt"},
      {std::string("a\0b", 3), "attachment; filename=\"a_b\"; filename*=UTF-8''a_b"},
      // A character without a Unicode form becomes "_" in both forms: a lead byte left quoted would take
      // the closing quote, or the backslash of an escape, into a character of its own.
      {"cut\x82", "attachment; filename=\"cut_\"; filename*=UTF-8''cut_"},
      {"a\x82\"b", "attachment; filename=\"a_\\\"b\"; filename*=UTF-8''a_%22b"},
      {"表"_sj + "\x82", "attachment; filename=\"\x95\\\\_\"; filename*=UTF-8''%E8%A1%A8_"},
      // 0x82 0x5C and 0x85 0x40 are double-byte characters that code page 932 leaves unassigned; 0x80,
      // 0xA0 and 0xFD to 0xFF are no characters at all.
      {"a\x82\\b", "attachment; filename=\"a_b\"; filename*=UTF-8''a_b"},
      {"\x85\x40.txt", "attachment; filename=\"_.txt\"; filename*=UTF-8''_.txt"},
      {"\x80\xA0\xFD\xFE\xFF.txt", "attachment; filename=\"_____.txt\"; filename*=UTF-8''_____.txt"},
      // A character of the user-defined area has its place in Unicode's private use area.
      {"\xF0\x40.txt", "attachment; filename=\"\xF0\x40.txt\"; filename*=UTF-8''%EE%80%80.txt"},
  };
  for (const auto& c : cases) {
    Response response;
    SetAttachmentHeader(response, c.fileName);
    EXPECT_EQ(response.CustomHeaders, (Headers{{"Content-Disposition", c.value}})) << c.value;
  }
}

TEST(SetAttachmentHeaderTest, EveryHeaderSetBeforeIsRemoved) {
  Response response;
  response.SetCustomHeader("Content-Disposition", "inline");
  // An unrelated header, to show that the list is emptied and not just the entry of the same name
  // replaced.
  response.SetCustomHeader("X-Other", "1");
  SetAttachmentHeader(response, "a.txt");
  EXPECT_EQ(response.CustomHeaders,
            (Headers{{"Content-Disposition", "attachment; filename=\"a.txt\"; filename*=UTF-8''a.txt"}}));
}

TEST(SetAttachmentHeaderTest, AnInlineDispositionKeepsTheNameInBothForms) {
  Response response;
  SetAttachmentHeader(response, "予定表.txt"_sj, Disposition::Inline);
  EXPECT_EQ(
      response.CustomHeaders,
      (Headers{
          {"Content-Disposition",
           "inline; filename=\"\x97\\\\\x92\xE8\x95\\\\.txt\"; filename*=UTF-8''%E4%BA%88%E5%AE%9A%E8%A1%A8.txt"}}));
}

}  // namespace
}  // namespace cubbet
