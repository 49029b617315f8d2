#include "chrome/action_menu.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

const std::string kMenuStart =
    "<P><TABLE BORDER=5 BORDERCOLOR=maroon><TR><TD>\r\n"
    "<TABLE><TR>\r\n";
const std::string kHelpAndMenuEnd =
    "<FORM METHOD=\"GET\" ACTION=\"../CubbHelp.html\" TARGET=\"_blank\">\r\n"
    "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｈｅｌｐ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onMouseOver=\"window.status='CubbHelp.html を開く'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
    "</FORM>\r\n"
    "</TR></TABLE>\r\n"
    "</TD></TR></TABLE></P>\r\n"_sj;

TEST(ActionMenu, WithoutButtonsHoldsTheHelpFormAlone) {
  EXPECT_EQ(ActionMenu("4711", 12, {}), kMenuStart + kHelpAndMenuEnd);
}

TEST(ActionMenu, ShowsEveryButtonInTheMenuOrderWithItsHiddenFields) {
  const MenuButtons all = MenuButton::Config | MenuButton::Setting | MenuButton::Contents | MenuButton::Plaza |
                          MenuButton::Logoff | MenuButton::Cancel | MenuButton::SetHtml | MenuButton::SystemLog;
  EXPECT_EQ(
      ActionMenu("4711", 12, all),
      kMenuStart +
          "<FORM METHOD=\"POST\" ACTION=\"./Config\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｃｏｎｆｉｇ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='カベット管理者の設定'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM METHOD=\"POST\" ACTION=\"./SetHtml\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"ＨＴＭＬ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='HTML ページパラメータの設定'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM METHOD=\"GET\" ACTION=\"./SystemLog\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"ＳｙｓＬｏｇ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='システムログの閲覧'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM METHOD=\"POST\" ACTION=\"./Setting\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"12\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｓｅｔｔｉｎｇ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='カベット # 12 の設定'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM METHOD=\"POST\" ACTION=\"./Contents\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"12\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｃｏｎｔｅｎｔｓ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='カベット # 12 のコンテンツリスト'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM METHOD=\"POST\" ACTION=\"./Plaza\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｐｌａｚａ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='カベットプラザの表示'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"
          "<FORM NAME=\"CancelForm\" METHOD=\"POST\" ACTION=\"./Cancel\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"12\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"button\" VALUE=\"Ｃａｎｃｅｌ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onClick=\"CancelCubbet()\" onMouseOver=\"window.status='使用権の放棄'\" onMouseOut=\"window.status=''\"> "
          "</TD>\r\n"
          "</FORM>\r\n"
          "<SCRIPT LANGUAGE=\"JavaScript\"><!---\r\n"
          "function CancelCubbet(){\r\n"
          "if ( confirm (\"本当にカベット # 12 の使用権を放棄しますか？\")){\r\n"
          "document.CancelForm.submit();\r\n"
          "}}\r\n"
          "//--->\r\n"
          "</SCRIPT>\r\n"
          "<FORM METHOD=\"GET\" ACTION=\"./Logoff\">\r\n"
          "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"4711\">\r\n"
          "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｌｏｇｏｆｆ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
          "onMouseOver=\"window.status='セッションの切断'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
          "</FORM>\r\n"_sj +
          kHelpAndMenuEnd);
}

TEST(ActionMenu, ShowsOnlyTheButtonsAskedFor) {
  EXPECT_EQ(ActionMenu("9", 3, MenuButton::Logoff | MenuButton::Plaza),
            kMenuStart +
                "<FORM METHOD=\"POST\" ACTION=\"./Plaza\">\r\n"
                "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"9\">\r\n"
                "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｐｌａｚａ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
                "onMouseOver=\"window.status='カベットプラザの表示'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
                "</FORM>\r\n"
                "<FORM METHOD=\"GET\" ACTION=\"./Logoff\">\r\n"
                "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"9\">\r\n"
                "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｌｏｇｏｆｆ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
                "onMouseOver=\"window.status='セッションの切断'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
                "</FORM>\r\n"_sj +
                kHelpAndMenuEnd);
}

TEST(ActionMenu, SessionTextCannotLeaveItsAttribute) {
  const std::string menu = ActionMenu("1\"><script>", 1, MenuButton::Logoff);
  EXPECT_NE(menu.find("<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"1&quot;&gt;&lt;script&gt;\">\r\n"),
            std::string::npos);
  EXPECT_EQ(menu.find("<script>"), std::string::npos);
}

TEST(ActionMenu, CurrentCubbetLineNamesTheCubbet) {
  EXPECT_EQ(CurrentCubbetLine(42), "<H3>現在アクセス中のカベット # は 42 番です</H3>\r\n"_sj);
}

}  // namespace
}  // namespace cubbet
