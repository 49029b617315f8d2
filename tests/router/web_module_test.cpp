/*
 * Sends whole requests through the module's entry point and checks what happens before an action
 * runs: the first entry request discovers the directory, opens the store and writes the start-up
 * lines, and later requests find it open. The log is the main witness, because the form of a
 * request's line depends on the action, on verbose mode and on whether the store is open. A failed
 * start-up must leave CgiDirectory empty so that the next request can try again. The last test
 * covers paths that name no action.
 */
#include "router/web_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "startup/open_store.h"
#include "support/module_request.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::MakeRequest;
using testing::ReadFile;
using testing::TestSystem;
using testing::WriteFile;

// Each call gets its own Response, so several threads may use this on one system at the same time.
Response Handle(TestSystem& t, const Request& request) {
  Response response;
  HandleModuleRequest(*t.system, request, response);
  return response;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Begins with its own line break, so the log's heading, two line breaks and this text together
// show one blank line before the entry.
const std::string kBannerLine =
    "\r\n11/20 09:05:33 : <<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R\r\n";

TEST(EntryPrologue, TheFirstPlazaRequestOpensTheStoreOfANewInstallation) {
  TestSystem t;
  const Response response = Handle(t, MakeRequest("GET", "/Plaza"));
  EXPECT_EQ(response.Status, 200);
  EXPECT_NE(response.Content.find("<TITLE>Cubbet Plaza</TITLE>"), std::string::npos);

  // The start-up's lines, then the request's.
  const std::string log = t.Log();
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(log.rfind("CGI_Cubbet System Log <<2003/11>>\r\n\r\n" + kBannerLine, 0), 0u);
  // The request's line must be the last thing in the log: it is written after the store has
  // opened, and the page itself adds nothing after it.
  EXPECT_TRUE(log.ends_with("\r\n11/20 09:05:33 : Data Directory = " + t.site.str() +
                            "/Cubbet_Data\r\n"
                            "\r\n11/20 09:05:33 : /Plaza? ; (127.0.0.1 : client.example.test)\r\n"));

  const auto config = t.system->store.config.Get();
  EXPECT_EQ(config->CgiDirectory, t.site.str());
  EXPECT_EQ(config->IniDirectory, t.site.str());
  // Reads the file back from disk, so these values are the defaults that the start-up saved and
  // not merely those held in memory.
  const IniFile settings = ReadIniFile(t.site.path() / "_Cubbet.ini");
  EXPECT_EQ(settings.ReadString("_Cubbet_", "Version", ""), "QZKW304");
  EXPECT_EQ(settings.ReadString("_Cubbet_", "CGIdir", ""), t.site.str());
  EXPECT_EQ(settings.ReadString("_Cubbet_", "MaxCubbet", ""), "100");
  EXPECT_EQ(settings.ReadString("_HTML_", "PlazaBordercolor", ""), "#008080");
  const IniFile cgiIni = ReadIniFile(t.site.path() / "Cubbet.ini");
  // The key is computed from the directory, masked and then written in hexadecimal, so it differs
  // from one test folder to the next and cannot be a fixed text.
  EXPECT_EQ(cgiIni.ReadString("Pre_CubbetPlaza", "Key", ""), HexEncode(MaskText(t.site.str(), kDefaultMaskKey)));
  EXPECT_EQ(t.system->store.page.Get()->Tags.BodyTag, "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n");
}

TEST(EntryPrologue, LaterEntryRequestsFindTheStoreOpen) {
  TestSystem t;
  Handle(t, MakeRequest("GET", "/Plaza"));
  // The lower-case path still reaches the Plaza action, while the log keeps the spelling that the
  // client sent.
  const Response response = Handle(t, MakeRequest("GET", "/plaza", "Session=5"));
  EXPECT_NE(response.Content.find("<TITLE>Cubbet Plaza</TITLE>"), std::string::npos);
  EXPECT_EQ(Count(t.Log(), "CGI Cubbet Open"), 1u);
  EXPECT_NE(t.Log().find("\r\n\r\n11/20 09:05:33 : /plaza?Session=5 ; (127.0.0.1 : client.example.test)\r\n"),
            std::string::npos);
}

TEST(EntryPrologue, EntryRequestsArrivingTogetherOpenTheStoreOnce) {
  TestSystem t;
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the threads run. The system
    // is captured by reference, which holds because all threads are joined before it goes away.
    clients.emplace_back([&, i] {
      const char* paths[] = {"/Plaza", "/Bbs"};
      Handle(t, MakeRequest("GET", paths[i % 2]));
    });
  }
  for (auto& client : clients) client.join();
  const std::string log = t.Log();
  // One opening but eight request lines: the clients that lose the race must wait for the winner's
  // start-up and then still be logged and served.
  EXPECT_EQ(Count(log, "CGI Cubbet Open"), 1u);
  EXPECT_EQ(Count(log, " ; (127.0.0.1 : client.example.test)"), 8u);
}

TEST(EntryPrologue, OtherActionsBeforeTheStartUpAreServedWithoutALogLine) {
  TestSystem t;
  // No session can exist yet, so the contents list refuses.
  const Response response = Handle(t, MakeRequest("POST", "/Contents", "", "Session=1"));
  EXPECT_NE(response.Content.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  // The request was answered without opening the store, so not even a log file may appear in the
  // site folder.
  EXPECT_TRUE(std::filesystem::is_empty(t.site.path()));
}

TEST(EntryPrologue, ADiscoveryFailureIsTheWholeAnswerAndLeavesNoTrace) {
  TestSystem t;
  Request request = MakeRequest("GET", "/Plaza");
  // The script's folder is "/a/b", two levels deep, and the discovery refuses such a nested path
  // with a page that quotes it.
  request.ScriptName = "/a/b/cgi_cubbet.dll";
  const Response response = Handle(t, request);
  EXPECT_EQ(response.Content, "<H3>ディレクトリの指定 \"/a/b\" が多重になっています</H3><HR>\r\n"_sj);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  EXPECT_TRUE(std::filesystem::is_empty(t.site.path()));
}

TEST(EntryPrologue, AStartUpThatCannotWriteAnswersTheDirectoryPageAndIsRetried) {
  // A CGI directory that is a regular file cannot hold the settings (a read-only folder would not
  // stop the tests when they run as root).
  testing::TempDirectory parent;
  const std::string blocked = (parent.path() / "site").string();
  WriteFile(blocked, "");
  Deployment deployment;
  // Names the directory for the discovery, so the failure arises while writing to it and not while
  // looking for it.
  deployment.virtualRoots.push_back({"cubbet", blocked});
  TestSystem t(deployment);

  const Response visitor = Handle(t, MakeRequest("GET", "/Plaza"));
  EXPECT_EQ(visitor.Content,
            "<H3>CGI Cubbet 用ディレクトリに更新不能エラーが発生しました</H3><HR>\r\n"
            "<B>システム管理者に連絡してください</B><HR>\r\n"_sj);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");

  // The same failure gets a different page here: /Config receives the path that cannot be written,
  // whereas the visitor's page above leaves it out.
  const Response administrator = Handle(t, MakeRequest("POST", "/Config", "", "password=x"));
  EXPECT_EQ(administrator.Content.rfind("<H3>CGI_Cubbet Directory \""_sj + blocked + "\" に書き込みができません"_sj, 0),
            0u);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");

  // Replaces the file with a real folder of the same name, so the retry succeeds on the same
  // system without a restart.
  std::filesystem::remove(blocked);
  std::filesystem::create_directory(blocked);
  const Response retried = Handle(t, MakeRequest("GET", "/Plaza"));
  EXPECT_EQ(retried.Status, 200);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, blocked);
  const std::string log = ReadFile(blocked + "/Cubb_0311.log");
  // The two failed attempts leave no lines behind; the log holds the opening and the request of
  // the retry alone.
  EXPECT_EQ(Count(log, "CGI Cubbet Open"), 1u);
  EXPECT_EQ(Count(log, "/Plaza?"), 1u);
}

TEST(EntryPrologue, AStoredPasswordThatCannotBeReadFailsTheRequestAndClosesTheStore) {
  TestSystem t;
  WriteFile(t.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\nSysopPassword=not a stored form\r\n");
  // The exception leaves the handler instead of becoming a page. By then the log already has its
  // error line, and the configuration is back to closed.
  EXPECT_ANY_THROW(Handle(t, MakeRequest("GET", "/Plaza")));
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  EXPECT_EQ(Count(t.Log(), "*** Internal Error : "), 1u);
}

TEST(EntryPrologue, VerboseModeLogsTheFormsWithoutPasswordValues) {
  Deployment deployment;
  // Differs from the stored password below only in letter case, and verbose mode is still expected
  // to switch on when the store opens.
  deployment.verboseCode = "letmein";
  TestSystem t(deployment);
  WriteFile(t.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\nSysopPassword=" +
                                               StoredPassword(PasswordInMemory("LetMeIn", kDefaultMaskKey)) + "\r\n");

  // The name CubbetPW stays in the line and its value is dropped. As an entry request it is also
  // preceded by a blank line and shows the client's host name.
  Handle(t, MakeRequest("POST", "/Logon", "", "CubbetNo=3&CubbetPW=secret"));
  Handle(t, MakeRequest("POST", "/Setting", "", "Session=4&CubbetNo=3"));
  // The query is logged but the body is not, so the posted text stays out of the log even in
  // verbose mode.
  Handle(t, MakeRequest("POST", "/PutText", "Session=4", "Text=abc"));
  EXPECT_TRUE(t.system->verboseMode);
  const std::string log = t.Log();
  EXPECT_NE(
      log.find("\r\n\r\n11/20 09:05:33 : [POST] /Logon?CubbetNo=3&CubbetPW= ; (127.0.0.1 : client.example.test)\r\n"),
      std::string::npos);
  EXPECT_NE(log.find("\r\n11/20 09:05:33 : [POST] /Setting?Session=4&CubbetNo=3 ; (127.0.0.1)\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\n11/20 09:05:33 : [POST] /PutText?Session=4 ; (127.0.0.1)\r\n"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(EntryPrologue, WithoutVerboseModeTheShortAndUploadFormsAreWritten) {
  TestSystem t;
  // Opens the store first, because requests that arrive before the start-up get no line at all.
  Handle(t, MakeRequest("GET", "/Plaza"));
  EXPECT_FALSE(t.system->verboseMode);
  Handle(t, MakeRequest("POST", "/Setting", "", "Session=4&CubbetNo=3"));
  Handle(t, MakeRequest("POST", "/UpdateHtml", "x=1", "Session=4"));
  // Unlike /Setting above, this action has its form fields logged without verbose mode, together
  // with the method.
  Handle(t, MakeRequest("POST", "/Contents", "", "Session=4&CubbetNo=3"));
  Handle(t, MakeRequest("POST", "/SetCgiDir", "", "LocalPath=/x"));
  const std::string log = t.Log();
  EXPECT_NE(log.find(" : /Setting? ; (127.0.0.1)\r\n"), std::string::npos);
  EXPECT_NE(log.find(" : /UpdateHtml?x=1 ; (127.0.0.1)\r\n"), std::string::npos);
  EXPECT_NE(log.find(" : [POST] /Contents?Session=4&CubbetNo=3 ; (127.0.0.1)\r\n"), std::string::npos);
  EXPECT_EQ(log.find("SetCgiDir"), std::string::npos);
}

TEST(DefaultAction, ACubbetNumberInTheQueryMeansADownload) {
  TestSystem t;
  Handle(t, MakeRequest("GET", "/Plaza"));
  // The download refuses a request without a session.
  const Response download = Handle(t, MakeRequest("GET", "/report.txt", "CubbetNo=3&FileNo=2"));
  EXPECT_NE(download.Content.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  // CubbetNo is present but empty here. The request is a POST, yet the line expected below says
  // [GET], so that text does not follow the request's method.
  const Response logView = Handle(t, MakeRequest("POST", "/Cubb_0311.log", "CubbetNo=&Session=1"));
  // The log view refuses the session that names no one.
  EXPECT_NE(logView.Content.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  const std::string log = t.Log();
  // The refusal has to follow its request's line directly, with no blank line or other entry
  // between them.
  EXPECT_NE(log.find(" : [GET]  /report.txt[Default]?CubbetNo=3&FileNo=2 ; (127.0.0.1)\r\n"
                     "11/20 09:05:33 : === Cannot Access ===\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" : [GET]  /Cubb_0311.log[Default]?CubbetNo=&Session=1 ; (127.0.0.1)\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cubbet
