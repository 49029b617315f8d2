#include "chrome/page_chrome.h"

#include "common/html_filters.h"
#include "platform/cp932.h"
#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet {

using namespace literals;

namespace {

constexpr std::string_view kVersionText = "CGI Cubbet Ver.3.04.71520093R";

// The banner with shownName in its title table; the table is drawn only when the site is named.
std::string Banner(const StoreState& store, const TConfig& config, std::string_view shownName) {
  std::string banner;
  if (!config.CubbetName.empty()) {
    const auto page = store.page.Get();
    const TPageElement& plaza = page->Data.Plaza;
    banner += "<TABLE BORDER=\"";
    banner += plaza.Border;
    banner += "\" BORDERCOLOR=\"";
    banner += plaza.Bordercolor;
    banner += "\" BGCOLOR=\"";
    banner += plaza.Bgcolor;
    banner += "\" BACKGROUND=\"";
    banner += plaza.Background;
    banner += "\" ALIGN=\"center\"><TR><TD>\r\n";
    banner += "<FONT SIZE=\"";
    banner += plaza.Textsize;
    banner += "\" COLOR=\"";
    banner += plaza.Textcolor;
    banner += "\"><B>";
    banner += shownName;
    banner += "</B></FONT>\r\n";
    banner += "</TD></TR></TABLE>\r\n";
  }
  banner += "<P ALIGN=right SIZE=2>";
  banner += kVersionText;
  if (!config.SysopEMail.empty()) {
    banner += "<BR><A href=\"mailto:";
    banner += EscapeHtml(config.SysopEMail, HtmlPlace::AttributeValue);
    banner += "\">";
    banner += "mailto <B>カベット管理者</B>"_sj;
    banner += "</A>\r\n";
  }
  banner += "</P>\r\n";
  return banner;
}

}  // namespace

std::string ButtonCell(std::string_view label, std::string_view statusText, const ButtonOptions& options) {
  std::string cell = "<TD WIDTH=80> <INPUT TYPE=\"";
  switch (options.type) {
    case ButtonType::Submit:
      cell += "submit";
      break;
    case ButtonType::Reset:
      cell += "reset";
      break;
    case ButtonType::Plain:
      cell += "button";
      break;
  }
  cell += options.labelAttribute == LabelAttribute::Upper ? "\" VALUE=\"" : "\" value=\"";
  cell += label;
  cell += "\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" ";
  if (!options.onClick.empty()) {
    cell += "onClick=\"";
    cell += options.onClick;
    cell += "\" ";
  }
  cell += "onMouseOver=\"window.status='";
  cell += statusText;
  cell += "'\" onMouseOut=\"window.status=''\"> </TD>\r\n";
  return cell;
}

std::string PasswordMask(int count) { return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, '\x01'); }

std::string PageBanner(const StoreState& store) {
  const auto config = store.config.Get();
  return Banner(store, *config, config->CubbetName);
}

std::string CubbetPageBanner(const StoreState& store, int cubbetNumber) {
  std::string name;
  if (IsCubbetNumber(cubbetNumber)) {
    if (const auto slot = store.cubbets.Slot(cubbetNumber)) name = EscapeHtml(slot->record.Get()->Name);
  }
  return Banner(store, *store.config.Get(), name);
}

std::string PageTitle(const StoreState& store, std::string_view title) {
  const auto page = store.page.Get();
  const TPageElement& titleGroup = page->Data.Title;
  std::string heading = "<P><FONT COLOR=\"";
  heading += titleGroup.Textcolor;
  heading += "\" SIZE=\"";
  heading += titleGroup.Textsize;
  heading += "\"><B>【"_sj;
  heading += title;
  heading += "】</B></FONT></P>\r\n"_sj;
  return heading;
}

std::string SubmitCell() {
  static const std::string cell =
      ButtonCell("Ｓｕｂｍｉｔ"_sj, "設定内容を送信"_sj, {.labelAttribute = LabelAttribute::Lower});
  return cell;
}

std::string ResetCell() {
  static const std::string cell = ButtonCell("Ｒｅｓｅｔ"_sj, "設定内容をクリア"_sj,
                                             {.type = ButtonType::Reset, .labelAttribute = LabelAttribute::Lower});
  return cell;
}

std::string FramedButtonBar(std::string_view cells, BarAlignment alignment) {
  std::string bar = alignment == BarAlignment::Centered
                        ? "<P><TABLE ALIGN=\"center\" BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n"
                        : "<P><TABLE BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n";
  bar += "<TABLE><TR>\r\n";
  bar += cells;
  bar += "</TR></TABLE>\r\n</TD></TR></TABLE></P>\r\n";
  return bar;
}

std::string SubmitResetBar() {
  static const std::string bar = FramedButtonBar(SubmitCell() + ResetCell());
  return bar;
}

}  // namespace cubbet
