#include "chrome/action_menu.h"

#include <array>

#include "chrome/page_chrome.h"
#include "common/hidden_fields.h"
#include "platform/cp932.h"

namespace cubbet {

using namespace literals;

namespace {

// One optional button. Its status text is statusText, or, for a button about the cubbet,
// statusText + n + statusTail.
struct MenuEntry {
  MenuButton button;
  std::string formLine;
  bool carriesCubbetNo;
  std::string label;
  std::string statusText;
  std::string statusTail;
};

// The buttons in the order in which the menu shows them.
const std::array<MenuEntry, 8>& MenuEntries() {
  static const std::array<MenuEntry, 8> entries{{
      {MenuButton::Config, "<FORM METHOD=\"POST\" ACTION=\"./Config\">\r\n", false, "Ｃｏｎｆｉｇ"_sj,
       "カベット管理者の設定"_sj, ""},
      {MenuButton::SetHtml, "<FORM METHOD=\"POST\" ACTION=\"./SetHtml\">\r\n", false, "ＨＴＭＬ"_sj,
       "HTML ページパラメータの設定"_sj, ""},
      {MenuButton::SystemLog, "<FORM METHOD=\"GET\" ACTION=\"./SystemLog\">\r\n", false, "ＳｙｓＬｏｇ"_sj,
       "システムログの閲覧"_sj, ""},
      {MenuButton::Setting, "<FORM METHOD=\"POST\" ACTION=\"./Setting\">\r\n", true, "Ｓｅｔｔｉｎｇ"_sj,
       "カベット # "_sj, " の設定"_sj},
      {MenuButton::Contents, "<FORM METHOD=\"POST\" ACTION=\"./Contents\">\r\n", true, "Ｃｏｎｔｅｎｔｓ"_sj,
       "カベット # "_sj, " のコンテンツリスト"_sj},
      {MenuButton::Plaza, "<FORM METHOD=\"POST\" ACTION=\"./Plaza\">\r\n", false, "Ｐｌａｚａ"_sj,
       "カベットプラザの表示"_sj, ""},
      // Cancel has a button and a script of its own.
      {MenuButton::Cancel, "<FORM NAME=\"CancelForm\" METHOD=\"POST\" ACTION=\"./Cancel\">\r\n", true, "", "", ""},
      {MenuButton::Logoff, "<FORM METHOD=\"GET\" ACTION=\"./Logoff\">\r\n", false, "Ｌｏｇｏｆｆ"_sj,
       "セッションの切断"_sj, ""},
  }};
  return entries;
}

// The Cancel button, a plain button that runs CancelCubbet instead of submitting.
const std::string& CancelButton() {
  static const std::string button =
      ButtonCell("Ｃａｎｃｅｌ"_sj, "使用権の放棄"_sj, {.type = ButtonType::Plain, .onClick = "CancelCubbet()"});
  return button;
}

// Posts the CancelForm only after the user confirms giving up the cubbet.
std::string CancelScript(std::string_view number) {
  std::string script = "<SCRIPT LANGUAGE=\"JavaScript\">";
  script += "<!---\r\n";
  script += "function CancelCubbet(){\r\n";
  script += "if ( confirm (\"本当にカベット # "_sj;
  script += number;
  script += " の使用権を放棄しますか？\")){\r\n"_sj;
  script += "document.CancelForm.submit();\r\n";
  script += "}}\r\n";
  script += "//--->\r\n";
  script += "</SCRIPT>\r\n";
  return script;
}

// Opens the help page beside the module in a new window.
const std::string& HelpForm() {
  static const std::string form = "<FORM METHOD=\"GET\" ACTION=\"../CubbHelp.html\" TARGET=\"_blank\">\r\n" +
                                  ButtonCell("Ｈｅｌｐ"_sj, "CubbHelp.html を開く"_sj) + "</FORM>\r\n";
  return form;
}

}  // namespace

std::string ActionMenu(std::string_view sessionText, int cubbetNumber, MenuButtons buttons) {
  std::string menu;
  AppendActionMenu(menu, sessionText, cubbetNumber, buttons);
  return menu;
}

void AppendActionMenu(std::string& out, std::string_view sessionText, int cubbetNumber, MenuButtons buttons) {
  const std::string number = std::to_string(cubbetNumber);
  out += "<P><TABLE BORDER=5 BORDERCOLOR=maroon><TR><TD>\r\n";
  out += "<TABLE><TR>\r\n";
  for (const MenuEntry& entry : MenuEntries()) {
    if (!buttons.Has(entry.button)) continue;
    out += entry.formLine;
    AppendSessionField(out, sessionText);
    if (entry.carriesCubbetNo) AppendHiddenField(out, "CubbetNo", number);
    if (entry.button == MenuButton::Cancel) {
      out += CancelButton();
      out += "</FORM>\r\n";
      out += CancelScript(number);
      continue;
    }
    const std::string status = entry.carriesCubbetNo ? entry.statusText + number + entry.statusTail : entry.statusText;
    AppendButtonCell(out, entry.label, status);
    out += "</FORM>\r\n";
  }
  out += HelpForm();
  out += "</TR></TABLE>\r\n";
  out += "</TD></TR></TABLE></P>\r\n";
}

std::string CurrentCubbetLine(int currentCubbet) {
  return "<H3>現在アクセス中のカベット # は "_sj + std::to_string(currentCubbet) + " 番です</H3>\r\n"_sj;
}

}  // namespace cubbet
