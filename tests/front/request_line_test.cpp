/*
 * Checks the text that stands for a request in the log. A line is put together from the path,
 * either the query or the content, and the client's address, with a host name if there is one.
 * Password values are cut out and control bytes escaped on the way, so neither secrets nor line
 * breaks of the request reach the log.
 */
#include "front/request_line.h"

#include <gtest/gtest.h>

namespace cubbet {
namespace {

// The address is the same for all requests, which is why the expected lines below end alike.
Request MakeRequest(std::string method, std::string pathInfo, std::string query, std::string content = {}) {
  Request request;
  request.Method = std::move(method);
  request.PathInfo = std::move(pathInfo);
  request.Query = std::move(query);
  request.Content = std::move(content);
  request.RemoteAddr = "192.0.2.7";
  return request;
}

TEST(RequestLine, StandardFormChoosesItsPrefixByTheQueryNotTheMethod) {
  // Two blanks after [GET], one after [POST], so both prefixes are as wide.
  EXPECT_EQ(StandardRequestLine(MakeRequest("GET", "/Logoff", "Session=12"), ""),
            "[GET]  /Logoff?Session=12 ; (192.0.2.7)");
  // A GET without a query is logged as [POST], since an empty query alone selects the content
  // form.
  EXPECT_EQ(StandardRequestLine(MakeRequest("GET", "/GetContent", ""), ""), "[POST] /GetContent? ; (192.0.2.7)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Contents", "", "Session=5&CubbetNo=3"), ""),
            "[POST] /Contents?Session=5&CubbetNo=3 ; (192.0.2.7)");
  // With a query present the content "Session=5" is not logged at all.
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Contents", "x=1", "Session=5"), ""),
            "[GET]  /Contents?x=1 ; (192.0.2.7)");
}

// The leading line break makes the log put an empty line before the entry.
TEST(RequestLine, StandardFormWithHostStandsOnALineOfItsOwn) {
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Logon", "", "CubbetNo=3"), "client.example.test"),
            "\r\n[POST] /Logon?CubbetNo=3 ; (192.0.2.7 : client.example.test)");
}

TEST(RequestLine, TheOtherFormsAsWritten) {
  // Carries both a query and content, to show that these three forms take the query and leave
  // "Text=hello" out.
  const Request request = MakeRequest("POST", "/PutText", "Session=9&CubbetNo=4", "Text=hello");
  EXPECT_EQ(EntryRequestLine(request, "h.example"), "\r\n/PutText?Session=9&CubbetNo=4 ; (192.0.2.7 : h.example)");
  EXPECT_EQ(ShortRequestLine(request), "/PutText?Session=9&CubbetNo=4 ; (192.0.2.7)");
  // The upload form writes [POST] even though there is a query, unlike the standard form.
  EXPECT_EQ(UploadRequestLine(request), "[POST] /PutText?Session=9&CubbetNo=4 ; (192.0.2.7)");
  EXPECT_EQ(DefaultRequestLine(MakeRequest("GET", "/Cubb_0311.log", "Session=1")),
            "[GET]  /Cubb_0311.log[Default]?Session=1 ; (192.0.2.7)");
}

TEST(RequestLine, PasswordValuesAreLeftOutOfQueryAndContent) {
  struct Case {
    const char* fields;
    const char* logged;
  };
  const Case cases[] = {
      {"CubbetNo=3&CubbetPW=secret&Go=1", "CubbetNo=3&CubbetPW=&Go=1"},
      {"OwnerPW=a%26b&PublicPW=pub", "OwnerPW=&PublicPW="},
      {"password=root", "password="},
      {"SysPassword=x&Name=n", "SysPassword=&Name=n"},
      // Field names are looked up without regard to case and after decoding, so these are passwords too.
      {"cubbetpw=lower&CUBBETPW=upper", "cubbetpw=&CUBBETPW="},
      {"Cubbet%50W=encoded", "Cubbet%50W="},
      // Other fields, look-alikes and pieces without "=" stay as they are.
      {"CubbetPWX=keep&XCubbetPW=keep&CubbetPW", "CubbetPWX=keep&XCubbetPW=keep&CubbetPW"},
      {"", ""},
      {"a=1&&b=2", "a=1&&b=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPasswords(c.fields), c.logged) << c.fields;

  EXPECT_EQ(EntryRequestLine(MakeRequest("GET", "/Bbs", "CubbetNo=7&CubbetPW=shared"), "h"),
            "\r\n/Bbs?CubbetNo=7&CubbetPW= ; (192.0.2.7 : h)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Logon", "", "CubbetNo=3&CubbetPW=secret"), ""),
            "[POST] /Logon?CubbetNo=3&CubbetPW= ; (192.0.2.7)");
}

TEST(RequestLine, ControlBytesOfTheRequestAreEscaped) {
  // The length 9 takes in the literal's closing zero byte, which comes out as the final %00.
  EXPECT_EQ(EscapeControlBytes(std::string("a\r\nb\tc\x7f\x01", 9)), "a%0D%0Ab%09c%7F%01%00");
  // CP932 double-byte characters pass unchanged.
  EXPECT_EQ(EscapeControlBytes("\x83\x4A\x83\x78"), "\x83\x4A\x83\x78");
  // Left as it is, the line break in the path would start a second line that looks like a genuine
  // log entry.
  const Request forged = MakeRequest("POST", "/Plaza\r\n01/01 00:00:00 : forged", "", "Text=1\r\n2");
  EXPECT_EQ(StandardRequestLine(forged, ""), "[POST] /Plaza%0D%0A01/01 00:00:00 : forged?Text=1%0D%0A2 ; (192.0.2.7)");
}

}  // namespace
}  // namespace cubbet
