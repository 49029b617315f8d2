#include "admin/logoff_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <regex>
#include <string>

#include "chrome/page_chrome.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/open_site.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// The log is compared with this fixed stamp, so the tests rely on the site's clock standing at
// that time.
const std::string kLogStamp = "11/20 09:05:33 : ";
// Closes the window only when the browser gave one: a blocked popup is null.
const std::string kClosesTheContentsWindow =
    "<SCRIPT LANGUAGE=\"JavaScript\"><!---\r\nvar W01;\r\nW01 = window.open(\"\", \"ContentsWindow\");\r\n"
    "if (W01) W01.close()\r\n//--->\r\n</SCRIPT>\r\n";

class Logoff : public ::testing::Test {
 protected:
  Response Run(const std::string& sessionText) {
    return site.Run(LogoffHandler, site.Get("/Logoff", "Session=" + sessionText));
  }

  std::string Page(bool banner, const std::string& halt = "") {
    return "<HTML><HEAD><TITLE>CGI Cubbet Plaza Logoff</TITLE></HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
           (banner ? PageBanner(system.store) : "") + "<H3>ＣＧＩ＿Ｃｕｂｂｅｔをログオフしました</H3><HR>\r\n"_sj +
           halt + kClosesTheContentsWindow + "</BODY></HTML>\r\n";
  }

  static std::string HaltAdviceAndForm(const std::string& ticket) {
    return "<H4><FONT COLOR=blue>ＣＧＩシステムを停止できます</FONT></H4>\r\n"
           "<B>CGI_Cubbet.dll のバージョンアップ (上書き更新) は CGI の停止状態でのみ可能です<BR>\r\n"
           "停止しなければ 「共有違反」でコピーできません<BR><BR>\r\n"
           "PWS あるいは IIS 4.0 では CGI を停止させると，同時に Web サーバも強制的に停止されることになります<BR>\r\n"
           "Web サーバが停止した場合，Web サーバを再起動する必要があります<BR><BR>\r\n"
           "IIS 5.0/5.1 では CGI_Cubbet.dll が置かれた仮想ディレクトリのプロパティで<BR>\r\n"
           "「アプリケーション保護」を [中] または [高] に設定<BR>\r\n"
           "しておくことにより，CGI を停止させても Web "
           "サーバは停止しませんので，あえて再起動する必要はありません<BR>\r\n"
           "（「アプリケーション保護」が [低] の設定の場合は Web サーバも停止します）<BR><BR>\r\n"
           "CGI システムを停止するには [Halt] ボタンをクリックしてください<BR></B>\r\n"_sj +
           "<FORM METHOD=\"POST\" ACTION=\"./Halt\" TARGET=\"_parent\">\r\n"
           "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
           ticket +
           "\">\r\n"
           "<P><TABLE BORDER=5 BORDERCOLOR=maroon><TR><TD>\r\n<TABLE><TR>\r\n"
           "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｈ ａ ｌ ｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
           "onMouseOver=\"window.status='CGI システムの停止'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj +
           "</TR></TABLE>\r\n</TD></TR></TABLE></P>\r\n</FORM>\r\n";
  }

  HaltTicket Ticket() {
    std::lock_guard guard(system.session.sessionLock);
    return system.session.haltTicket;
  }
  std::string SignIn() { return std::to_string(SignInAdministrator(system.session, site.Post("/Config", ""), "h")); }
  std::int32_t SessionCount() { return system.store.config.Get()->SessionCount; }
  std::string LogOf(int slot) { return kLogStamp + "*** Logoff ; Session[" + std::to_string(slot) + "]\r\n"; }

  testing::OpenSite site;
  CubbetSystem& system = *site.system;
};

struct VisitorCase {
  const char* label;
  std::uint8_t kind;
  bool viaBbs;
};

TEST_F(Logoff, AVisitorsLogoffEndsTheSessionWithoutHaltAdviceAndWithoutBannerAfterTheBbs) {
  const VisitorCase cases[] = {
      {"owner", kOwner, false},
      {"shared through the logon", kShared, false},
      {"shared through the BBS", kShared, true},
      {"visitor through the BBS", kVisitor, true},
  };
  for (const VisitorCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string session = site.SessionFor(c.kind, 3);
    SessionAt(system.session, 1).entry->ViaBbs = c.viaBbs;
    ASSERT_EQ(SessionCount(), 1);
    const std::string before = site.Log();

    EXPECT_EQ(Run(session).Content, Page(!c.viaBbs));
    EXPECT_EQ(site.Log().substr(before.size()), LogOf(1));
    EXPECT_FALSE(FindSession(system.session, session));
    EXPECT_EQ(SessionCount(), 0);
    EXPECT_EQ(Ticket().Ticket, "");
  }
}

TEST_F(Logoff, TheAdministratorsLogoffOffersTheHaltWithATicketOfItsOwnAndEmptiesTheAdministratorSlot) {
  site.SessionFor(kOwner, 3);
  const std::string administrator = SignIn();
  const std::string before = site.Log();

  const std::string page = Run(administrator).Content;
  const HaltTicket ticket = Ticket();
  EXPECT_EQ(page, Page(true, HaltAdviceAndForm(ticket.Ticket)));
  EXPECT_EQ(site.Log().substr(before.size()), LogOf(0));
  // Not the SessionId, which the query of the logoff itself carried.
  EXPECT_TRUE(std::regex_match(ticket.Ticket, std::regex("[0-9A-F]{32}")));
  EXPECT_EQ(ticket.ClientAddr, testing::kClientAddress);
  EXPECT_EQ(SessionAt(system.session, 0).entry->SessionId, 0);
  EXPECT_FALSE(FindSession(system.session, administrator));
  // The visitor's session stays, and the count is the visitors' alone.
  EXPECT_EQ(SessionCount(), 1);
  EXPECT_TRUE(SessionAt(system.session, 1));

  // The next administrator logoff hands out a new ticket in place of this one.
  Run(SignIn());
  EXPECT_NE(Ticket().Ticket, ticket.Ticket);
  EXPECT_EQ(Ticket().Ticket.size(), ticket.Ticket.size());
}

TEST_F(Logoff, AnAdministratorLoggedOnToACubbetGetsTheHaltAndLeavesTheAdministratorSlotAlone) {
  const std::string signedIn = SignIn();
  const std::string loggedOn = site.SessionFor(kAdministrator, 3);
  const std::string before = site.Log();

  const std::string page = Run(loggedOn).Content;
  EXPECT_EQ(page, Page(true, HaltAdviceAndForm(Ticket().Ticket)));
  EXPECT_EQ(site.Log().substr(before.size()), LogOf(1));
  EXPECT_FALSE(SessionAt(system.session, 1));
  EXPECT_EQ(SessionCount(), 0);
  EXPECT_EQ(std::to_string(SessionAt(system.session, 0).entry->SessionId), signedIn);
}

TEST_F(Logoff, ASessionTextThatNamesNoSessionGetsTheCannotAccessPageAndEndsNothing) {
  const std::string administrator = SignIn();
  const std::string visitor = site.SessionFor(kOwner, 3);
  const std::string cannotAccess = site.CannotAccess();
  for (const std::string text : {"", "abc", "0", "-7", "99999999x"}) {
    SCOPED_TRACE(text);
    const std::string before = site.Log();
    EXPECT_EQ(Run(text).Content, cannotAccess);
    EXPECT_EQ(site.Log().substr(before.size()), kLogStamp + "=== Cannot Access ===\r\n");
  }
  // The session is named by the query alone.
  EXPECT_EQ(site.Run(LogoffHandler, site.Post("/Logoff", "Session=" + visitor)).Content, cannotAccess);
  EXPECT_TRUE(FindSession(system.session, administrator));
  EXPECT_TRUE(FindSession(system.session, visitor));
  EXPECT_EQ(Ticket().Ticket, "");
}

}  // namespace
}  // namespace cubbet
