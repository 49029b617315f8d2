#include "pages/plaza_page.h"

#include <algorithm>

#include "chrome/action_menu.h"
#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr int kDoorsPerRow = 5;

std::string LogonForm(const std::string& sessionText) {
  static const std::string number = "<TR><TD WIDTH=120><B>カベット番号 :</B></TD>\r\n"_sj;
  static const std::string password = "<TR><TD WIDTH=120><B>パスワード :</B></TD>\r\n"_sj;
  static const std::string explanation =
      "<TD><P>左の入力ボックスにカベット番号と PW を入力して "_sj +
      "<INPUT TYPE=\"button\" value=\"Ｓｕｂｍｉｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\">"_sj +
      " ボタンをクリックするか，下のカベット扉に PW を入力して扉のボタンをクリック"_sj + "してください</P>\r\n"_sj;
  return "<TABLE><TR>\r\n"
         "<TD><FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"0\">\r\n" +
         SessionField(sessionText) + "<TABLE>\r\n" + number +
         "<TD WIDTH=120><INPUT TYPE=\"text\" SIZE=14 NAME=\"CubbetNo\"></TD></TR>\r\n" + password +
         "<TD WIDTH=120><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD></TR>\r\n" + "</TABLE>\r\n" +
         SubmitResetBar() + "</FORM></TD>\r\n" + explanation;
}

std::string LegendSample(const TPageElement& group, const std::string& word) {
  return "<TABLE BORDER=\"" + group.Border + "\" BORDERCOLOR=\"" + group.Bordercolor + "\" BGCOLOR=\"" + group.Bgcolor +
         "\" BACKGROUND=\"" + group.Background + "\"><TR><TD><FONT SIZE=\"" + group.Textsize + "\" COLOR=\"" +
         group.Textcolor + "\"><B>" + word + "</B></FONT></TD></TR></TABLE>\r\n";
}

std::string Legend(const THtmlData& html) {
  return "<TABLE ALIGN=center CELLSPACING=\"5\" CELLPADDING=\"5\"><TR><TD>\r\n" + LegendSample(html.Free, "未使用"_sj) +
         "</TD><TD>\r\n" + LegendSample(html.Used, "使用中"_sj) + "</TD></TR></TABLE>\r\n" + "</TD></TR></TABLE>\r\n";
}

std::string DoorCell(CubbetSystem& system, const THtmlData& html, const std::string& sessionText, int number) {
  // The slot is read once: a record released meanwhile stays valid through this reference.
  const auto slot = system.store.cubbets.Slot(number);
  const TPageElement& group = slot ? html.Used : html.Free;
  std::string label = "OPEN";
  if (slot) {
    const auto record = slot->record.Get();
    label = record->UsedFlag ? EscapeHtml(record->Name) : "* 設定未了 *"_sj;
  }
  const std::string n = std::to_string(number);
  return "<TD WIDTH=200 BORDER=\"" + group.Border + "\" BORDERCOLOR=\"" + group.Bordercolor + "\" BGCOLOR=\"" +
         group.Bgcolor + "\" BACKGROUND=\"" + group.Background + "\">\r\n" +
         "<FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n" + "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"" +
         (slot ? "2" : "1") + "\">\r\n" + SessionField(sessionText) +
         "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"" + n + "\">\r\n" + "<TABLE><TR>\r\n" +
         "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"" + group.Textsize + "\" COLOR=\"" + group.Textcolor + "\"><B>" +
         n + "</B></FONT></TD>\r\n" + "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"submit\" VALUE=\"" + label +
         "\"></TD>\r\n" + "</TR><TR>\r\n" + "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"" + group.Textsize +
         "\" COLOR=\"" + group.Textcolor + "\">PW </FONT></TD>\r\n" +
         "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD>\r\n" +
         "</TR></TABLE>\r\n" + "</FORM></TD>\r\n";
}

std::string DoorGrid(CubbetSystem& system, const THtmlData& html, const std::string& sessionText) {
  // No cubbet number above the table's last slot is offered, whatever MaxCubbet says.
  const int doors = std::min(system.store.config.Get()->MaxCubbet, kHighestCubbetNumber);
  std::string grid = "<HR><TABLE BORDER=\"2\">\r\n";
  for (int first = 1; first <= doors; first += kDoorsPerRow) {
    grid += "<TR>\r\n";
    for (int number = first; number < first + kDoorsPerRow && number <= doors; ++number) {
      grid += DoorCell(system, html, sessionText, number);
    }
    grid += "</TR>\r\n";
  }
  return grid + "</TABLE>\r\n" + "<HR>\r\n";
}

std::string CurrentCubbetAndMenu(const SessionRef& session, const std::string& sessionText) {
  if (!session) return ActionMenu(sessionText, -1, {});
  const SessionBinding binding = session.entry->Binding.load();
  const int current = binding.CurrentCubbet;
  const std::int32_t kind = binding.AccessKind;
  std::string text = current > 0 ? CurrentCubbetLine(current) : "";
  MenuButtons buttons = MenuButton::Logoff;
  if (kind == kAdministrator) buttons |= MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  if ((kind == kAdministrator || kind == kOwner) && current > 0) {
    buttons |= MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel;
  }
  return text + ActionMenu(sessionText, current, buttons);
}

}  // namespace

std::string PlazaPage(CubbetSystem& system, const SessionRef& session, const std::string& sessionText) {
  const auto page = system.store.page.Get();
  return LogonForm(sessionText) + Legend(page->Data) + DoorGrid(system, page->Data, sessionText) +
         CurrentCubbetAndMenu(session, sessionText);
}

void PlazaHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  // A miss shows the plaza without session, a hit the session's menu: a suspended client gets neither.
  if (SessionLookupsSuspended(system.session, sessionText, request)) {
    response.Content = CannotAccessPage(system.store);
    return;
  }
  std::string body = PageBanner(system.store);
  // The session is checked only while the service is open: the closed notice has no use for it.
  body += system.store.config.Get()->Status
              ? PlazaPage(system, CheckSession(system.session, sessionText, request), sessionText)
              : "<center><H3>閉鎖中です</H3></center>\r\n"_sj;
  response.Content = PageFrame(system.store, "<TITLE>Cubbet Plaza</TITLE>\r\n", "", body);
}

void EndSessionToPlaza(CubbetSystem& system, const SessionRef& session, std::string& body, std::string& sessionText) {
  CloseSession(system.session, session);
  sessionText.clear();
  body += "*** セッションは切断されました ***<HR>\r\n"_sj;
  body += PlazaPage(system, {}, sessionText);
}

}  // namespace cubbet
