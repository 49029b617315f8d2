/*
 * Exercises ConfigHandler, the way into the administrator's settings page, by comparing its whole
 * answers with pages written out from literals. A request may be let in by a session, a typed
 * password or the pending password, and the tests cover these alone and in combination. They share
 * the state of one site: the stored SysopPassword, session slot 0, the pending password and the
 * log. Because of that the order of steps inside a test matters, as a registration changes what
 * the next request meets. The last tests send requests at the same moment, to show that one-time
 * steps happen once.
 */
#include "admin/config_page.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "admin/administrator_site.h"
#include "admin/expected_settings_page.h"
#include "admin/update_cfg_page.h"
#include "chrome/page_chrome.h"
#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/served_site.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::AdministratorSite;
using testing::DefaultShown;
using testing::ExpectedSettingsPage;
using testing::SessionOf;
using testing::ShownSettings;

// These texts are expected both in the page heading and, after "### ", at the end of the log, so
// page and log are checked against the same wording.
const std::string kRegistered = "システム管理者パスワードを登録しました"_sj;
const std::string kRegistrationNeeded = "システム管理者パスワードの登録が必要です"_sj;
const std::string kWrongPassword = "システム管理者パスワードが間違っています"_sj;

// Gives each test a fresh site and the expected page around it. Frame wraps a body as the handler
// should, Shown gives the values of the settings table, and Administrator looks straight into the
// session table, so a test can tell what was stored from what was merely displayed.
class AdministratorEntry : public ::testing::Test {
 protected:
  // Reads the body tag and the banner from the store at the time of the call, so the expected
  // frame follows the site's present settings.
  std::string Frame(const std::string& body) {
    return "<HTML><HEAD><TITLE>CGI Cubbet Configuration</TITLE></HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
           PageBanner(system.store) + body + "\r\n</BODY></HTML>\r\n";
  }
  // The page reveals only the length of the password, so this is the one value that most tests
  // here have to set: 6 for "secret", 0 when none is registered.
  ShownSettings Shown(int passwordLength) {
    ShownSettings shown = DefaultShown(system);
    shown.passwordLength = passwordLength;
    return shown;
  }
  // Returns a reference into the live table, not a copy: each call shows what slot 0 holds now,
  // and a test can change it in place.
  SessionEntry& Administrator() { return *SessionAt(system.session, 0).entry; }
  // A Config post from the server's own machine, the only one that may register the first password.
  Response OperatorConfig(const std::string& form) {
    // The address is set on the finished request, so it differs from a visitor's post in nothing
    // but where it comes from.
    Request request = site.Post("/Config", form);
    request.RemoteAddr = "127.0.0.1";
    return site.Run(ConfigHandler, request);
  }
  // Compares only the end of the log, from the last " : " on, so what precedes it on the line is
  // not checked. Any later log line makes this false, so ask right after the request.
  bool LogEndsWith(const std::string& text) { return site.Log().ends_with(" : " + text + "\r\n"); }

  AdministratorSite site;
  // Refers into site, so site must stay declared before it.
  CubbetSystem& system = *site.system;
};

// The password is sent as "Secret", kept as the in-memory form of "SECRET", and accepted again as
// "sECREt".
TEST_F(AdministratorEntry, TheFirstPasswordIsRegisteredAndLaterAcceptedInAnyLetterCase) {
  Request first = site.Post("/Config", "password=Secret");
  first.RemoteAddr = "127.0.0.7";
  const Response registered = site.Run(ConfigHandler, first, "admin.example.test");
  const std::string session = SessionOf(registered.Content);
  // Shown(6) because "Secret" has six bytes and the page masks one character for each.
  EXPECT_EQ(registered.Content,
            Frame("<H3>" + kRegistered + "</H3>\r\n\r\n" + ExpectedSettingsPage(system, session, Shown(6))));
  EXPECT_TRUE(LogEndsWith("### " + kRegistered));
  EXPECT_EQ(system.store.config.Get()->SysopPassword, site.InMemory("SECRET"));
  const IniFile ini = ReadIniFile(system.store.config.Get()->DataIniFile);
  // The file keeps the password in a stored form of its own, so it is converted back before it is
  // compared with the form held in memory.
  EXPECT_EQ(PasswordFromStored(ini.ReadString("_Cubbet_", "SysopPassword", ""), true), site.InMemory("SECRET"));
  EXPECT_EQ(std::to_string(Administrator().SessionId), session);
  EXPECT_EQ(Administrator().ClientAddr, "127.0.0.7");
  EXPECT_EQ(Administrator().ClientHost, "admin.example.test");
  EXPECT_EQ(Administrator().Binding.load().AccessKind, kAdministrator);
  EXPECT_EQ(Administrator().Binding.load().CurrentCubbet, 0);
  // Signing in stamps the session; an entry that was not stamped would still hold 0 here.
  EXPECT_NE(Administrator().LastTick, 0u);

  // A second sign-in takes the slot over and names the address it replaces.
  const Response replaced = site.Config("password=sECREt");
  const std::string newSession = SessionOf(replaced.Content);
  EXPECT_NE(newSession, session);
  EXPECT_EQ(replaced.Content, Frame("<H3>すでにログオンしている <FONT COLOR=green>127.0.0.7</FONT> と交代します</H3>"
                                    "\r\n"_sj +
                                    ExpectedSettingsPage(system, newSession, Shown(6))));
  EXPECT_EQ(Administrator().ClientAddr, testing::kClientAddress);
  // No log line for a sign-in beyond the action's request line.
  EXPECT_TRUE(LogEndsWith("### " + kRegistered));

  // The replaced session is no longer found.
  EXPECT_FALSE(FindSession(system.session, session));
  // The two actions treat the dead session differently. UpdateCfg needs a session and refuses,
  // while Config falls back on the password and, finding none in the form, answers that it is
  // wrong.
  EXPECT_EQ(site.UpdateCfg(testing::SettingsForm(system, session)).Content, site.CannotAccess());
  EXPECT_EQ(site.Config("Session=" + session).Content, Frame("<H3>" + kWrongPassword + "</H3>"));
  EXPECT_EQ(std::to_string(Administrator().SessionId), newSession);
}

// Until a password exists, whoever sends one first becomes the administrator: only a request from
// the server's own machine that no proxy forwarded registers it. Anyone else is sent to the
// administrator's entry, with or without a password, and registers nothing.
TEST_F(AdministratorEntry, OnlyTheOperatorsOwnMachineRegistersTheFirstPassword) {
  // This answer is compared whole and without Frame: it is a short fragment with no head and no
  // banner.
  const std::string pointer =
      "<H3>カベットプラザ管理者によるシステム構成用入口から入ってください</H3><HR>\r\n"
      "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>"_sj;
  const struct {
    std::string address;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string form;
    bool registers;
  } cases[] = {
      {testing::kClientAddress, {}, "password=secret", false},
      {testing::kClientAddress, {}, "", false},
      {"2001:db8::5", {}, "password=secret", false},
      {"128.0.0.1", {}, "password=secret", false},
      {"127.0.0.1", {{"X-Forwarded-For", "192.0.2.5"}}, "password=secret", false},
      {"::1", {{"forwarded", "for=192.0.2.5"}}, "password=secret", false},
      {"127.0.0.1", {{"X-Real-IP", "192.0.2.5"}}, "password=secret", false},
      {"127.0.0.1", {}, "password=secret", true},
      {"127.8.9.10", {}, "password=secret", true},
      {"::1", {}, "password=secret", true},
  };
  for (const auto& c : cases) {
    // A registering row leaves a password behind, so it is cleared to make each row a first
    // sign-in again.
    system.store.config.Update([](TConfig& config) { config.SysopPassword.clear(); });
    Request request = site.Post("/Config", c.form);
    request.RemoteAddr = c.address;
    request.Headers.insert(request.Headers.end(), c.headers.begin(), c.headers.end());
    const Response response = site.Run(ConfigHandler, request);
    if (c.registers) {
      EXPECT_NE(response.Content.find(kRegistered), std::string::npos) << c.address;
      EXPECT_EQ(Administrator().ClientAddr, c.address);
      EXPECT_EQ(system.store.config.Get()->SysopPassword, site.InMemory("SECRET"));
    } else {
      EXPECT_EQ(response.Content, pointer) << c.address;
      // The refusal is logged with the address it came from, unlike the other refusals of this
      // page.
      EXPECT_TRUE(LogEndsWith("*** First Sign-in Refused : " + c.address)) << c.address;
      EXPECT_EQ(system.store.config.Get()->SysopPassword, "") << c.address;
      EXPECT_EQ(Administrator().SessionId, 0) << c.address;
    }
  }
  // Once a password exists, the right one signs in from anywhere.
  EXPECT_NE(site.Config("password=secret").Content.find("と交代します"_sj), std::string::npos);
  // kClientAddress could not register above, yet it takes the slot over now that only the password
  // counts.
  EXPECT_EQ(Administrator().ClientAddr, testing::kClientAddress);
}

// All rows are posted from loopback, so no refusal here can be due to the address.
TEST_F(AdministratorEntry, WithoutTheRightPasswordNobodySignsIn) {
  // "secre" is one letter short and "secret2" one too long, so a comparison of beginnings would
  // fail one of them. An empty password counts as none.
  const struct {
    bool registered;
    std::string form;
    std::string heading;
  } cases[] = {
      {false, "", "<H3>" + kRegistrationNeeded + "</H3>\r\n"},
      {false, "password=", "<H3>" + kRegistrationNeeded + "</H3>\r\n"},
      {false, "Session=12345678", "<H3>" + kRegistrationNeeded + "</H3>\r\n"},
      {true, "", "<H3>" + kWrongPassword + "</H3>"},
      {true, "password=", "<H3>" + kWrongPassword + "</H3>"},
      {true, "password=secre", "<H3>" + kWrongPassword + "</H3>"},
      {true, "password=secret2", "<H3>" + kWrongPassword + "</H3>"},
      {true, "Session=abc&password=wrong", "<H3>" + kWrongPassword + "</H3>"},
  };
  for (const auto& c : cases) {
    system.store.config.Update(
        [&](TConfig& config) { config.SysopPassword = c.registered ? site.InMemory("secret") : ""; });
    EXPECT_EQ(OperatorConfig(c.form).Content, Frame(c.heading)) << c.form;
    const std::string message = c.registered ? kWrongPassword : kRegistrationNeeded;
    EXPECT_TRUE(LogEndsWith("### " + message)) << c.form;
    EXPECT_EQ(Administrator().SessionId, 0) << c.form;
  }
}

// The notice of replacement shows that the password was accepted, because Register has already
// filled the slot. "0" matters most of these texts: it is the SessionId of an entry nobody uses
// and must not match one.
TEST_F(AdministratorEntry, ASessionTextThatNamesNoSessionLeavesTheDecisionToThePassword) {
  site.Register("secret");
  for (const std::string session : {"abc", "0", "-7", "99999999"}) {
    const Response response = site.Config("Session=" + session + "&password=secret");
    EXPECT_NE(response.Content.find("と交代します"_sj), std::string::npos) << session;
  }
}

TEST_F(AdministratorEntry, ASignedInAdministratorSeesThePageAgainWithoutAStamp) {
  const std::string session = site.Register("secret");
  // An arbitrary small value, so that any stamp made by the request would show as a change.
  Administrator().LastTick = 5;
  EXPECT_EQ(site.Config("Session=" + session).Content, Frame(ExpectedSettingsPage(system, session, Shown(6))));
  EXPECT_EQ(Administrator().LastTick, 5u);
}

// A session that exists but is not the administrator's decides the matter before the password is
// looked at. The administrator's own session must survive these attempts unchanged.
TEST_F(AdministratorEntry, AVisitorsSessionIsRefusedEvenWithTheRightPassword) {
  site.Register("secret");
  const std::int32_t administrator = Administrator().SessionId;
  for (const std::uint8_t kind : {kOwner, kShared, kVisitor, kNotYetBound}) {
    const std::string visitor = site.SessionFor(kind, 3);
    EXPECT_EQ(site.Config("Session=" + visitor + "&password=secret").Content, site.CannotAccess()) << int{kind};
    EXPECT_TRUE(LogEndsWith("=== Cannot Access ==="));
  }
  EXPECT_EQ(Administrator().SessionId, administrator);
}

TEST_F(AdministratorEntry, AnAdministratorInACubbetSeesTheCubbetLineAndItsButtons) {
  const std::string session = site.SessionFor(kAdministrator, 7);
  // No password was registered, hence a mask of length 0. The expected session count is 1 here,
  // while an administrator in no cubbet is shown with 0 in the tests above.
  ShownSettings shown = Shown(0);
  shown.currentCubbet = 7;
  shown.sessionCount = 1;
  EXPECT_EQ(site.Config("Session=" + session).Content, Frame(ExpectedSettingsPage(system, session, shown)));
}

TEST_F(AdministratorEntry, ThePendingPasswordServesOneRequestWithoutAPassword) {
  site.Register("secret");
  // Stands for a password handed over outside the form; the next request without one may use it
  // once.
  system.pendingPassword.Keep(site.InMemory("SECRET"));
  // A request that carries a password leaves the pending one alone.
  site.Config("password=secret");
  const Response pending = site.Config("");
  EXPECT_NE(pending.Content.find("と交代します"_sj), std::string::npos);
  EXPECT_EQ(SessionOf(pending.Content), std::to_string(Administrator().SessionId));
  // The same empty request again: the pending password is gone, so this one is refused.
  EXPECT_EQ(site.Config("").Content, Frame("<H3>" + kWrongPassword + "</H3>"));

  // Before any registration, the pending password is the first one.
  system.store.config.Update([](TConfig& config) { config.SysopPassword.clear(); });
  // With the stored password cleared, the pending one goes through registration, so the request
  // must come from loopback like any other first password.
  system.pendingPassword.Keep(site.InMemory("other"));
  EXPECT_NE(OperatorConfig("").Content.find(kRegistered), std::string::npos);
  EXPECT_EQ(system.store.config.Get()->SysopPassword, site.InMemory("OTHER"));
}

// Ten bytes are registered and the first eight count: "ABCDEFGHxyz" is cut to the same eight and
// accepted, while "abcdefg" with seven is a different password.
TEST_F(AdministratorEntry, APasswordIsCutToEightBytesBeforeItIsCompared) {
  site.Register("abcdefghij");
  EXPECT_EQ(system.store.config.Get()->SysopPassword, site.InMemory("ABCDEFGH"));
  EXPECT_NE(site.Config("password=ABCDEFGHxyz").Content.find("と交代します"_sj), std::string::npos);
  EXPECT_NE(site.Config("password=abcdefgh").Content.find("と交代します"_sj), std::string::npos);
  EXPECT_EQ(site.Config("password=abcdefg").Content, Frame("<H3>" + kWrongPassword + "</H3>"));
}

// Requests that arrive together: each one-time thing happens once.
class AdministratorEntryTogether : public AdministratorEntry {
 protected:
  // Sends one Config post for each form from a thread of its own and returns the answers in the
  // order of the forms. Each thread writes only its own element of a vector sized beforehand, so
  // no lock is needed, and all are joined before the vector is returned.
  std::vector<std::string> Together(const std::vector<std::string>& forms) {
    std::vector<std::string> pages(forms.size());
    // The count must equal the number of threads: with a higher one every thread would wait for
    // ever.
    std::latch start(static_cast<std::ptrdiff_t>(forms.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        pages[i] = OperatorConfig(forms[i]).Content;
      });
    }
    for (std::thread& thread : threads) thread.join();
    return pages;
  }
  // Counts pages, not occurrences: a page that holds the text twice adds 1.
  static int Containing(const std::vector<std::string>& pages, const std::string& text) {
    int count = 0;
    for (const std::string& page : pages) count += page.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
};

TEST_F(AdministratorEntryTogether, OnlyOneRequestTakesThePendingPassword) {
  // With a password registered, the requests that come too late are told theirs is wrong, and the
  // one that succeeds replaces a session. Both counts below rest on this.
  site.Register("secret");
  system.pendingPassword.Keep(site.InMemory("secret"));
  const std::vector<std::string> pages = Together({"", "", ""});
  EXPECT_EQ(Containing(pages, "と交代します"_sj), 1);
  EXPECT_EQ(Containing(pages, kWrongPassword), 2);
}

TEST_F(AdministratorEntryTogether, OnlyOneFirstPasswordIsRegistered) {
  // The passwords must differ: the loser then meets the winner's password and is refused, whereas
  // the same password would have let it in.
  const std::vector<std::string> pages = Together({"password=first", "password=second"});
  EXPECT_EQ(Containing(pages, kRegistered), 1);
  EXPECT_EQ(Containing(pages, kWrongPassword), 1);
  const std::string registered = system.store.config.Get()->SysopPassword;
  EXPECT_TRUE(registered == site.InMemory("FIRST") || registered == site.InMemory("SECOND"));
  // Either may win, so the page that reports the registration tells which session should be in the
  // slot.
  const std::string& winner = pages[0].find(kRegistered) != std::string::npos ? pages[0] : pages[1];
  EXPECT_EQ(SessionOf(winner), std::to_string(Administrator().SessionId));
}

}  // namespace
}  // namespace cubbet
