// The module behind the embedded web server, as a browser reaches it.
#include <gtest/gtest.h>

#include <filesystem>

#include "chrome/page_chrome.h"
#include "pages/plaza_page.h"
#include "platform/cp932.h"
#include "router/web_module.h"
#include "support/served_site.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::SendRawRequest;

// Each test gets a server and a site folder of its own. The reference is taken from site_, so
// site_ must stay declared before it.
class ServedModule : public ::testing::Test {
 protected:
  testing::HttpReply Get(const std::string& target) { return site_.Get(target); }

  testing::ServedSite site_;
  testing::TestSystem& t_ = site_.test();
};

// Nothing is written to the site folder beforehand, so the files found at the end come from the
// request itself.
TEST_F(ServedModule, TheFirstPlazaRequestCreatesTheInstallation) {
  const auto reply = Get("/cubbet/cgi_cubbet.dll/Plaza");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
  // A new installation starts with the service closed.
  EXPECT_NE(reply.body.find("<center><H3>閉鎖中です</H3></center>"_sj), std::string::npos);

  const std::string log = t_.Log();
  // Searching backwards from position 0 can only match at the start, so a result of 0 means that
  // the log begins with this text.
  EXPECT_EQ(log.rfind("CGI_Cubbet System Log <<2003/11>>\r\n\r\n"
                      "\r\n11/20 09:05:33 : <<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R\r\n",
                      0),
            0u);
  EXPECT_TRUE(log.ends_with("\r\n11/20 09:05:33 : /Plaza? ; (127.0.0.1 : client.example.test)\r\n"));
  EXPECT_TRUE(std::filesystem::is_regular_file(t_.site.path() / "_Cubbet.ini"));
  EXPECT_TRUE(std::filesystem::is_regular_file(t_.site.path() / "Cubbet.ini"));

  // The path is matched without regard to case, the mount point too.
  const auto lower = Get("/CUBBET/CGI_Cubbet.dll/plaza?Session=3");
  EXPECT_EQ(lower.status, 200);
  EXPECT_NE(lower.body.find("<TITLE>Cubbet Plaza</TITLE>"), std::string::npos);
  EXPECT_NE(t_.Log().find("\r\n\r\n11/20 09:05:33 : /plaza?Session=3 ; (127.0.0.1 : client.example.test)\r\n"),
            std::string::npos);
}

TEST_F(ServedModule, AnOpenServiceServesThePlazaWithItsDoors) {
  // Must be written before the first request, because that request reads the settings when it
  // opens the store.
  testing::WriteFile(t_.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n");
  const auto reply = Get("/cubbet/cgi_cubbet.dll/Plaza");
  EXPECT_EQ(reply.status, 200);
  // The expected page is put together after the reply, from the system that has just been started;
  // before that the store would still be closed.
  EXPECT_EQ(reply.body,
            "<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>\r\n</HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n" +
                PageBanner(t_.system->store) + PlazaPage(*t_.system, {}, "") + "</BODY></HTML>\r\n");
  EXPECT_NE(reply.body.find("NAME=\"CubbetNo\" VALUE=\"3\""), std::string::npos);
  // MaxCubbet=3 is the upper end: door 3 is offered and door 4 is not.
  EXPECT_EQ(reply.body.find("NAME=\"CubbetNo\" VALUE=\"4\""), std::string::npos);
}

TEST_F(ServedModule, AStartUpErrorIsA500PageAndALogLine) {
  // Settings that the start-up cannot accept, so the first request fails while opening the store.
  testing::WriteFile(t_.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\nSysopPassword=ZZZZZZZZ\r\n");
  const auto reply = Get("/cubbet/cgi_cubbet.dll/Plaza");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
  // The error page must not repeat the password value from the settings file.
  EXPECT_EQ(reply.body.find("ZZZZ"), std::string::npos);
  const std::string log = t_.Log();
  EXPECT_NE(log.find(" : *** Internal Error : "), std::string::npos);
  // A failed start-up leaves the directory empty, as it is in a store that was not opened.
  EXPECT_EQ(t_.system->store.config.Get()->CgiDirectory, "");
}

TEST_F(ServedModule, TheSitePagesAreServedInTheirCodePage) {
  const auto index = Get("/cubbet/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_NE(index.body.find("ACTION=\"./cgi_cubbet.dll/Bbs\""), std::string::npos);
  EXPECT_NE(index.body.find("NAME=\"CubbetNo\""), std::string::npos);
  EXPECT_NE(index.body.find("NAME=\"CubbetPW\""), std::string::npos);
  EXPECT_NE(index.body.find("ACTION=\"./cgi_cubbet.dll/Config\""), std::string::npos);
  EXPECT_NE(index.body.find("NAME=\"password\""), std::string::npos);
  EXPECT_NE(index.body.find("カベットプラザ"_sj), std::string::npos);
  for (const char* page : {"/cubbet/CubbHelp.html", "/cubbet/CubbLink.html"}) {
    const auto reply = Get(page);
    EXPECT_EQ(reply.status, 200) << page;
    EXPECT_NE(reply.body.find("charset=Shift_JIS"), std::string::npos) << page;
    // The conversion throws on bytes that are not valid CP932, so this checks that the page really
    // is in the code page it declares.
    EXPECT_NO_THROW(Cp932ToUtf8(reply.body)) << page;
  }
  // The site folder is never reachable by URL.
  Get("/cubbet/cgi_cubbet.dll/Plaza");
  // The Plaza request above has created the log and the settings file, so a 404 means that they
  // are not served and not that they do not exist.
  EXPECT_EQ(Get("/cubbet/Cubb_0311.log").status, 404);
  EXPECT_EQ(Get("/cubbet/_Cubbet.ini").status, 404);
}

}  // namespace
}  // namespace cubbet
