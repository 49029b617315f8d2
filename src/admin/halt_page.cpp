/*
 * Answers a halt request in three steps: the ticket check, a page built in memory, and a callback
 * that raises the stop request. The callback is set only on the accepted path, so a refused
 * request gets the access page and raises no stop.
 */
#include "admin/halt_page.h"

#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "platform/cp932.h"
#include "session/halt_ticket.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Its end differs from the common page frame's.
std::string HaltPage(const CubbetSystem& system) {
  std::string page = "<HTML><HEAD>";
  page += "<TITLE>Cubbet Configuration Halt</TITLE>";
  page += "</HEAD>\r\n";
  page += system.store.page.Get()->Tags.BodyTag;
  page += PageBanner(system.store);
  page += "<H1>CGI 停止</H1>\r\n"_sj;
  page += "<B>CGI_Cubbet.dll のバージョンアップ (上書き更新) が可能です<BR><BR>\r\n"_sj;
  page +=
      "IIS 6.0 (Windows Server 2003) および IIS 5.0/5.1 (Windows 2000/XP) で仮想ディレクトリの「アプリケーション保護」を"_sj;
  page += " [中] または [高] に設定している場合は Web サーバはそのまま継続して動作します<BR>\r\n"_sj;
  page += "それ以外の場合は Web サーバの再起動が必要です<HR>\r\n"_sj;
  page += "</B></BODY>\r\n";
  page += "</HTML>\r\n";
  return page;
}

}  // namespace

void HaltHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  // Checked before anything else, against both the posted Session text and the address the request
  // came from.
  if (!UseHaltTicket(system.session, request.ContentFields.Value("Session"), request.RemoteAddr)) {
    response.Content = CannotAccessPage(system.store);
    return;
  }
  // The callback set below holds system by reference, so system must outlive the sending of this
  // response.
  response.Content = HaltPage(system);
  // Not before the page is out: the stop closes every connection, this one too.
  response.AfterSent = [&system] { system.stopRequest.Raise(); };
}

}  // namespace cubbet
