// A visitor's way through the service over real HTTP: claim, set up, come back, share publicly, clear
// out and give up.
#include <gtest/gtest.h>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_settings_page.h"
#include "pages/plaza_page.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "support/served_site.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::SessionOf;

constexpr const char* kModule = "/cubbet/cgi_cubbet.dll";

TEST(VisitorJourney, ClaimSetUpComeBackAndShareThroughTheBbsEntry) {
  testing::ServedSite site;
  testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
  ASSERT_EQ(site.Get(std::string(kModule) + "/Plaza").status, 200);
  CubbetSystem& system = site.system();

  // A free door claimed with a password: the new owner lands on the settings form.
  const auto claimed = site.Post(std::string(kModule) + "/Logon", "Mode=1&Session=&CubbetNo=3&CubbetPW=Secret");
  ASSERT_EQ(claimed.status, 200);
  const std::string owner =
      SessionOf(claimed.body.substr(claimed.body.find("<FORM METHOD=\"POST\" ACTION=\"./CubbetCfg\"")));
  ASSERT_FALSE(owner.empty());
  EXPECT_TRUE(claimed.body.starts_with("<HTML><HEAD><TITLE>Cubbet Logon</TITLE>\r\n"));
  EXPECT_NE(claimed.body.find(CubbetSettingsPage(system, FindSession(system.session, owner), 3, owner)),
            std::string::npos);

  // Name and mail address make the cubbet configured.
  const std::string settings = "Session=" + owner +
                               "&CubbetNo=3&CubbetName=My+Box&OwnerPW=%01%01%01%01%01%01&PublicPW="
                               "&EMail=me%40example.jp&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5";
  const auto stored = site.Post(std::string(kModule) + "/CubbetCfg", settings);
  EXPECT_EQ(stored.body, PageFrame(system.store, "<TITLE>Cubbet Configuration</TITLE>\r\n", "",
                                   PageBanner(system.store) + "<H3>カベット # 3  の設定を更新しました</H3>\r\n"_sj +
                                       CubbetSettingsPage(system, FindSession(system.session, owner), 3, owner)));

  // The door now carries the name.
  const auto plaza = site.Get(std::string(kModule) + "/Plaza");
  EXPECT_NE(plaza.body.find("<INPUT TYPE=\"submit\" VALUE=\"My&nbsp;Box\">"), std::string::npos);

  // Back later without the old session, the password typed in other letter case.
  const auto back = site.Post(std::string(kModule) + "/Logon", "Mode=2&Session=&CubbetNo=3&CubbetPW=sECRET");
  const std::string again = SessionOf(back.body.substr(back.body.find("</TABLE>")));
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, owner);
  EXPECT_TRUE(back.body.starts_with("<HTML><HEAD><TITLE>Cubbet Logon</TITLE>\r\n"));
  EXPECT_NE(back.body.find(ContentsListPage(system, FindSession(system.session, again), 3, again)), std::string::npos);
  EXPECT_NE(back.body.find(" : 何も入っていません"_sj), std::string::npos);

  // Opened to the public, anyone reaches it through the BBS entry by its number alone.
  site.Post(std::string(kModule) + "/CubbetCfg",
            "Session=" + again +
                "&CubbetNo=3&CubbetName=My+Box&OwnerPW=%01&PublicPW=&EMail=me%40example.jp&PublicF=1&PublicW=0"
                "&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5");
  const auto bbs = site.Get(std::string(kModule) + "/Bbs?CubbetNo=3");
  const std::string visitor = SessionOf(bbs.body);
  ASSERT_FALSE(visitor.empty());
  EXPECT_EQ(bbs.body, PageFrame(system.store, "<TITLE>Cubbet BBS</TITLE>\r\n", GetContentScript(),
                                CubbetPageBanner(system.store, 3) +
                                    ContentsListPage(system, FindSession(system.session, visitor), 3, visitor)));
}

TEST(VisitorJourney, DeleteAContentThroughTheListAndGiveTheCubbetUpThroughTheMenu) {
  testing::ServedSite site;
  testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
  const std::string module = kModule;
  const auto claimed = site.Post(module + "/Logon", "Mode=1&Session=&CubbetNo=3&CubbetPW=Secret");
  const std::string owner =
      SessionOf(claimed.body.substr(claimed.body.find("<FORM METHOD=\"POST\" ACTION=\"./CubbetCfg\"")));
  ASSERT_FALSE(owner.empty());
  site.Post(module + "/CubbetCfg", "Session=" + owner + "&CubbetNo=3&CubbetName=Box&OwnerPW=%01&EMail=me%40example.jp");
  for (const char* text : {"first", "second"}) {
    site.Post(module + "/PutText", "Session=" + owner + "&CubbetNo=3&Title=t&Message=" + text);
  }
  CubbetSystem& system = site.system();

  // The box of content 1 ticked in the delete form of the list.
  const auto deleted = site.Post(module + "/DeleteCont", "Session=" + owner + "&CubbetNo=3&1=ON");
  ASSERT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, PageFrame(system.store, "<TITLE>List of Cubbet Contents</TITLE>\r\n", GetContentScript(),
                                    PageBanner(system.store) + "<H3>1 ヶのコンテンツを削除しました</H3>\r\n"_sj +
                                        ContentsListPage(system, FindSession(system.session, owner), 3, owner)));
  EXPECT_NE(deleted.body.find("name=\"2\" value=\"ON\""), std::string::npos);
  EXPECT_EQ(deleted.body.find("name=\"1\" value=\"ON\""), std::string::npos);

  // The menu's Cancel button posts the session and the number; the plaza shows the door free again.
  const auto cancelled = site.Post(module + "/Cancel", "Session=" + owner + "&CubbetNo=3");
  ASSERT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.body, PageFrame(system.store, "<TITLE>Cubbet Plaza</TITLE>\r\n", "",
                                      "<H3>カベット # 3 の使用をやめました</H3>\r\n"_sj + PageBanner(system.store) +
                                          PlazaPage(system, FindSession(system.session, owner), owner)));
  EXPECT_NE(site.Get(module + "/Plaza")
                .body.find("<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"1\">\r\n"
                           "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"\">\r\n"
                           "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"3\">\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace cubbet
