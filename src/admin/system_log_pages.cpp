#include "admin/system_log_pages.h"

#include "admin/administrator_menu.h"
#include "admin/administrator_session.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "common/url_encoding.h"
#include "log/system_log_files.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "platform/http/body_file.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr const char* kLogContentType = "text/plain; charset=Shift_JIS";

// The file's bytes as the response body, streamed from disk; false when path is not a regular file.
// A link is never followed, so a link named like a log shows nothing of what it points to.
bool SetFileBody(Response& response, const std::string& path) {
  response.FileBody = BodyFile::Open(path);
  return response.FileBody.has_value();
}

// The link names the file in its path too, so that a browser saving the text offers that name.
std::string LogRow(const LogFileEntry& file, const std::string& sessionText) {
  const std::string encoded = PercentEncode(file.name);
  std::string row = "<TR><TD><A HREF=\"./" + encoded + "?Session=" + sessionText + "&FileName=" + encoded +
                    "\" TARGET=\"CubbetLog\">" + EscapeHtml(file.name) + "</A></TD>";
  row += "<TD ALIGN=right>" + std::to_string(file.size) + "</TD>";
  row += "<TD>" + DateTimeToText(file.lastChange) + "</TD>";
  row += "<TD><INPUT TYPE=\"checkbox\" NAME=\"" + EscapeHtml(file.name, HtmlPlace::AttributeValue) +
         "\" VALUE=\"ON\">" + "削除 </TD></TR>\r\n"_sj;
  return row;
}

std::string LogListForm(const std::string& directory, const std::vector<LogFileEntry>& files,
                        const std::string& sessionText) {
  std::string form = "<FORM METHOD=\"POST\" ACTION=\"./DeleteLog\">\r\n";
  form += SessionField(sessionText);
  form += "System Log Directory = " + EscapeHtml(directory) + "<HR>\r\n";
  form += "<TABLE CELLSPACING=3 CELLPADDING=3>\r\n";
  for (const LogFileEntry& file : files) form += LogRow(file, sessionText);
  form += "</TABLE>\r\n";
  form += FramedButtonBar(ButtonCell("Ｄｅｌｅｔｅ"_sj, "チェックしたシステムログの削除実行"_sj) + ResetCell());
  form += "</FORM>\r\n";
  return form;
}

}  // namespace

std::string LogListPage(const CubbetSystem& system, const AdministratorSession& administrator) {
  const std::string directory = system.store.config.Get()->CgiDirectory;
  const std::vector<LogFileEntry> files = ListLogFiles(directory);
  std::string page = PageTitle(system.store, "システムログファイルリスト"_sj);
  page += files.empty() ? "<H3>システムログファイルはありません</H3>\r\n"_sj
                        : LogListForm(directory, files, administrator.SessionText());
  page += AdministratorMenu(administrator,
                            MenuButton::Config | MenuButton::Plaza | MenuButton::Logoff | MenuButton::SetHtml);
  return page;
}

void SystemLogHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const AdministratorSession administrator =
      AdmitAdministrator(system, request.QueryFields.Value("Session"), request, response);
  if (!administrator) return;
  response.Content = PageFrame(system.store, "<TITLE>System Log List</TITLE>\r\n", "",
                               PageBanner(system.store) + LogListPage(system, administrator));
}

void LogViewHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  if (!AdmitAdministrator(system, request.QueryFields.Value("Session"), request, response)) return;
  // Any name but a log file's is treated like a missing file: the response stays empty.
  const std::string name = request.QueryFields.Value("FileName");
  if (IsLogFileName(name) && SetFileBody(response, system.store.config.Get()->CgiDirectory + "/" + name)) {
    response.ContentType = kLogContentType;
  }
}

void DeleteLogHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const AdministratorSession administrator =
      AdmitAdministrator(system, request.ContentFields.Value("Session"), request, response);
  if (!administrator) return;
  int deleted = 0;
  for (const auto& [name, value] : request.ContentFields.All()) {
    // Only a ticked box; DeleteLogFile takes nothing but the bare name of a log file.
    if (value == "ON" && system.log.DeleteFile(name)) ++deleted;
  }
  std::string body = PageBanner(system.store);
  body += "<H3>" + std::to_string(deleted) + " ヶのシステムログを削除しました</H3>\r\n"_sj;
  body += LogListPage(system, administrator);
  response.Content = PageFrame(system.store, "<TITLE>Delete System Log</TITLE>\r\n", "", body);
}

}  // namespace cubbet
