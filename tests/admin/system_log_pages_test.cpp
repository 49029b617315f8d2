#include "admin/system_log_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "admin/administrator_session.h"
#include "admin/administrator_site.h"
#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "log/system_log.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/body_file_bytes.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using B = MenuButton;
using testing::ReadFile;
using testing::WriteFile;

// The bytes that the response sends from its file body; nullopt without one.
std::optional<std::string> FileBodyBytes(const Response& response) {
  if (!response.FileBody) return std::nullopt;
  return testing::BytesOf(*response.FileBody);
}

// Sets the modification time of path from a date and time in the local time zone, so that the
// dates expected in the list don't depend on when the test runs.
void SetLastChange(const fs::path& path, int year, int month, int day, int hour, int minute, int second) {
  tm local{};
  // The tm structure counts years from 1900 and months from 0: November 2003 is 103 and 10.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime find out by itself whether summer time holds at that moment.
  local.tm_isdst = -1;
  const timespec moment{mktime(&local), 0};
  // utimensat takes the access time first and the modification time second; both get the same
  // moment.
  const timespec times[2] = {moment, moment};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::string kListTitle =
    "<P><FONT COLOR=\"#FF0000\" SIZE=\"4\"><B>【システムログファイルリスト】</B></FONT></P>\r\n"_sj;
const std::string kDeleteBar =
    "<P><TABLE BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n"
    "<TABLE><TR>\r\n"
    "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｄｅｌｅｔｅ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onMouseOver=\"window.status='チェックしたシステムログの削除実行'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
    "<TD WIDTH=80> <INPUT TYPE=\"reset\" value=\"Ｒｅｓｅｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
    "onMouseOver=\"window.status='設定内容をクリア'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
    "</TR></TABLE>\r\n"
    "</TD></TR></TABLE></P>\r\n"_sj;

class SystemLogPages : public ::testing::Test {
 protected:
  SystemLogPages() {
    // Beside the logs, what a CGI directory holds and names that are almost those of logs.
    WriteFile(Path("Cubb_0311.log"), "CGI_Cubbet System Log <<2003/11>>\r\n\r\n");
    WriteFile(Path("Cubb_0311.txt"), "not a log");
    WriteFile(Path("xCubb_0311.log"), "not a log");
    WriteFile(Path("Cubb_0311.log.bak"), "not a log");
    WriteFile(Path("Cubb.log"), "not a log");
    fs::create_directory(Path("Cubb_dir.log"));
    fs::create_directory(Path("Cubb_sub"));
    WriteFile(Path("Cubb_sub") / "Cubb_in.log", "a log of another folder");
    // The name fits a log completely; only the file type tells that it is a link, and following it
    // would reach the settings file.
    fs::create_symlink(Path("_Cubbet.ini"), Path("Cubb_link.log"));
  }

  fs::path Path(const std::string& name) const { return site.site.path() / name; }

  Response SystemLog(const std::string& session) {
    return site.Run(SystemLogHandler, site.Get("/SystemLog", "Session=" + session));
  }
  Response View(const std::string& session, const std::string& fileName) {
    return site.Run(LogViewHandler, site.Get("/" + fileName, "Session=" + session + "&FileName=" + fileName));
  }
  Response DeleteLog(const std::string& session, const std::string& ticked) {
    return site.Run(DeleteLogHandler, site.Post("/DeleteLog", "Session=" + session + ticked));
  }
  std::string Frame(const std::string& title, const std::string& body) const {
    return "<HTML><HEAD><TITLE>" + title + "</TITLE>\r\n</HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n" +
           PageBanner(system.store) + body + "</BODY></HTML>\r\n";
  }
  std::string ListPage() const {
    const AdministratorSession session{FindSession(system.session, administrator), {kAdministrator, 0}};
    return LogListPage(system, session);
  }

  testing::AdministratorSite site;
  CubbetSystem& system = *site.system;
  const std::string administrator = site.SignIn();
};

TEST_F(SystemLogPages, TheListShowsEveryLogFileInNameOrderWithoutRegardToCase) {
  WriteFile(Path("cubb_0312.log"), "12345");
  WriteFile(Path("CUBB_0401.LOG"), "");
  WriteFile(Path("Cubb_0310.log"), "0123456789");
  WriteFile(Path("Cubb_a b&<x>.log"), "?");
  SetLastChange(Path("Cubb_0311.log"), 2003, 11, 20, 9, 5, 33);
  SetLastChange(Path("cubb_0312.log"), 2003, 12, 31, 23, 59, 59);
  SetLastChange(Path("CUBB_0401.LOG"), 2004, 1, 1, 0, 0, 0);
  SetLastChange(Path("Cubb_0310.log"), 2003, 10, 5, 12, 0, 0);
  SetLastChange(Path("Cubb_a b&<x>.log"), 2004, 2, 29, 1, 2, 3);

  const std::string& s = administrator;
  EXPECT_EQ(
      SystemLog(s).Content,
      Frame("System Log List",
            kListTitle +
                "<FORM METHOD=\"POST\" ACTION=\"./DeleteLog\">\r\n"
                "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
                s +
                "\">\r\n"
                "System Log Directory = " +
                site.site.str() +
                "<HR>\r\n"
                "<TABLE CELLSPACING=3 CELLPADDING=3>\r\n"
                "<TR><TD><A HREF=\"./Cubb_0310.log?Session=" +
                s +
                "&FileName=Cubb_0310.log\" TARGET=\"CubbetLog\">Cubb_0310.log</A></TD>"
                "<TD ALIGN=right>10</TD><TD>2003/10/05 12:00:00</TD>"
                "<TD><INPUT TYPE=\"checkbox\" NAME=\"Cubb_0310.log\" VALUE=\"ON\">" +
                "削除 </TD></TR>\r\n"_sj + "<TR><TD><A HREF=\"./Cubb_0311.log?Session=" + s +
                "&FileName=Cubb_0311.log\" TARGET=\"CubbetLog\">Cubb_0311.log</A></TD>"
                "<TD ALIGN=right>37</TD><TD>2003/11/20 9:05:33</TD>"
                "<TD><INPUT TYPE=\"checkbox\" NAME=\"Cubb_0311.log\" VALUE=\"ON\">" +
                "削除 </TD></TR>\r\n"_sj + "<TR><TD><A HREF=\"./cubb_0312.log?Session=" + s +
                "&FileName=cubb_0312.log\" TARGET=\"CubbetLog\">cubb_0312.log</A></TD>"
                "<TD ALIGN=right>5</TD><TD>2003/12/31 23:59:59</TD>"
                "<TD><INPUT TYPE=\"checkbox\" NAME=\"cubb_0312.log\" VALUE=\"ON\">" +
                "削除 </TD></TR>\r\n"_sj + "<TR><TD><A HREF=\"./CUBB_0401.LOG?Session=" + s +
                "&FileName=CUBB_0401.LOG\" TARGET=\"CubbetLog\">CUBB_0401.LOG</A></TD>"
                "<TD ALIGN=right>0</TD><TD>2004/01/01</TD>"
                "<TD><INPUT TYPE=\"checkbox\" NAME=\"CUBB_0401.LOG\" VALUE=\"ON\">" +
                "削除 </TD></TR>\r\n"_sj + "<TR><TD><A HREF=\"./Cubb_a%20b%26%3Cx%3E.log?Session=" + s +
                "&FileName=Cubb_a%20b%26%3Cx%3E.log\" TARGET=\"CubbetLog\">Cubb_a&nbsp;b&amp;&lt;x&gt;.log</A></TD>"
                "<TD ALIGN=right>1</TD><TD>2004/02/29 1:02:03</TD>"
                "<TD><INPUT TYPE=\"checkbox\" NAME=\"Cubb_a b&amp;&lt;x&gt;.log\" VALUE=\"ON\">" +
                "削除 </TD></TR>\r\n"_sj + "</TABLE>\r\n" + kDeleteBar + "</FORM>\r\n" +
                ActionMenu(s, 0, B::Config | B::Plaza | B::Logoff | B::SetHtml)));
}

TEST_F(SystemLogPages, WithoutLogFilesThePageSaysSoAndHasNoForm) {
  fs::remove(Path("Cubb_0311.log"));
  const std::string inCubbet = site.SessionFor(kAdministrator, 7);
  EXPECT_EQ(SystemLog(inCubbet).Content,
            Frame("System Log List", kListTitle + "<H3>システムログファイルはありません</H3>\r\n"_sj +
                                         "<H3>現在アクセス中のカベット # は 7 番です</H3>\r\n"_sj +
                                         ActionMenu(inCubbet, 7,
                                                    B::Config | B::Plaza | B::Logoff | B::SetHtml | B::Setting |
                                                        B::Contents | B::Cancel)));
}

TEST_F(SystemLogPages, TheViewSendsALogFileAsPlainTextFromDisk) {
  // The bytes above 0x7F are written as they are, to show that the file is sent without any
  // conversion.
  WriteFile(Path("CUBB_0401.LOG"), "04/01 00:00:01 : \x83\x4A\x83\x78\x83\x62\x83\x67\r\n");
  for (const std::string name : {"Cubb_0311.log", "CUBB_0401.LOG"}) {
    const Response response = View(administrator, name);
    EXPECT_EQ(response.ContentType, "text/plain; charset=Shift_JIS") << name;
    EXPECT_EQ(FileBodyBytes(response), ReadFile(Path(name))) << name;
    EXPECT_EQ(response.Content, "") << name;
  }
}

TEST_F(SystemLogPages, TheViewSendsNothingForAnyOtherName) {
  const std::string names[] = {
      "Cubb_sub/Cubb_in.log",  // a log of a folder below
      "Cubb_sub%2FCubb_in.log",
      "Cubb_sub\\Cubb_in.log",
      "Cubb_sub/../Cubb_0311.log",
      "Cubb_..log",
      "Cubb_C:0311.log",
      "Cubb_0311.log%00.log",  // would name Cubb_0311.log to the file system
      "Cubb_link.log",         // a link to _Cubbet.ini
      "Cubb_dir.log",
      "Cubb_9912.log",  // no such file
      "_Cubbet.ini",
      "Cubb_0311.txt",
      "Cubb_0311.log.bak",
      "Cubb.log",
      "",
  };
  for (const std::string& name : names) {
    const Response response = View(administrator, name);
    EXPECT_FALSE(response.FileBody) << name;
    EXPECT_EQ(response.Content, "") << name;
    EXPECT_EQ(response.Status, 200) << name;
  }
}

TEST_F(SystemLogPages, OnlyTickedLogFilesAreDeletedAndCounted) {
  WriteFile(Path("Cubb_0310.log"), "x");
  WriteFile(Path("cubb_0312.log"), "x");
  WriteFile(Path("CUBB_0401.LOG"), "x");
  WriteFile(Path("Cubb_0402.log"), "x");
  WriteFile(Path("Cubb_0403.log"), "x");
  const Response response =
      DeleteLog(administrator,
                "&Cubb_0310.log=ON&cubb_0312.log=on&CUBB_0401.LOG=On&Cubb_0402.log=ON+&Cubb_0403.log="
                "&Cubb_link.log=ON&Cubb_dir.log=ON&_Cubbet.ini=ON&Cubb_sub%2FCubb_in.log=ON&Cubb_9912.log=ON"
                "&Cubb_0310.log=ON");
  EXPECT_FALSE(fs::exists(Path("Cubb_0310.log")));
  for (const char* kept : {"cubb_0312.log", "CUBB_0401.LOG", "Cubb_0402.log", "Cubb_0403.log", "Cubb_dir.log",
                           "_Cubbet.ini", "Cubb_sub/Cubb_in.log"}) {
    EXPECT_TRUE(fs::exists(Path(kept))) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(Path("Cubb_link.log")));
  EXPECT_EQ(response.Content,
            Frame("Delete System Log", "<H3>1 ヶのシステムログを削除しました</H3>\r\n"_sj + ListPage()));
  EXPECT_EQ(ListPage().find("Cubb_0310.log"), std::string::npos);

  EXPECT_TRUE(DeleteLog(administrator, "").Content.find("<H3>0 ヶのシステムログを削除しました</H3>\r\n"_sj) !=
              std::string::npos);
  EXPECT_TRUE(DeleteLog(administrator, "&cubb_0312.log=ON&CUBB_0401.LOG=ON")
                  .Content.find("<H3>2 ヶのシステムログを削除しました</H3>\r\n"_sj) != std::string::npos);
}

// The month's log is deleted between two entries, never under one being written, and the next
// entry starts the file again.
TEST_F(SystemLogPages, TheCurrentMonthsLogIsDeletedBetweenEntries) {
  std::thread deletion;
  {
    std::lock_guard writing(system.log.logLock);
    deletion = std::thread([&] { DeleteLog(administrator, "&Cubb_0311.log=ON"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(Path("Cubb_0311.log")));
  }
  deletion.join();
  EXPECT_FALSE(fs::exists(Path("Cubb_0311.log")));
  system.log.Write("next");
  EXPECT_EQ(site.Log(), testing::LogAfter({"next"}));
}

TEST_F(SystemLogPages, EveryActionStampsTheSession) {
  const SessionRef session = FindSession(system.session, administrator);
  const std::function<void()> actions[] = {
      [&] { SystemLog(administrator); },
      [&] { View(administrator, "Cubb_0311.log"); },
      [&] { View(administrator, "Cubb_9912.log"); },
      [&] { DeleteLog(administrator, ""); },
  };
  for (const auto& action : actions) {
    session.entry->LastTick = 0;
    action();
    EXPECT_NE(session.entry->LastTick, 0u);
  }
}

TEST_F(SystemLogPages, OnlyAnAdministratorsSessionListsShowsOrDeletes) {
  const std::string log = site.Log();
  for (const auto& [what, session] : site.OtherSessions()) {
    EXPECT_EQ(SystemLog(session).Content, site.CannotAccess()) << what;
    const Response view = View(session, "Cubb_0311.log");
    EXPECT_EQ(view.Content, site.CannotAccess()) << what;
    EXPECT_FALSE(view.FileBody) << what;
    EXPECT_EQ(DeleteLog(session, "&Cubb_0311.log=ON").Content, site.CannotAccess()) << what;
  }
  // Still there, with a line for every refusal.
  EXPECT_TRUE(site.Log().starts_with(log));
  EXPECT_NE(site.Log().find(" : === Cannot Access ===\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cubbet
