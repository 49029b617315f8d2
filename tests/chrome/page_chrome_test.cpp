#include "chrome/page_chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;

void SetPlazaGroup(CubbetSystem& system) {
  system.store.page.Update(
      [](PageParameters& p) { p.Data.Plaza = {"2", "#000080", "http://", "#FFFFE0", "5", "#800000"}; });
}

void SetSite(CubbetSystem& system, const std::string& name, const std::string& mail) {
  system.store.config.Update([&](TConfig& c) {
    c.CubbetName = name;
    c.SysopEMail = mail;
  });
}

TEST(PageChrome, EachButtonCellIsWrittenAsItsWholeLiteral) {
  const struct {
    const char* what;
    std::string cell;
    std::string expected;
  } cases[] = {
      {"a submit button", ButtonCell("Ｐｌａｚａ"_sj, "カベットプラザの表示"_sj),
       "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｐｌａｚａ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
       "onMouseOver=\"window.status='カベットプラザの表示'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj},
      // Neither text is escaped.
      {"a submit button with markup in its texts", ButtonCell("<B>", "a&b"),
       "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"<B>\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
       "onMouseOver=\"window.status='a&b'\" onMouseOut=\"window.status=''\"> </TD>\r\n"},
      {"a plain button that runs its script",
       ButtonCell("Ｃｌｏｓｅ"_sj, "このウィンドウを閉じる"_sj,
                  {.type = ButtonType::Plain, .onClick = "window.close()"}),
       "<TD WIDTH=80> <INPUT TYPE=\"button\" VALUE=\"Ｃｌｏｓｅ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
       "onClick=\"window.close()\" "
       "onMouseOver=\"window.status='このウィンドウを閉じる'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj},
      // The settings forms' own pair spell the attribute of the label in lower case.
      {"the Submit of a settings form", SubmitCell(),
       "<TD WIDTH=80> <INPUT TYPE=\"submit\" value=\"Ｓｕｂｍｉｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
       "onMouseOver=\"window.status='設定内容を送信'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj},
      {"the Reset of a settings form", ResetCell(),
       "<TD WIDTH=80> <INPUT TYPE=\"reset\" value=\"Ｒｅｓｅｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
       "onMouseOver=\"window.status='設定内容をクリア'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cell, c.expected) << c.what;
}

TEST(PageChrome, PasswordMaskIsThatManyCharactersOfCodeOne) {
  EXPECT_EQ(PasswordMask(0), "");
  EXPECT_EQ(PasswordMask(-3), "");
  EXPECT_EQ(PasswordMask(1), "\x01");
  EXPECT_EQ(PasswordMask(3), "\x01\x01\x01");
  EXPECT_EQ(PasswordMask(8), std::string(8, '\x01'));
}

TEST(PageChrome, PageBannerDrawsTheTitleTableAndTheMailLineOnlyWhenSet) {
  struct Case {
    std::string name;
    std::string mail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "", "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R</P>\r\n"},
      // The site name is the administrator's and reaches the page unescaped.
      {"<I>カベット広場</I> & Co"_sj, "sysop@example.test",
       "<TABLE BORDER=\"2\" BORDERCOLOR=\"#000080\" BGCOLOR=\"#FFFFE0\" BACKGROUND=\"http://\" "
       "ALIGN=\"center\"><TR><TD>\r\n"
       "<FONT SIZE=\"5\" COLOR=\"#800000\"><B><I>カベット広場</I> & Co</B></FONT>\r\n"
       "</TD></TR></TABLE>\r\n"
       "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R"
       "<BR><A href=\"mailto:sysop@example.test\">mailto <B>カベット管理者</B></A>\r\n"
       "</P>\r\n"_sj},
      {"カベット広場"_sj, "",
       "<TABLE BORDER=\"2\" BORDERCOLOR=\"#000080\" BGCOLOR=\"#FFFFE0\" BACKGROUND=\"http://\" "
       "ALIGN=\"center\"><TR><TD>\r\n"
       "<FONT SIZE=\"5\" COLOR=\"#800000\"><B>カベット広場</B></FONT>\r\n"
       "</TD></TR></TABLE>\r\n"
       "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R</P>\r\n"_sj},
      {"", "sysop@example.test",
       "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R"
       "<BR><A href=\"mailto:sysop@example.test\">mailto <B>カベット管理者</B></A>\r\n"
       "</P>\r\n"_sj},
      // The mail address cannot end its attribute or open a tag.
      {"", "x\" onclick=\"alert(1)\"><b>@example.test",
       "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R"
       "<BR><A href=\"mailto:x&quot; onclick=&quot;alert(1)&quot;&gt;&lt;b&gt;@example.test\">mailto "
       "<B>カベット管理者</B></A>\r\n"
       "</P>\r\n"_sj},
  };
  testing::TestSystem t;
  SetPlazaGroup(*t.system);
  for (const Case& c : cases) {
    SetSite(*t.system, c.name, c.mail);
    EXPECT_EQ(PageBanner(t.system->store), c.expected) << Cp932ToUtf8(c.name) << " / " << c.mail;
  }
}

TEST(PageChrome, CubbetPageBannerShowsTheCubbetNameEscaped) {
  testing::TestSystem t;
  SetPlazaGroup(*t.system);
  SetSite(*t.system, "カベット広場"_sj, "sysop@example.test");
  t.system->store.cubbets.Install(7)->record.Update(
      [](CubbetRecord& r) { r.Name = "<script>alert(1)</script> & 表示"_sj; });
  t.system->store.cubbets.Install(9);

  const auto banner = [](const std::string& shownName) {
    return "<TABLE BORDER=\"2\" BORDERCOLOR=\"#000080\" BGCOLOR=\"#FFFFE0\" BACKGROUND=\"http://\" "
           "ALIGN=\"center\"><TR><TD>\r\n"
           "<FONT SIZE=\"5\" COLOR=\"#800000\"><B>" +
           shownName +
           "</B></FONT>\r\n"
           "</TD></TR></TABLE>\r\n"
           "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R"
           "<BR><A href=\"mailto:sysop@example.test\">mailto <B>カベット管理者</B></A>\r\n"
           "</P>\r\n"_sj;
  };
  EXPECT_EQ(CubbetPageBanner(t.system->store, 7),
            banner("&lt;script&gt;alert(1)&lt;/script&gt;&nbsp;&amp;&nbsp;表示"_sj));
  // A slot without a record, an empty slot and numbers that are no cubbet show no name.
  for (int n : {9, 8, 0, 101, -1}) EXPECT_EQ(CubbetPageBanner(t.system->store, n), banner("")) << n;

  // Without a site name there is no title table, whatever the cubbet's name.
  SetSite(*t.system, "", "");
  EXPECT_EQ(CubbetPageBanner(t.system->store, 7), "<P ALIGN=right SIZE=2>CGI Cubbet Ver.3.04.71520093R</P>\r\n");
}

TEST(PageChrome, PageTitleUsesTheTitleGroupAsItIs) {
  testing::TestSystem t;
  t.system->store.page.Update([](PageParameters& p) { p.Data.Title = {"0", "#", "http://", "#", "4", "#008000"}; });
  EXPECT_EQ(PageTitle(t.system->store, "システムログ <一覧>"_sj),
            "<P><FONT COLOR=\"#008000\" SIZE=\"4\"><B>【システムログ <一覧>】</B></FONT></P>\r\n"_sj);

  // A colour of "#" (no colour) is written as it is.
  t.system->store.page.Update([](PageParameters& p) { p.Data.Title.Textcolor = "#"; });
  EXPECT_EQ(PageTitle(t.system->store, "設定"_sj), "<P><FONT COLOR=\"#\" SIZE=\"4\"><B>【設定】</B></FONT></P>\r\n"_sj);
}

TEST(PageChrome, SubmitResetBarIsTheFramedPairOfButtons) {
  EXPECT_EQ(SubmitResetBar(),
            "<P><TABLE BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n"
            "<TABLE><TR>\r\n"
            "<TD WIDTH=80> <INPUT TYPE=\"submit\" value=\"Ｓｕｂｍｉｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
            "onMouseOver=\"window.status='設定内容を送信'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
            "<TD WIDTH=80> <INPUT TYPE=\"reset\" value=\"Ｒｅｓｅｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
            "onMouseOver=\"window.status='設定内容をクリア'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
            "</TR></TABLE>\r\n"
            "</TD></TR></TABLE></P>\r\n"_sj);
}

}  // namespace
}  // namespace cubbet
