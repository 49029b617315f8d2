#include "admin/logoff_page.h"

#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/hidden_fields.h"
#include "platform/cp932.h"
#include "session/halt_ticket.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

std::string HaltAdvice() {
  static const std::string advice =
      "<H4><FONT COLOR=blue>ＣＧＩシステムを停止できます</FONT></H4>\r\n"
      "<B>CGI_Cubbet.dll のバージョンアップ (上書き更新) は CGI の停止状態でのみ可能です<BR>\r\n"
      "停止しなければ 「共有違反」でコピーできません<BR><BR>\r\n"
      "PWS あるいは IIS 4.0 では CGI を停止させると，"
      "同時に Web サーバも強制的に停止されることになります<BR>\r\n"
      "Web サーバが停止した場合，Web サーバを再起動する必要があります<BR><BR>\r\n"
      "IIS 5.0/5.1 では CGI_Cubbet.dll が置かれた仮想ディレクトリのプロパティで<BR>\r\n"
      "「アプリケーション保護」を [中] または [高] に設定<BR>\r\n"
      "しておくことにより，CGI を停止させても Web サーバは停止しませんので，"
      "あえて再起動する必要はありません<BR>\r\n"
      "（「アプリケーション保護」が [低] の設定の場合は Web サーバも停止します）<BR><BR>\r\n"
      "CGI システムを停止するには [Halt] ボタンをクリックしてください<BR></B>\r\n"_sj;
  return advice;
}

// Posted into the parent frame, so that the halt page replaces the whole window.
std::string HaltForm(const std::string& ticket) {
  return "<FORM METHOD=\"POST\" ACTION=\"./Halt\" TARGET=\"_parent\">\r\n" + SessionField(ticket) +
         "<P><TABLE BORDER=5 BORDERCOLOR=maroon><TR><TD>\r\n" + "<TABLE><TR>\r\n" +
         ButtonCell("Ｈ ａ ｌ ｔ"_sj, "CGI システムの停止"_sj) + "</TR></TABLE>\r\n" + "</TD></TR></TABLE></P>\r\n" +
         "</FORM>\r\n";
}

// The window in which the session's contents were shown goes with the session. Where none is
// open, window.open would make one, which a popup blocker refuses with null: then there is nothing
// to close.
std::string CloseContentsWindowScript() {
  return "<SCRIPT LANGUAGE=\"JavaScript\">"
         "<!---\r\n"
         "var W01;\r\n"
         "W01 = window.open(\"\", \"ContentsWindow\");\r\n"
         "if (W01) W01.close()\r\n"
         "//--->\r\n"
         "</SCRIPT>\r\n";
}

}  // namespace

void LogoffHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const SessionRef session = CheckSession(system.session, request.QueryFields.Value("Session"), request);
  if (!session) {
    response.Content = CannotAccessPage(system.store);
    return;
  }
  system.log.Write("*** Logoff ; Session[" + std::to_string(session.slot) + "]");
  std::string body;
  if (!session.entry->ViaBbs) body += PageBanner(system.store);
  body += "<H3>ＣＧＩ＿Ｃｕｂｂｅｔをログオフしました</H3><HR>\r\n"_sj;
  // In any slot: an administrator who logged on to a cubbet with the administrator password too.
  if (session.entry->Binding.load().AccessKind == kAdministrator) {
    body += HaltAdvice() + HaltForm(IssueHaltTicket(system.session, session.entry->ClientAddr));
  }
  // The administrator slot is reset, a visitor slot emptied; a session opened there meanwhile stays.
  CloseSession(system.session, session);
  body += CloseContentsWindowScript();
  response.Content = PageFrame(system.store, "<TITLE>CGI Cubbet Plaza Logoff</TITLE>", "", body);
}

}  // namespace cubbet
