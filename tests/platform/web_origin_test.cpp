/*
 * Checks how a URL, or a scheme with a Host header, becomes an origin of scheme, host and port,
 * and which texts become none. Both ways bring case and default ports to one form, so origins from
 * either side can be compared directly. IsSerializedOrigin is the stricter test, for text that has
 * to be an origin and nothing more.
 */
#include "platform/http/web_origin.h"

#include <gtest/gtest.h>

namespace cubbet {
namespace {

// Path, query and fragment are dropped, and the port is read as a number, so 0080 is 80. An IPv6
// host keeps its brackets. A port that is written out wins over the scheme's default: https with
// :80 stays 80.
TEST(WebOrigin, AnHttpUrlNamesItsSchemeHostAndPortAsABrowserComparesThem) {
  const struct {
    const char* url;
    WebOrigin origin;
  } cases[] = {
      {"http://127.0.0.1:8080", {"http", "127.0.0.1", 8080}},
      {"http://127.0.0.1:8080/cubbet/cgi_cubbet.dll/Plaza?Session=12345678", {"http", "127.0.0.1", 8080}},
      // Small letters; a port left out, or empty, is the scheme's default.
      {"HTTP://Portal.Example.ORG", {"http", "portal.example.org", 80}},
      {"https://portal.example.org/", {"https", "portal.example.org", 443}},
      {"https://portal.example.org:443?q", {"https", "portal.example.org", 443}},
      {"http://portal.example.org:/#top", {"http", "portal.example.org", 80}},
      {"http://portal.example.org:0080/", {"http", "portal.example.org", 80}},
      {"https://portal.example.org:80", {"https", "portal.example.org", 80}},
      {"http://[::1]:8080/x", {"http", "[::1]", 8080}},
      {"http://[2001:DB8::1]", {"http", "[2001:db8::1]", 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginOfUrl(c.url), c.origin) << c.url;
}

// Port 65536 is one past the largest. In the last text a browser reads the backslash as a slash,
// while other parsers take all before the @ as user information; the two would find different
// hosts, so it names none.
TEST(WebOrigin, EveryOtherTextNamesNoOrigin) {
  const char* const texts[] = {
      "null",
      "",
      "/cubbet/cgi_cubbet.dll/Plaza",
      "//portal.example.org/",
      "portal.example.org",
      "ftp://portal.example.org",
      "file:///etc/passwd",
      "http://",
      "http:///path",
      "http://user@portal.example.org/",
      "http://portal.example.org:65536/",
      "http://portal.example.org:8o/",
      "http://portal.example.org:-1/",
      "http://portal.example.org:80:80/",
      "http://[::1/",
      "http://[]/",
      "http://[::1]x/",
      "http://[::g]/",
      "http://portal example.org/",
      "http://portal.example.org;x/",
      "http://portal.example.org\\@other.example/",
  };
  for (const char* text : texts) EXPECT_EQ(OriginOfUrl(text), std::nullopt) << text;
}

TEST(WebOrigin, AHostHeaderGivesTheOriginOfTheSchemeThatTheRequestCameBy) {
  EXPECT_EQ(OriginOfAuthority("http", "127.0.0.1:8080"), (WebOrigin{"http", "127.0.0.1", 8080}));
  EXPECT_EQ(OriginOfAuthority("http", "LocalHost"), (WebOrigin{"http", "localhost", 80}));
  EXPECT_EQ(OriginOfAuthority("https", "portal.example.org"), (WebOrigin{"https", "portal.example.org", 443}));
  EXPECT_EQ(OriginOfAuthority("http", "[::1]:8080"), (WebOrigin{"http", "[::1]", 8080}));
  // The same origin, however each side spells it.
  EXPECT_EQ(OriginOfAuthority("http", "example.org:80"), OriginOfUrl("HTTP://EXAMPLE.org/"));
  // Neither side writes a port, yet the defaults 80 and 443 keep the two apart.
  EXPECT_NE(OriginOfAuthority("http", "example.org"), OriginOfUrl("https://example.org/"));
  EXPECT_NE(OriginOfAuthority("http", "example.org:8080"), OriginOfUrl("http://example.org:8081/"));

  // An authority is a host with an optional port, so a path, user information or a port without
  // its colon is refused.
  for (const char* authority : {"", ":8080", "example.org/", "example.org:x", "a b", "[::1]8080", "u@example.org"}) {
    EXPECT_EQ(OriginOfAuthority("http", authority), std::nullopt) << authority;
  }
  // The host is good here; the scheme alone is the reason.
  EXPECT_EQ(OriginOfAuthority("ws", "example.org"), std::nullopt);
}

TEST(WebOrigin, AnOriginAloneIsSchemeHostAndPortWithNothingAfter) {
  for (const char* text : {"https://portal.example.org", "http://127.0.0.1:8081", "http://[::1]:8080", "HTTPS://A.B"}) {
    EXPECT_TRUE(IsSerializedOrigin(text)) << text;
  }
  // The slash at the end and the empty port are taken by OriginOfUrl but not here. A comma, a
  // semicolon or a wildcard fails too, so a text that passes is one single origin.
  for (const char* text : {"https://portal.example.org/", "https://portal.example.org:", "portal.example.org", "'self'",
                           "https://*.example.org", "https://a.example;script-src", "https://a.example,b",
                           "ftp://a.example", "https://a.example?x", "https://a.example#x", "", "null"}) {
    EXPECT_FALSE(IsSerializedOrigin(text)) << text;
  }
}

}  // namespace
}  // namespace cubbet
