/*
 * Checks the text that the log gets for a request, in its standard, entry, short, upload and
 * default forms. Each test builds a Request by hand and compares the whole returned line. The
 * forms differ in prefix, host and layout, but the values in them go through the same steps:
 * passwords are left out, control bytes are escaped, and the result is cut. That order decides the
 * lengths expected in the last test.
 */
#include "router/request_line.h"

#include <gtest/gtest.h>

namespace cubbet {
namespace {

// Keeps query and body apart, since the forms choose between them. The address is fixed because it
// appears in every expected line.
Request MakeRequest(std::string method, std::string pathInfo, std::string query, std::string content = {}) {
  Request request;
  request.Method = std::move(method);
  request.PathInfo = std::move(pathInfo);
  request.Query = std::move(query);
  request.SetContent(std::move(content));
  request.RemoteAddr = "192.0.2.7";
  return request;
}

// A query that is not empty gives [GET] and is logged; otherwise the prefix is [POST] and the body
// is logged. So a GET without a query reads [POST], and of "x=1" with the body "Session=5" only
// "x=1" appears.
TEST(RequestLine, StandardFormChoosesItsPrefixByTheQueryNotTheMethod) {
  // Two blanks after [GET], one after [POST], so both prefixes are as wide.
  EXPECT_EQ(StandardRequestLine(MakeRequest("GET", "/Logoff", "Session=12"), ""),
            "[GET]  /Logoff?Session=12 ; (192.0.2.7)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("GET", "/GetContent", ""), ""), "[POST] /GetContent? ; (192.0.2.7)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Contents", "", "Session=5&CubbetNo=3"), ""),
            "[POST] /Contents?Session=5&CubbetNo=3 ; (192.0.2.7)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Contents", "x=1", "Session=5"), ""),
            "[GET]  /Contents?x=1 ; (192.0.2.7)");
}

// A host name that is not empty adds both the leading line break and the " : host" after the
// address; an empty one leaves out both.
TEST(RequestLine, StandardFormWithHostStandsOnALineOfItsOwn) {
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Logon", "", "CubbetNo=3"), "client.example.test"),
            "\r\n[POST] /Logon?CubbetNo=3 ; (192.0.2.7 : client.example.test)");
}

// These forms log the query even for a POST: "Text=hello" in the body appears in none of them.
// UploadRequestLine writes [POST] although there is a query.
TEST(RequestLine, TheOtherFormsAsWritten) {
  const Request request = MakeRequest("POST", "/PutText", "Session=9&CubbetNo=4", "Text=hello");
  EXPECT_EQ(EntryRequestLine(request, "h.example"), "\r\n/PutText?Session=9&CubbetNo=4 ; (192.0.2.7 : h.example)");
  EXPECT_EQ(ShortRequestLine(request), "/PutText?Session=9&CubbetNo=4 ; (192.0.2.7)");
  EXPECT_EQ(UploadRequestLine(request), "[POST] /PutText?Session=9&CubbetNo=4 ; (192.0.2.7)");
  EXPECT_EQ(DefaultRequestLine(MakeRequest("GET", "/Cubb_0311.log", "Session=1")),
            "[GET]  /Cubb_0311.log[Default]?Session=1 ; (192.0.2.7)");
}

// Only the value goes, up to the next "&"; the name stays as the client spelled it, so
// "Cubbet%50W=encoded" becomes "Cubbet%50W=".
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
      {"%53%79%73%50%61%73%73%77%6F%72%64=all+escaped", "%53%79%73%50%61%73%73%77%6F%72%64="},
      // Other fields, look-alikes and pieces without "=" stay as they are.
      {"CubbetPWX=keep&XCubbetPW=keep&CubbetPW", "CubbetPWX=keep&XCubbetPW=keep&CubbetPW"},
      {"", ""},
      {"a=1&&b=2", "a=1&&b=2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Logon", "", c.fields), ""),
              std::string("[POST] /Logon?") + c.logged + " ; (192.0.2.7)")
        << c.fields;
  }

  EXPECT_EQ(EntryRequestLine(MakeRequest("GET", "/Bbs", "CubbetNo=7&CubbetPW=shared"), "h"),
            "\r\n/Bbs?CubbetNo=7&CubbetPW= ; (192.0.2.7 : h)");
  EXPECT_EQ(StandardRequestLine(MakeRequest("POST", "/Logon", "", "CubbetNo=3&CubbetPW=secret"), ""),
            "[POST] /Logon?CubbetNo=3&CubbetPW= ; (192.0.2.7)");
}

TEST(RequestLine, ControlBytesOfTheRequestAreEscaped) {
  // The explicit length 9 takes in the literal's closing NUL after its eight characters, which is
  // where the final %00 comes from.
  EXPECT_EQ(ShortRequestLine(MakeRequest("GET", std::string("a\r\nb\tc\x7f\x01", 9), "")),
            "a%0D%0Ab%09c%7F%01%00? ; (192.0.2.7)");
  // CP932 double-byte characters pass unchanged.
  EXPECT_EQ(ShortRequestLine(MakeRequest("GET", "\x83\x4A\x83\x78", "")), "\x83\x4A\x83\x78? ; (192.0.2.7)");
  // With CR and LF escaped, one request stays on one log line and cannot start an entry of its
  // own; blanks and colons pass unchanged.
  const Request forged = MakeRequest("POST", "/Plaza\r\n01/01 00:00:00 : forged", "", "Text=1\r\n2");
  EXPECT_EQ(StandardRequestLine(forged, ""), "[POST] /Plaza%0D%0A01/01 00:00:00 : forged?Text=1%0D%0A2 ; (192.0.2.7)");
}

// Holds the finished line instead of the request, because the cases call different functions.
struct CutCase {
  const char* label;
  std::string line;
  std::string expected;
};

// The limit of 1024 bytes applies to each value after escaping, and the length in brackets is the
// whole escaped value. In the password case "Text=" with 1010 letters is 1015 bytes and
// "&CubbetPW" fills it to 1024; the "=" and "&Go=1" make 1030. For the CR at the cut, 1022 letters
// leave two bytes, too few for "%0D", so the cut moves back to 1022; after 1021 letters it just
// fits.
TEST(RequestLine, EveryLoggedValueIsCutAfter1KiBWithItsLengthAndNoPassword) {
  const CutCase cases[] = {
      {"a query of 1 KiB stays whole", EntryRequestLine(MakeRequest("GET", "/Bbs", std::string(1024, 'q')), "h"),
       "\r\n/Bbs?" + std::string(1024, 'q') + " ; (192.0.2.7 : h)"},
      {"one byte more is cut", UploadRequestLine(MakeRequest("POST", "/PutFile", std::string(1025, 'q'))),
       "[POST] /PutFile?" + std::string(1024, 'q') + "...(1025 bytes) ; (192.0.2.7)"},
      {"the path is cut on its own", ShortRequestLine(MakeRequest("POST", "/" + std::string(1100, 'p'), "a=1")),
       "/" + std::string(1023, 'p') + "...(1101 bytes)?a=1 ; (192.0.2.7)"},
      {"the body", StandardRequestLine(MakeRequest("POST", "/Contents", "", std::string(3000, 'b')), ""),
       "[POST] /Contents?" + std::string(1024, 'b') + "...(3000 bytes) ; (192.0.2.7)"},
      {"with the host", StandardRequestLine(MakeRequest("GET", "/Logon", std::string(2048, 'q')), "h"),
       "\r\n[GET]  /Logon?" + std::string(1024, 'q') + "...(2048 bytes) ; (192.0.2.7 : h)"},
      // The password is left out first: its value is neither shown nor counted; the bytes past the cut
      // are counted as they would have been logged.
      {"a password at the cut",
       StandardRequestLine(
           MakeRequest("POST", "/Logon", "", "Text=" + std::string(1010, 'x') + "&CubbetPW=secretsecret&Go=1"), ""),
       "[POST] /Logon?Text=" + std::string(1010, 'x') + "&CubbetPW...(1030 bytes) ; (192.0.2.7)"},
      {"a password after the cut",
       StandardRequestLine(
           MakeRequest("POST", "/Logon", "", "Text=" + std::string(2000, 'x') + "&password=hunter2&N=\r\n"), ""),
       "[POST] /Logon?Text=" + std::string(1019, 'x') + "...(2024 bytes) ; (192.0.2.7)"},
      // An escape is never cut in two, neither the log's own nor one that the client sent.
      {"an escaped CR at the cut",
       DefaultRequestLine(MakeRequest("GET", "/Cubb_0311.log", std::string(1022, 'q') + "\r\nz")),
       "[GET]  /Cubb_0311.log[Default]?" + std::string(1022, 'q') + "...(1029 bytes) ; (192.0.2.7)"},
      {"an escape's second byte at the cut",
       ShortRequestLine(MakeRequest("POST", "/Setting", std::string(1023, 'q') + "\x01")),
       "/Setting?" + std::string(1023, 'q') + "...(1026 bytes) ; (192.0.2.7)"},
      {"the client's own escape at the cut",
       StandardRequestLine(MakeRequest("POST", "/PutText", "", "Text=" + std::string(1018, 'a') + "%0D%0A"), ""),
       "[POST] /PutText?Text=" + std::string(1018, 'a') + "...(1029 bytes) ; (192.0.2.7)"},
      {"an escape that ends at the cut stays",
       ShortRequestLine(MakeRequest("POST", "/Setting", std::string(1021, 'q') + "\r" + "z")),
       "/Setting?" + std::string(1021, 'q') + "%0D...(1025 bytes) ; (192.0.2.7)"},
  };
  for (const CutCase& c : cases) EXPECT_EQ(c.line, c.expected) << c.label;
}

}  // namespace
}  // namespace cubbet
