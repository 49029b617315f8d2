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
      // Half a double-byte character has no UTF-8 form.
      {"cut\x82", "attachment; filename=\"cut\x82\""},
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
