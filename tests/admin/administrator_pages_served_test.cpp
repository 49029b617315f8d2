// The administrator pages behind the embedded web server, reached as a browser reaches them, with
// an administrator session opened in the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "admin/posted_form.h"
#include "platform/http/request.h"
#include "session/session_table.h"
#include "support/served_site.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so that an action or a relative link can be appended as it stands.
const std::string kModule = "/cubbet/cgi_cubbet.dll/";

// Gives each test its own served site with an open store and one administrator session, whose id
// the requests carry as their Session parameter.
class ServedAdministratorPages : public ::testing::Test {
 protected:
  ServedAdministratorPages() {
    // Has to be written before the first request, whose start-up loads the settings from it.
    testing::WriteFile(t_.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n");
    EXPECT_EQ(site_.Get(kModule + "Plaza").status, 200);  // opens the store
    Request from;
    from.RemoteAddr = "127.0.0.1";
    // Opened in the session table directly, so no password is registered or typed. The address is
    // the one the served requests come from, as the log line checked below shows.
    session_ = std::to_string(SignInAdministrator(site_.system().session, from, testing::kTestHostName));
  }

  testing::ServedSite site_;
  testing::TestSystem& t_ = site_.test();
  std::string session_;
};

TEST_F(ServedAdministratorPages, ANewPageColourShowsOnThePlaza) {
  const auto form = site_.Post(kModule + "SetHtml", "Session=" + session_);
  ASSERT_EQ(form.status, 200);
  EXPECT_EQ(form.Header("Content-Type"), "text/html; charset=Shift_JIS");

  // The update is built from the form just served, with the one field changed, so the test also
  // covers that the page's own form can be posted back.
  const auto updated = site_.Post(kModule + "UpdateHtml", testing::PostedForm(form.body, {{"BodyBgcolor", "#336699"}}));
  ASSERT_EQ(updated.status, 200);
  const std::string newBody = "<BODY BGCOLOR=\"#336699\" TEXT=\"#000000\">\r\n";
  EXPECT_NE(updated.body.find("</HEAD>\r\n" + newBody), std::string::npos);

  // Once with the administrator's session and once without any: the colour belongs to the site,
  // not to the session that set it.
  for (const auto& plaza : {site_.Post(kModule + "Plaza", "Session=" + session_), site_.Get(kModule + "Plaza")}) {
    EXPECT_EQ(plaza.status, 200);
    EXPECT_NE(plaza.body.find("</HEAD>\r\n" + newBody), std::string::npos);
  }
}

TEST_F(ServedAdministratorPages, TheListsLinkOpensTheLogAsPlainText) {
  const auto list = site_.Get(kModule + "SystemLog?Session=" + session_);
  ASSERT_EQ(list.status, 200);
  const std::string opening = "<A HREF=\"./";
  const std::size_t at = list.body.find(opening);
  ASSERT_NE(at, std::string::npos);
  const std::size_t begin = at + opening.size();
  // Takes the text from behind "./" up to the closing quote, which leaves a link that can be
  // appended to kModule.
  const std::string link = list.body.substr(begin, list.body.find('"', begin) - begin);
  EXPECT_EQ(link, "Cubb_0311.log?Session=" + session_ + "&FileName=Cubb_0311.log");

  const auto view = site_.Get(kModule + link);
  EXPECT_EQ(view.status, 200);
  EXPECT_EQ(view.Header("Content-Type"), "text/plain; charset=Shift_JIS");
  EXPECT_EQ(view.Header("X-Content-Type-Options"), "nosniff");
  // The log as it was sent: its last line is this very request's.
  EXPECT_EQ(view.body, t_.Log());
  EXPECT_TRUE(view.body.ends_with("[GET]  /" + link.substr(0, link.find('?')) + "[Default]?" +
                                  link.substr(link.find('?') + 1) + " ; (127.0.0.1)\r\n"));

  // The file really exists, so the empty body shows that a FileName with a folder in it is
  // refused, not that nothing was found. The refusal still answers 200.
  fs::create_directory(t_.site.path() / "Cubb_sub");
  testing::WriteFile(t_.site.path() / "Cubb_sub" / "Cubb_in.log", "a log of another folder");
  const auto refused = site_.Get(kModule + "Cubb_in.log?Session=" + session_ + "&FileName=Cubb_sub%2FCubb_in.log");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body, "");
}

}  // namespace
}  // namespace cubbet
