/*
 * Writes the plaza: a logon form, a legend of door colours, a grid of cubbet doors and the menu
 * that fits the session. PlazaHandler turns suspended clients away, frames the page and, while the
 * service is open, resolves the session and hands over to AppendPlazaPage. EndSessionToPlaza
 * reaches the same function with a session it has just closed. The helpers append to one shared
 * string, and their order matters, since some markup opened by one is closed by the next.
 */
#include "pages/plaza_page.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "chrome/action_menu.h"
#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/append.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "common/page_size_hint.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr int kDoorsPerRow = 5;

// Leaves the outer table, its row and the explanation's cell open: AppendLegend must follow
// directly, because it puts the legend into that cell and closes all three. Mode 0 marks the form
// in which the visitor types the number, while the doors send 1 or 2.
void AppendLogonForm(std::string& page, const std::string& sessionText) {
  static const std::string number = "<TR><TD WIDTH=120><B>カベット番号 :</B></TD>\r\n"_sj;
  static const std::string password = "<TR><TD WIDTH=120><B>パスワード :</B></TD>\r\n"_sj;
  // The button in this text is only an illustration: it has TYPE="button" and stands after the
  // form's end, so a click on it submits nothing.
  static const std::string explanation =
      "<TD><P>左の入力ボックスにカベット番号と PW を入力して "_sj +
      "<INPUT TYPE=\"button\" value=\"Ｓｕｂｍｉｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\">"_sj +
      " ボタンをクリックするか，下のカベット扉に PW を入力して扉のボタンをクリック"_sj + "してください</P>\r\n"_sj;
  page +=
      "<TABLE><TR>\r\n"
      "<TD><FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n"
      "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"0\">\r\n";
  AppendSessionField(page, sessionText);
  Append(page, "<TABLE>\r\n", number, "<TD WIDTH=120><INPUT TYPE=\"text\" SIZE=14 NAME=\"CubbetNo\"></TD></TR>\r\n",
         password, "<TD WIDTH=120><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD></TR>\r\n", "</TABLE>\r\n",
         SubmitResetBar(), "</FORM></TD>\r\n", explanation);
}

// Draws the sample from the same element group that AppendDoorCell uses for its doors, so the
// legend follows a change of the configured colours by itself.
void AppendLegendSample(std::string& page, const TPageElement& group, std::string_view word) {
  Append(page, "<TABLE BORDER=\"", group.Border, "\" BORDERCOLOR=\"", group.Bordercolor, "\" BGCOLOR=\"", group.Bgcolor,
         "\" BACKGROUND=\"", group.Background, "\"><TR><TD><FONT SIZE=\"", group.Textsize, "\" COLOR=\"",
         group.Textcolor, "\"><B>", word, "</B></FONT></TD></TR></TABLE>\r\n");
}

void AppendLegend(std::string& page, const THtmlData& html) {
  static const std::string free = "未使用"_sj;
  static const std::string used = "使用中"_sj;
  page += "<TABLE ALIGN=center CELLSPACING=\"5\" CELLPADDING=\"5\"><TR><TD>\r\n";
  AppendLegendSample(page, html.Free, free);
  page += "</TD><TD>\r\n";
  AppendLegendSample(page, html.Used, used);
  // The first closing run ends the legend's own table, the second the outer one that
  // AppendLogonForm opened.
  page += "</TD></TR></TABLE>\r\n</TD></TR></TABLE>\r\n";
}

// sessionField is the page's Session field, written once for all its doors.
void AppendDoorCell(std::string& page, CubbetSystem& system, const THtmlData& html, std::string_view sessionField,
                    int number) {
  static const std::string notSetUp = "* 設定未了 *"_sj;
  // The slot is read once: a record released meanwhile stays valid through this reference.
  const auto slot = system.store.cubbets.Slot(number);
  // Whether the slot is filled decides the look, the Mode and the caption together: an empty one
  // gives the Free group, Mode 1 and OPEN, a filled one the Used group and Mode 2.
  const TPageElement& group = slot ? html.Used : html.Free;
  const std::string n = std::to_string(number);
  // Each door is a form of its own, so its button sends just this door's number and the password
  // typed into this cell.
  Append(page, "<TD WIDTH=200 BORDER=\"", group.Border, "\" BORDERCOLOR=\"", group.Bordercolor, "\" BGCOLOR=\"",
         group.Bgcolor, "\" BACKGROUND=\"", group.Background, "\">\r\n",
         "<FORM METHOD=\"POST\" ACTION=\"./Logon\">\r\n", "<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"",
         slot ? "2" : "1", "\">\r\n", sessionField, "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"", n, "\">\r\n",
         "<TABLE><TR>\r\n", "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"", group.Textsize, "\" COLOR=\"",
         group.Textcolor, "\"><B>", n, "</B></FONT></TD>\r\n",
         "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"submit\" VALUE=\"");
  if (!slot) {
    page += "OPEN";
  } else if (const auto record = slot->record.Get(); record->UsedFlag) {
    // The name is stored text and is escaped before it enters the VALUE attribute; the other two
    // captions are constants.
    AppendEscapedHtml(page, record->Name);
  } else {
    page += notSetUp;
  }
  Append(page, "\"></TD>\r\n", "</TR><TR>\r\n", "<TD WIDTH=70 ALIGN=\"center\"><FONT SIZE=\"", group.Textsize,
         "\" COLOR=\"", group.Textcolor, "\">PW </FONT></TD>\r\n",
         "<TD WIDTH=130 ALIGN=\"center\"><INPUT TYPE=\"password\" SIZE=14 NAME=\"CubbetPW\"></TD>\r\n",
         "</TR></TABLE>\r\n", "</FORM></TD>\r\n");
}

void AppendDoorGrid(std::string& page, CubbetSystem& system, const THtmlData& html, const std::string& sessionText) {
  // No cubbet number above the table's last slot is offered, whatever MaxCubbet says.
  const int doors = std::min(system.store.config.Get()->MaxCubbet, kHighestCubbetNumber);
  const std::string sessionField = SessionField(sessionText);
  page += "<HR><TABLE BORDER=\"2\">\r\n";
  // With 12 doors the rows start at 1, 6 and 11, and the inner bound ends the last row after door
  // 12. With no doors the table is left without rows.
  for (int first = 1; first <= doors; first += kDoorsPerRow) {
    page += "<TR>\r\n";
    for (int number = first; number < first + kDoorsPerRow && number <= doors; ++number) {
      AppendDoorCell(page, system, html, sessionField, number);
    }
    page += "</TR>\r\n";
  }
  page += "</TABLE>\r\n<HR>\r\n";
}

void AppendCurrentCubbetAndMenu(std::string& page, const SessionRef& session, const std::string& sessionText) {
  if (!session) {
    // Without a session there is no current cubbet, passed as -1, and the set of buttons is empty,
    // so not even Logoff is asked for.
    AppendActionMenu(page, sessionText, -1, {});
    return;
  }
  // The binding is loaded once and both values are taken from this copy, so the cubbet and the
  // access kind belong together even if another request changes the entry meanwhile.
  const SessionBinding binding = session.entry->Binding.load();
  const int current = binding.CurrentCubbet;
  const std::int32_t kind = binding.AccessKind;
  if (current > 0) page += CurrentCubbetLine(current);
  MenuButtons buttons = MenuButton::Logoff;
  if (kind == kAdministrator) buttons |= MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  // These three act on the current cubbet, so the right alone is not enough: an owner whose
  // current number is 0 gets Logoff only, an administrator in that state Logoff, Config, SetHtml
  // and SystemLog.
  if ((kind == kAdministrator || kind == kOwner) && current > 0) {
    buttons |= MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel;
  }
  AppendActionMenu(page, sessionText, current, buttons);
}

// The plazas are alike in size from one request to the next: each is written into a buffer of the
// size of the one before.
PageSizeHint plazaSize;

}  // namespace

// Returns the plaza's contents alone, without the frame and banner that PlazaHandler puts around
// them.
std::string PlazaPage(CubbetSystem& system, const SessionRef& session, const std::string& sessionText) {
  std::string body;
  AppendPlazaPage(body, system, session, sessionText);
  return body;
}

void AppendPlazaPage(std::string& page, CubbetSystem& system, const SessionRef& session,
                     const std::string& sessionText) {
  // Held for the whole page, so that the legend and the doors are drawn from one set of parameters
  // even if the stored page is replaced meanwhile.
  const auto parameters = system.store.page.Get();
  AppendLogonForm(page, sessionText);
  AppendLegend(page, parameters->Data);
  AppendDoorGrid(page, system, parameters->Data, sessionText);
  AppendCurrentCubbetAndMenu(page, session, sessionText);
}

void PlazaHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  static const std::string closedNotice = "<center><H3>閉鎖中です</H3></center>\r\n"_sj;
  const std::string sessionText = request.ContentFields.Value("Session");
  // A miss shows the plaza without session, a hit the session's menu: a suspended client gets neither.
  if (SessionLookupsSuspended(system.session, sessionText, request)) {
    // Returns before the size hint is touched, so a refusal does not shrink the buffer planned for
    // the next plaza.
    response.Content = CannotAccessPage(system.store);
    return;
  }
  std::string page = plazaSize.EmptyPage();
  BeginPageFrame(page, system.store, "<TITLE>Cubbet Plaza</TITLE>\r\n", "");
  AppendPageBanner(page, system.store);
  // The session is checked only while the service is open: the closed notice has no use for it.
  if (system.store.config.Get()->Status) {
    AppendPlazaPage(page, system, CheckSession(system.session, sessionText, request), sessionText);
  } else {
    page += closedNotice;
  }
  EndPageFrame(page);
  // The size has to be taken before the move below, after which the string's contents are
  // unspecified.
  plazaSize.Remember(page);
  response.Content = std::move(page);
}

// Appends to a body that the caller has begun and changes the caller's sessionText too, so that
// whatever the caller writes afterwards no longer carries the ended session.
void EndSessionToPlaza(CubbetSystem& system, const SessionRef& session, std::string& body, std::string& sessionText) {
  CloseSession(system.session, session);
  // Cleared before the plaza is written, because its logon form, doors and menu all receive this
  // text. The empty session passed below keeps the menu without buttons.
  sessionText.clear();
  body += "*** セッションは切断されました ***<HR>\r\n"_sj;
  AppendPlazaPage(body, system, {}, sessionText);
}

}  // namespace cubbet
