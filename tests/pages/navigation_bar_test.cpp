#include "pages/navigation_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

// A step form of the bar for content 7 of cubbet 4 and session 1234.
std::string StepForm(const std::string& action, const std::string& to, const std::string& label,
                     const std::string& status) {
  return "<FORM METHOD=\"POST\" ACTION=\"./" + action + "\">\r\n" +
         "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"1234\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"4\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Content\" VALUE=\"7\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"To\" VALUE=\"" +
         to + "\">\r\n" + "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"" + label +
         "\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" onMouseOver=\"window.status='" + status +
         "'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
         "</FORM>\r\n";
}

// One posts to GetContent and All to AllContent. The next side mirrors the order, with All first.
const std::string kPrevForms = StepForm("GetContent", "Prev", "■≪One≪"_sj, "ひとつ前のコンテンツ"_sj) +
                               StepForm("AllContent", "Prev", "■≪All≪"_sj, "前のすべてのコンテンツ"_sj);
const std::string kNextForms = StepForm("AllContent", "Next", "≫All≫■"_sj, "後のすべてのコンテンツ"_sj) +
                               StepForm("GetContent", "Next", "≫One≫■"_sj, "ひとつ後のコンテンツ"_sj);
// The _sj suffix on the last piece applies to the whole run of adjacent literals.
const std::string kWindowButtons =
    "<TD WIDTH=80> <INPUT TYPE=\"button\" VALUE=\"Ｐａｒｅｎｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onClick=\"opener.focus()\" "
    "onMouseOver=\"window.status='親ウィンドウへ'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
    "<TD WIDTH=80> <INPUT TYPE=\"button\" VALUE=\"Ｃｌｏｓｅ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onClick=\"window.close()\" "
    "onMouseOver=\"window.status='このウィンドウを閉じる'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
    "<TD WIDTH=80> <INPUT TYPE=\"button\" VALUE=\"Ｌｏｇｏｆｆ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onClick=\"opener.location.href='./Logoff?Session=1234'\" "
    "onMouseOver=\"window.status='セッションの切断'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj;

std::string Bar(const std::string& cells) {
  return "<P><TABLE ALIGN=\"center\" BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n"
         "<TABLE><TR>\r\n" +
         cells +
         "</TR></TABLE>\r\n"
         "</TD></TR></TABLE></P>\r\n";
}

// Prev leads to newer content and Next to older, so kNoOlderContent drops the next forms and
// kNoNewerContent the previous ones. Both flags together leave only the window buttons.
TEST(NavigationBar, EachFlagLeavesOutTheStepsOfItsWayAndTheWindowButtonsAlwaysStay) {
  const struct {
    NavigationFlags flags;
    std::string bar;
  } cases[] = {
      {0, Bar(kPrevForms + kWindowButtons + kNextForms)},
      {kNoOlderContent, Bar(kPrevForms + kWindowButtons)},
      {kNoNewerContent, Bar(kWindowButtons + kNextForms)},
      {kNoOlderContent | kNoNewerContent, Bar(kWindowButtons)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bar, NavigationBar(c.flags, 4, 7, "1234")) << c.flags;
}

}  // namespace
}  // namespace cubbet
