// An upload over the server's limit, sent over real HTTP to the served site: the site's own page
// with status 413, whether the client declared its length or sent it in chunks.
#include "pages/content_too_large_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "support/http_client.h"
#include "support/served_site.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr const char* kPutFile = "/cubbet/cgi_cubbet.dll/PutFile";
// 1.5 MiB: the page says it to a tenth of a megabyte.
constexpr std::int64_t kLimit = 1'572'864;

Deployment WithUploadLimit(const std::string& modernPagesFolder) {
  Deployment deployment;
  deployment.maxUpload = kLimit;
  deployment.modernPagesFolder = modernPagesFolder;
  return deployment;
}

class ContentTooLarge : public ::testing::Test {
 protected:
  explicit ContentTooLarge(const std::string& modernPagesFolder = {}) : site(WithUploadLimit(modernPagesFolder)) {
    testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nCubbetName=箱の広場\r\n"_sj);
    EXPECT_EQ(site.Get("/cubbet/cgi_cubbet.dll/Plaza").status, 200);  // opens the store
  }

  std::string Head() const {
    return std::string("POST ") + kPutFile +
           " HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; boundary=---------------------------"
           "7d31a435d08\r\n";
  }

  testing::HttpReply DeclaredOverTheLimit() {
    testing::HttpConnection connection(site.Port());
    connection.Send(Head() + "Expect: 100-continue\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n\r\n");
    testing::HttpReply reply = connection.ReadReply();
    EXPECT_TRUE(connection.WaitForClose(std::chrono::seconds(2)));
    return reply;
  }

  testing::ServedSite site;
};

class ModernContentTooLarge : public ContentTooLarge {
 protected:
  ModernContentTooLarge() : ContentTooLarge("/cubbet/") {}
};

// The page with the fresh site's page parameters and its name in the banner.
const std::string kPage =
    "<HTML><HEAD><TITLE>Send File</TITLE>\r\n"
    "</HEAD>\r\n"
    "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
    "<TABLE BORDER=\"10\" BORDERCOLOR=\"#008080\" BGCOLOR=\"#FFE4E1\" BACKGROUND=\"http://\" ALIGN=\"center\">"
    "<TR><TD>\r\n"
    "<FONT SIZE=\"5\" COLOR=\"#000080\"><B>箱の広場</B></FONT>\r\n"
    "</TD></TR></TABLE>\r\n"
    "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R</P>\r\n"
    "<H3>ファイルが大きすぎます</H3>\r\n"
    "送信できるファイルは 1.5 MBytes 以内です<HR>\r\n"
    "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>\r\n"
    "</BODY></HTML>\r\n"_sj;

TEST_F(ContentTooLarge, ADeclaredLengthOverTheLimitGetsTheSitesPageUnread) {
  const testing::HttpReply reply = DeclaredOverTheLimit();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_EQ(reply.body, kPage);
}

// The modern look adds its head lines and changes nothing else.
TEST_F(ModernContentTooLarge, ThePageGainsTheModernHeadLines) {
  const testing::HttpReply reply = DeclaredOverTheLimit();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body,
            "<HTML><HEAD>"
            "<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
            "<LINK rel=\"stylesheet\" href=\"/cubbet/modern.css\">\r\n"
            "<SCRIPT defer src=\"/cubbet/modern.js\"></SCRIPT>\r\n" +
                kPage.substr(std::string_view("<HTML><HEAD>").size()));
}

TEST_F(ContentTooLarge, AChunkedBodyThatOutgrowsTheLimitGetsTheSamePage) {
  testing::HttpConnection connection(site.Port());
  connection.Send(Head() + "Transfer-Encoding: chunked\r\n\r\n");
  const std::string piece(256 * 1024, 'x');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  for (int i = 0; i < 7; ++i) connection.Send(size + piece + "\r\n");  // 1.75 MiB in all
  connection.Send("0\r\n\r\n");
  const testing::HttpReply reply = connection.ReadReply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, kPage);
}

// The page states the limit at which the server stops taking an upload: one at the limit reaches
// the send-file action, which refuses this one for its missing session.
TEST_F(ContentTooLarge, AnUploadAtTheLimitReachesTheSendFileAction) {
  testing::HttpConnection connection(site.Port());
  connection.Send(Head() + "Content-Length: " + std::to_string(kLimit) + "\r\n\r\n" + std::string(kLimit, 'x'));
  const testing::HttpReply reply = connection.ReadReply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<H3>アクセス権がありません</H3>"_sj), std::string::npos);
}

}  // namespace
}  // namespace cubbet
