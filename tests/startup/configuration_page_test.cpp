/*
 * Pins the page that ConfigurationPage returns for one alias, including its line ends, so a
 * changed byte in the markup or the Japanese text fails the test.
 */
#include "startup/configuration_page.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

// The alias appears in quotes in the heading. The form posts the field LocalPath to ./SetCgiDir, a
// relative address, so it resolves below the folder that the page was requested from.
TEST(ConfigurationPage, AsksForTheLocalPathOfTheAlias) {
  EXPECT_EQ(
      ConfigurationPage("box"),
      "<HTML><HEAD><TITLE>Configuration</TITLE>\r\n</HEAD><BODY>\r\n"
      "<H2>仮想デイレクトリ \"box\" に対応する物理デイレクトリを自動認識できませんでした</H3><HR>\r\n"
      "<H3>物理ディレクトリ(ローカルパス)を入力して送信してください</H3>\r\n"
      "<FORM METHOD=\"POST\" ACTION=\"./SetCgiDir\">\r\n<TABLE>\r\n<TR>"
      "<TD><B>仮想ディレクトリのローカルパス :</B></TD> <TD><INPUT TYPE=\"text\" SIZE=50 NAME=\"LocalPath\"></TD>\r\n"
      "</TR>\r\n</TABLE>\r\n<TABLE>\r\n<TR>"
      "<TD WIDTH=80> <INPUT TYPE=\"submit\" value=\"Ｓｕｂｍｉｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
      "onMouseOver=\"window.status='設定内容を送信'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
      "<TD WIDTH=80> <INPUT TYPE=\"reset\" value=\"Ｒｅｓｅｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
      "onMouseOver=\"window.status='設定内容をクリア'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
      "</TR>\r\n</TABLE>\r\n</FORM>\r\n</BODY>\r\n</HTML>\r\n"_sj);
}

}  // namespace
}  // namespace cubbet
