#include "chrome/page_chrome.h"

#include "common/append.h"
#include "common/html_filters.h"
#include "platform/cp932.h"
#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet {

using namespace literals;

namespace {

constexpr std::string_view kVersionText = "CGI Cubbet Ver.3.04.71520093R";

// The banner with shownName in its title table; the table is drawn only when the site is named.
void AppendBanner(std::string& out, const StoreState& store, const TConfig& config, std::string_view shownName) {
  if (!config.CubbetName.empty()) {
    const auto page = store.page.Get();
    const TPageElement& plaza = page->Data.Plaza;
    Append(out, "<TABLE BORDER=\"", plaza.Border, "\" BORDERCOLOR=\"", plaza.Bordercolor, "\" BGCOLOR=\"",
           plaza.Bgcolor, "\" BACKGROUND=\"", plaza.Background, "\" ALIGN=\"center\"><TR><TD>\r\n", "<FONT SIZE=\"",
           plaza.Textsize, "\" COLOR=\"", plaza.Textcolor, "\"><B>", shownName, "</B></FONT>\r\n",
           "</TD></TR></TABLE>\r\n");
  }
  Append(out, "<P ALIGN=right SIZE=2>", kVersionText);
  if (!config.SysopEMail.empty()) {
    out += "<BR><A href=\"mailto:";
    AppendEscapedHtml(out, config.SysopEMail, HtmlPlace::AttributeValue);
    Append(out, "\">", "mailto <B>カベット管理者</B>"_sj, "</A>\r\n");
  }
  out += "</P>\r\n";
}

}  // namespace

std::string ButtonCell(std::string_view label, std::string_view statusText, const ButtonOptions& options) {
  std::string cell;
  AppendButtonCell(cell, label, statusText, options);
  return cell;
}

void AppendButtonCell(std::string& out, std::string_view label, std::string_view statusText,
                      const ButtonOptions& options) {
  out += "<TD WIDTH=80> <INPUT TYPE=\"";
  switch (options.type) {
    case ButtonType::Submit:
      out += "submit";
      break;
    case ButtonType::Reset:
      out += "reset";
      break;
    case ButtonType::Plain:
      out += "button";
      break;
  }
  Append(out, options.labelAttribute == LabelAttribute::Upper ? "\" VALUE=\"" : "\" value=\"", label,
         "\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" ");
  if (!options.onClick.empty()) Append(out, "onClick=\"", options.onClick, "\" ");
  Append(out, "onMouseOver=\"window.status='", statusText, "'\" onMouseOut=\"window.status=''\"> </TD>\r\n");
}

std::string PasswordMask(int count) { return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, '\x01'); }

std::string PageBanner(const StoreState& store) {
  std::string banner;
  AppendPageBanner(banner, store);
  return banner;
}

void AppendPageBanner(std::string& out, const StoreState& store) {
  const auto config = store.config.Get();
  AppendBanner(out, store, *config, config->CubbetName);
}

std::string CubbetPageBanner(const StoreState& store, int cubbetNumber) {
  std::string name;
  if (IsCubbetNumber(cubbetNumber)) {
    if (const auto slot = store.cubbets.Slot(cubbetNumber)) name = EscapeHtml(slot->record.Get()->Name);
  }
  std::string banner;
  AppendBanner(banner, store, *store.config.Get(), name);
  return banner;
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

const std::string& SubmitCell() {
  static const std::string cell =
      ButtonCell("Ｓｕｂｍｉｔ"_sj, "設定内容を送信"_sj, {.labelAttribute = LabelAttribute::Lower});
  return cell;
}

const std::string& ResetCell() {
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

const std::string& SubmitResetBar() {
  static const std::string bar = FramedButtonBar(SubmitCell() + ResetCell());
  return bar;
}

}  // namespace cubbet
