/*
 * Checks the HTML that PlazaHandler answers for configurations, cubbets and session texts set up
 * directly in a test system. The tests change the store, post a form that carries the session
 * text, and compare the page as a whole, by its tail or by counting pieces. Expected pages mix
 * literal HTML with the output of the shared chrome functions, so the banner and the menu are
 * taken as those functions give them and are not spelled out here. The last test calls
 * EndSessionToPlaza directly instead of posting a request.
 */
#include "pages/plaza_page.h"

#include <gtest/gtest.h>

#include "chrome/action_menu.h"
#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "platform/cp932.h"
#include "session/lookup_throttle.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"
#include "store/html_parameters.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;

class Plaza : public ::testing::Test {
 protected:
  Plaza() {
    const THtmlData html = DefaultHtmlData();
    // Data and tags go in as one value, the tags built from that same data. A test that wants
    // other HTML has to build the tags again with it.
    t.system->store.page.Set({html, BuildPageTags(html)});
    // The whole-page test spells out exactly two doors, so MaxCubbet = 2 is part of its expected
    // text. Tests that need another limit or a closed service update the configuration again
    // before they ask for the page.
    t.system->store.config.Update([](TConfig& c) {
      c.Status = true;
      c.MaxCubbet = 2;
      c.UserSecurity = 2;
      c.ConfigSecurity = 2;
    });
    // Sessions are opened and pages requested from this one address. Failed look-ups are counted
    // per address, so the suspension test depends on its failures and its page requests sharing
    // it.
    request.RemoteAddr = "192.0.2.5";
  }

  // Installs the cubbet's record and sets the two fields the doors are drawn from. A number that
  // was not taken has no record here and is expected as a free door.
  void Take(int number, std::string name, bool used) {
    t.system->store.cubbets.Install(number)->record.Update([&](CubbetRecord& r) {
      r.Name = std::move(name);
      r.UsedFlag = used;
    });
  }

  // A session bound to a cubbet, as the logon leaves it.
  std::string Session(std::uint8_t kind, int cubbet) {
    // The session is opened first and bound afterwards through its entry, which skips the password
    // check of a real logon. The result is the id in decimal, the form in which a page's hidden
    // Session field carries it.
    const int slot = OpenSession(t.system->session, request, "client.example.test");
    const SessionRef session = SessionAt(t.system->session, slot);
    session.entry->Binding = {kind, cubbet};
    return std::to_string(session.entry->SessionId);
  }

  // The text is put into the form body without encoding, so a caller must not pass characters that
  // have a meaning there, such as & or %.
  std::string Page(const std::string& sessionText) {
    Request post = request;
    post.Method = "POST";
    post.ContentFields = FormFields::Parse("Session=" + sessionText);
    Response response;
    PlazaHandler(*t.system, post, response, "");
    return response.Content;
  }

  testing::TestSystem t;
  Request request;
};

// One door as the plaza draws it, in the colours of the defaults.
std::string Door(int number, const std::string& mode, const std::string& label, bool used, const std::string& session) {
  // The same two colours stand in the legend of the whole-page test: #FFC0CB beside the label for
  // unused, #FFFF00 beside the one for in use.
  const std::string bgcolor = used ? "#FFFF00" : "#FFC0CB";
  const std::string n = std::to_string(number);
  return "<TD WIDTH=200 BORDER=\"2\" BORDERCOLOR=\"#000000\" BGCOLOR=\"" + bgcolor +
         "\" BACKGROUND=\"http://\">\r\n"
         "<FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"" +
         mode +
         "\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
         session +
         "\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"" +
         n +
         "\">\r\n"
         "<TABLE><TR>\r\n"
         "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"3\" COLOR=\"#000000\"><B>" +
         n +
         "</B></FONT></TD>\r\n"
         "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"submit\" VALUE=\"" +
         label +
         "\"></TD>\r\n"
         "</TR><TR>\r\n"
         "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"3\" COLOR=\"#000000\">PW </FONT></TD>\r\n"
         "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD>\r\n"
         "</TR></TABLE>\r\n"
         "</FORM></TD>\r\n";
}

TEST_F(Plaza, TheWholePageOfAVisitorWithoutSession) {
  // The name holds a character that HTML reserves and a space, so the label shows both
  // replacements: "A<b c" becomes "A&lt;b&nbsp;c".
  Take(2, "A<b c", true);
  const std::string expected =
      "<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>\r\n</HEAD>\r\n"
      "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n" +
      PageBanner(t.system->store) +
      "<TABLE><TR>\r\n"
      "<TD><FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n"
      "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"0\">\r\n"
      "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"\">\r\n"
      "<TABLE>\r\n"
      "<TR><TD WIDTH=120><B>カベット番号 :</B></TD>\r\n"_sj
      "<TD WIDTH=120><INPUT TYPE=\"text\" SIZE=14 NAME=\"CubbetNo\"></TD></TR>\r\n"
      "<TR><TD WIDTH=120><B>パスワード :</B></TD>\r\n"_sj
      "<TD WIDTH=120><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD></TR>\r\n"
      "</TABLE>\r\n" +
      SubmitResetBar() +
      "</FORM></TD>\r\n"
      "<TD><P>左の入力ボックスにカベット番号と PW を入力して <INPUT TYPE=\"button\" value=\"Ｓｕｂｍｉｔ\" "
      "STYLE=\"HEIGHT: 22px; WIDTH: 80px\"> ボタンをクリックするか，下のカベット扉に PW を入力して扉のボタンをクリック"
      "してください</P>\r\n"_sj
      "<TABLE ALIGN=center CELLSPACING=\"5\" CELLPADDING=\"5\"><TR><TD>\r\n"
      "<TABLE BORDER=\"2\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFC0CB\" BACKGROUND=\"http://\"><TR><TD><FONT SIZE=\"3\" "
      "COLOR=\"#000000\"><B>未使用</B></FONT></TD></TR></TABLE>\r\n"_sj
      "</TD><TD>\r\n"
      "<TABLE BORDER=\"2\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFF00\" BACKGROUND=\"http://\"><TR><TD><FONT SIZE=\"3\" "
      "COLOR=\"#000000\"><B>使用中</B></FONT></TD></TR></TABLE>\r\n"_sj
      "</TD></TR></TABLE>\r\n"
      "</TD></TR></TABLE>\r\n"
      "<HR><TABLE BORDER=\"2\">\r\n"
      "<TR>\r\n" +
      Door(1, "1", "OPEN", false, "") + Door(2, "2", "A&lt;b&nbsp;c", true, "") +
      "</TR>\r\n"
      "</TABLE>\r\n"
      "<HR>\r\n" +
      ActionMenu("", -1, {}) + "</BODY></HTML>\r\n";
  EXPECT_EQ(Page(""), expected);
}

TEST_F(Plaza, DoorsStandFiveToARow) {
  t.system->store.config.Update([](TConfig& c) { c.MaxCubbet = 12; });
  // Installed, but without a name and with UsedFlag still false. Its door is expected in the
  // in-use colour with mode 2 and a label of its own, so the existence of the record counts here,
  // not the flag.
  Take(4, "", false);
  const std::string page = Page("");
  const std::size_t grid = page.find("<HR><TABLE BORDER=\"2\">\r\n");
  ASSERT_NE(grid, std::string::npos);
  const std::size_t gridEnd = page.find("</TABLE>\r\n<HR>\r\n", grid);
  // The row pattern runs on into the door's cell because each door contains a small table with
  // rows of its own. Those go on with a cell of width 70 and so are not counted.
  const std::string rowStart = "<TR>\r\n<TD WIDTH=200", door = "<TD WIDTH=200";
  std::vector<int> rows;
  // A row's first door begins 6 characters after the row does, so the 0 is already pushed when
  // that door is counted. Twelve doors give 5, 5 and 2.
  for (std::size_t at = grid; at < gridEnd; ++at) {
    if (page.compare(at, rowStart.size(), rowStart) == 0) rows.push_back(0);
    if (page.compare(at, door.size(), door) == 0) ++rows.back();
  }
  EXPECT_EQ(rows, (std::vector<int>{5, 5, 2}));
  EXPECT_NE(page.find(Door(4, "2", "* 設定未了 *"_sj, true, "")), std::string::npos);
  EXPECT_NE(page.find(Door(12, "1", "OPEN", false, "")), std::string::npos);
  EXPECT_EQ(page.find("VALUE=\"13\""), std::string::npos);
}

TEST_F(Plaza, NoDoorAboveTheLastCubbetWhateverMaxCubbetSays) {
  // 150 lies above the highest cubbet number, so the doors must stop at 100 and not follow the
  // setting.
  t.system->store.config.Update([](TConfig& c) { c.MaxCubbet = 150; });
  const std::string page = Page("");
  EXPECT_NE(page.find("NAME=\"CubbetNo\" VALUE=\"100\""), std::string::npos);
  EXPECT_EQ(page.find("NAME=\"CubbetNo\" VALUE=\"101\""), std::string::npos);
}

TEST_F(Plaza, AClosedServiceShowsTheBannerAndTheNoticeOnly) {
  t.system->store.config.Update([](TConfig& c) { c.Status = false; });
  EXPECT_EQ(Page(""),
            "<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>\r\n</HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n" +
                PageBanner(t.system->store) + "<center><H3>閉鎖中です</H3></center>\r\n"_sj + "</BODY></HTML>\r\n");
}

TEST_F(Plaza, TheMenuFollowsTheSession) {
  using B = MenuButton;
  struct Case {
    std::uint8_t kind;
    int cubbet;
    MenuButtons buttons;
  };
  // Buttons for a cubbet's settings and contents need a session bound to a cubbet, even for the
  // administrator: with 0 the three system buttons and the logoff remain. The owner bound to -1 is
  // left with the logoff alone.
  const Case cases[] = {
      {kOwner, 7, B::Setting | B::Contents | B::Cancel | B::Logoff},
      {kShared, 7, B::Logoff},
      {kVisitor, 7, B::Logoff},
      {kAdministrator, 7, B::Config | B::SetHtml | B::SystemLog | B::Setting | B::Contents | B::Cancel | B::Logoff},
      {kAdministrator, 0, B::Config | B::SetHtml | B::SystemLog | B::Logoff},
      {kOwner, -1, B::Logoff},
  };
  for (const Case& c : cases) {
    const std::string session = Session(c.kind, c.cubbet);
    const std::string page = Page(session);
    // The line naming the current cubbet is expected for positive numbers; 0 and -1 both mean that
    // there is none to name.
    const std::string line = c.cubbet > 0 ? CurrentCubbetLine(c.cubbet) : "";
    EXPECT_TRUE(page.ends_with("<HR>\r\n" + line + ActionMenu(session, c.cubbet, c.buttons) + "</BODY></HTML>\r\n"))
        << int(c.kind) << " " << c.cubbet;
    EXPECT_NE(page.find("NAME=\"Session\" VALUE=\"" + session + "\""), std::string::npos);
  }
}

TEST_F(Plaza, AStaleOrHostileSessionTextGivesThePlazaWithoutSession) {
  const std::string page = Page("\"><script>alert(1)</script>");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  // The menu is built from the same raw text, and the page was just found free of the script tag,
  // so ActionMenu itself has to escape what it is given.
  EXPECT_TRUE(page.ends_with("<HR>\r\n" + ActionMenu("\"><script>alert(1)</script>", -1, {}) + "</BODY></HTML>\r\n"));
}

TEST_F(Plaza, WhileTheClientsLookUpsAreSuspendedASessionTextGetsTheCannotAccessPage) {
  // Opened before the failures below, so that a valid session text is at hand while look-ups are
  // suspended. The page without a session is kept for comparison, as it needs no look-up and must
  // stay the same.
  const std::string session = Session(kOwner, 1);
  const std::string withoutSession = Page("");
  for (int i = 0; i < t.system->deployment().failedLookupsPerAddress; ++i)
    CheckSession(t.system->session, "abc", request);
  EXPECT_EQ(Page(session), CannotAccessPage(t.system->store));
  EXPECT_EQ(Page("abc"), CannotAccessPage(t.system->store));
  EXPECT_EQ(Page(""), withoutSession);

  *t.steadyNow = t.steadyNow->load() + LookupThrottle::kCoolDown;
  // The steady clock now stands one full cool-down later. The session opened at the start must
  // work again with its binding intact, which shows that the suspension did not close it.
  const MenuButtons owner = MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel | MenuButton::Logoff;
  EXPECT_TRUE(Page(session).ends_with(CurrentCubbetLine(1) + ActionMenu(session, 1, owner) + "</BODY></HTML>\r\n"));
}

TEST_F(Plaza, EndSessionToPlazaClosesTheSessionAndShowsAPlazaWithoutIt) {
  t.SetCgiDirectory();
  std::string sessionText = Session(kNotYetBound, 0);
  // Looked up before the call, because EndSessionToPlaza empties the session text. The reference
  // is what still supplies the id for the check that the session can no longer be found.
  const SessionRef session = FindSession(t.system->session, sessionText);
  std::string body = "refused<HR>\r\n";
  EndSessionToPlaza(*t.system, session, body, sessionText);
  EXPECT_EQ(sessionText, "");
  EXPECT_FALSE(FindSession(t.system->session, std::to_string(session.entry->SessionId)));
  // rfind with position 0 tests for a prefix: the text already in the body must stay in front,
  // followed by the notice and then the plaza.
  EXPECT_EQ(
      body.rfind("refused<HR>\r\n*** セッションは切断されました ***<HR>\r\n"_sj + PlazaPage(*t.system, {}, ""), 0), 0u);
}

}  // namespace
}  // namespace cubbet
