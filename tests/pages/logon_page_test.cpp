/*
 * Checks the two entries to a cubbet, the Logon form and the Bbs address, by running their
 * handlers on built requests. A test prepares cubbets with Claim and SetUpCubbet, sends a form,
 * and then compares the complete page, the lines the log gained, the session slot and the stored
 * record. Expected pages are assembled from the program's own page functions and the current
 * state, so they are built after the request. One fixture serves the groups for refusals, claims,
 * entries and Bbs under different names. Many checks rely on the next session taking slot 1, which
 * is why helpers and loops close what they open.
 */
#include "pages/logon_page.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "common/codecs.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_settings_page.h"
#include "pages/plaza_page.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/lookup_throttle.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_store.h"
#include "support/open_site.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// The test clock as the log writes it. The ini file writes the same moment as "2003/11/20
// 9:05:33", with the year and without the zero before the hour.
const std::string kLogStamp = "11/20 09:05:33 : ";
// Present in each refusal that closes a session, and therefore also used to tell the loser of a
// race from the winner.
const std::string kSessionEnded = "*** セッションは切断されました ***<HR>\r\n"_sj;
// Lies before the test clock, so a logon that renews LastDay can be told from one that leaves it
// alone.
const TDateTime kEarlier = EncodeDateTime({2003, 10, 1, 8, 0, 0, 0});

class EntryTest : public ::testing::Test {
 protected:
  EntryTest() {
    // Fixes the highest cubbet number at 10, which makes 11 the first number out of range in the
    // tests.
    site.system->store.config.Update([](TConfig& c) { c.MaxCubbet = 10; });
  }

  CubbetSystem& System() { return *site.system; }
  // Gives the form in which records and the configuration hold a password, made with this
  // deployment's key. The tests pass upper case, because "Secret" typed in a form is expected to
  // be kept as "SECRET".
  std::string InMemory(const std::string& typed) { return PasswordInMemory(typed, System().deployment().maskKey); }

  Response Logon(const std::string& form) { return site.Run(LogonHandler, site.Post("/Logon", form)); }

  // Claims a free cubbet through its door on the plaza and ends the claimer's session, so that the
  // next session opened takes slot 1 again.
  void Claim(int number, const std::string& password) {
    Logon("Mode=1&Session=&CubbetNo=" + std::to_string(number) + "&CubbetPW=" + password);
    // Slot 1 must be free when Claim is called, or this finds somebody else's session. Tests
    // therefore make their claims before they open sessions that stay.
    const SessionRef claimer = SessionAt(System().session, 1);
    ASSERT_TRUE(claimer);
    ASSERT_EQ(claimer.entry->Binding.load().CurrentCubbet, number);
    CloseSession(System().session, claimer);
  }

  // A claimed cubbet set up by its owner, as the settings page leaves it.
  void Configure(int number, const std::function<void(CubbetRecord&)>& change) {
    // Fails for a cubbet that nobody has claimed, since such a number has no slot yet.
    const auto slot = System().store.cubbets.Slot(number);
    ASSERT_TRUE(slot);
    // Held over both the change and the save, so no request can alter the record between them.
    std::lock_guard guard(slot->CubbetLock());
    slot->record.Update(change);
    SaveCubbetRecord(System().store, number);
  }
  void SetUpCubbet(
      int number, const std::function<void(CubbetRecord&)>& more = [](CubbetRecord&) {}) {
    Configure(number, [&](CubbetRecord& r) {
      r.Name = "Box";
      r.EMail = "owner@example.test";
      r.UsedFlag = true;
      r.LastDay = kEarlier;
      // Runs last, so a test can override the values set above as well as add others.
      more(r);
    });
  }

  // Returns a copy, which later changes to the record do not touch; tests use it as a snapshot.
  // The cubbet must have been claimed, for the slot is dereferenced unchecked.
  CubbetRecord Record(int number) { return *System().store.cubbets.Slot(number)->record.Get(); }
  // Reads the date from the ini file and not from memory, which shows that a change was really
  // saved. The lock keeps the file from being rewritten during the reading.
  std::string StoredLastDay(int number) {
    std::lock_guard guard(System().store.dataIniLock);
    return ReadIniFile(System().store.config.Get()->DataIniFile).ReadString(CubbetSectionName(number), "LastDay", "");
  }

  // What the log gains while action runs.
  std::string LogOf(const std::function<void()>& action) {
    // The log only grows during a test, so everything past its former length was written by the
    // action.
    const std::string before = site.Log();
    action();
    return site.Log().substr(before.size());
  }

  std::string Frame(const std::string& title, const std::string& body) {
    return "<HTML><HEAD><TITLE>" + title + "</TITLE>\r\n" + GetContentScript() + "</HEAD>\r\n" +
           System().store.page.Get()->Tags.BodyTag + body + "</BODY></HTML>\r\n";
  }
  // The plaza is built with an empty session reference and an empty session text, as for a visitor
  // who has no session any more.
  std::string RefusalPage(const std::string& message) {
    return Frame("Cubbet Logon", PageBanner(System().store) + "<H3>" + message + "</H3>\r\n" + kSessionEnded +
                                     PlazaPage(System(), {}, ""));
  }
  static std::string LogonLine(int slot, int number) {
    return kLogStamp + "*** Logon ; Session[" + std::to_string(slot) + "]; Cubbet[" + std::to_string(number) +
           "]; (192.0.2.5); \r\n";
  }
  std::string SessionText(int slot) { return std::to_string(SessionAt(System().session, slot).entry->SessionId); }

  // As many unknown session texts from the test's client as suspend its look-ups.
  void SuspendLookups() {
    // The number of failures comes from the deployment, and each request carries the test client's
    // address, because look-ups are counted by address.
    for (int i = 0; i < System().deployment().failedLookupsPerAddress; ++i) {
      CheckSession(System().session, "abc", site.Post("/Logon", ""));
    }
  }

  // Every visitor slot taken by clients other than the test's own, one session each.
  void FillSessionTableFromOtherClients() {
    // Each session gets an address of its own, since one address may hold only its share of the
    // table and could not fill it alone.
    for (int i = 1; i <= kSessionSlots; ++i) {
      Request request = site.Post("/Logon", "");
      request.RemoteAddr = "198.51.100." + std::to_string(i);
      ASSERT_NE(OpenSession(System().session, request, "h"), -1);
    }
  }

  testing::OpenSite site;
};

using LogonRefusal = EntryTest;

TEST_F(LogonRefusal, EachRefusalEndsTheSessionWithThePlazaAndChangesNoRecord) {
  Claim(2, "Secret");
  SetUpCubbet(2);
  Claim(4, "Secret");  // taken, never set up
  struct Case {
    std::string form;
    // The number as the log shows it: texts that are not plain digits, such as "x3", "+3" or an
    // empty one, appear as -1, while a number out of range appears as typed.
    int loggedNumber;
    std::string message;
    // Raised to 150 for the row with cubbet 101, to show that 101 is refused even when the
    // configuration would allow it. The other rows keep 10, so 11 is refused by the configuration.
    int maxCubbet = 10;
  };
  const std::string dataError = "データエラーが発生しました"_sj;
  const Case cases[] = {
      {"Session=&CubbetNo=3&CubbetPW=x", 3, dataError},
      {"Mode=abc&Session=&CubbetNo=3&CubbetPW=x", 3, dataError},
      {"Mode=-1&Session=&CubbetNo=3&CubbetPW=x", 3, dataError},
      {"Mode=1&Session=&CubbetNo=x3&CubbetPW=x", -1, dataError},
      {"Mode=1&Session=&CubbetNo=+3&CubbetPW=x", -1, dataError},
      {"Mode=1&Session=&CubbetNo=&CubbetPW=x", -1, dataError},
      {"Mode=0&Session=&CubbetNo=0&CubbetPW=x", 0, dataError},
      {"Mode=1&Session=&CubbetNo=11&CubbetPW=x", 11, dataError},
      {"Mode=1&Session=&CubbetNo=101&CubbetPW=x", 101, dataError, 150},
      {"Mode=0&Session=&CubbetNo=3&CubbetPW=", 3, "新規使用の場合にはパスワードの設定が必要です"_sj},
      {"Mode=1&Session=&CubbetNo=3", 3, "新規使用の場合にはパスワードの設定が必要です"_sj},
      {"Mode=1&Session=&CubbetNo=2&CubbetPW=x", 2, "カベット # 2 は使用登録中になりましたので使えません"_sj},
      {"Mode=2&Session=&CubbetNo=3&CubbetPW=x", 3, "カベット # 3 は現在使用できません"_sj},
      {"Mode=2&Session=&CubbetNo=4&CubbetPW=x", 4, "カベット # 4 は現在使用できません"_sj},
      {"Mode=0&Session=&CubbetNo=2&CubbetPW=x", 2, "カベット # 2 のパスワードが間違っています"_sj},
      {"Mode=7&Session=&CubbetNo=2&CubbetPW=", 2, "カベット # 2 のパスワードが間違っています"_sj},
  };
  // Snapshots to compare with after all rows, since a refusal must not renew a date or change a
  // password.
  const CubbetRecord two = Record(2), four = Record(4);
  for (const Case& c : cases) {
    // Set anew for each row, which also undoes the raised limit of an earlier one.
    System().store.config.Update([&](TConfig& config) { config.MaxCubbet = c.maxCubbet; });
    Response response;
    const std::string log = LogOf([&] { response = Logon(c.form); });
    EXPECT_EQ(response.Content, RefusalPage(c.message)) << c.form;
    // Two lines and no more: the logon with its slot and number, then the message with the slot in
    // brackets. Both say 1 in each row because the row before has freed the slot.
    EXPECT_EQ(log, LogonLine(1, c.loggedNumber) + kLogStamp + "*** " + c.message + " [1]\r\n") << c.form;
    EXPECT_FALSE(SessionAt(System().session, 1)) << c.form;
    EXPECT_EQ(System().store.config.Get()->SessionCount, 0) << c.form;
  }
  EXPECT_EQ(Record(2), two);
  EXPECT_EQ(Record(4), four);
  // Refused attempts on the free cubbet 3 must not even create its slot.
  EXPECT_FALSE(System().store.cubbets.Slot(3));
}

TEST_F(LogonRefusal, ARefusedLogonEndsTheValidSessionItCameWith) {
  Claim(2, "Secret");
  SetUpCubbet(2);
  const std::string owner = site.SessionFor(kOwner, 2);
  // The password is right for cubbet 2, yet the form asks for the free cubbet 3; the session is
  // closed although it was valid for its own cubbet.
  const Response response = Logon("Mode=2&Session=" + owner + "&CubbetNo=3&CubbetPW=Secret");
  EXPECT_EQ(response.Content, RefusalPage("カベット # 3 は現在使用できません"_sj));
  EXPECT_FALSE(FindSession(System().session, owner));

  const std::string administrator =
      std::to_string(SignInAdministrator(System().session, site.Post("/Config", ""), "h"));
  Logon("Mode=1&Session=" + administrator + "&CubbetNo=0&CubbetPW=x");
  EXPECT_FALSE(FindSession(System().session, administrator));
  // Slot 0 belongs to the administrator, and its entry can still be read after the session has
  // ended; an id of 0 marks it as empty.
  EXPECT_EQ(SessionAt(System().session, 0).entry->SessionId, 0);
}

TEST_F(LogonRefusal, FullSessionTable) {
  FillSessionTableFromOtherClients();
  Response response;
  const std::string log = LogOf([&] { response = Logon("Mode=1&Session=&CubbetNo=3&CubbetPW=x"); });
  // No session was opened, so the page has neither the line about an ended session nor the plaza,
  // and the log has no logon line.
  EXPECT_EQ(response.Content,
            Frame("Cubbet Logon", PageBanner(System().store) + "<H3>セッションがいっぱいです</H3>\r\n"_sj));
  EXPECT_EQ(log, kLogStamp + "*** セッションがいっぱいです\r\n"_sj);

  // A session text that names no session, with no slot to open a new one in, is refused outright.
  EXPECT_EQ(Logon("Mode=1&Session=12345&CubbetNo=3&CubbetPW=x").Content, CannotAccessPage(System().store));
  EXPECT_FALSE(System().store.cubbets.Slot(3));
}

// An owner of cubbet 11 logs on to cubbet 10 with a wrong password while requests for cubbet 10 on
// the same session follow right behind: none of them may ever find the session granted cubbet 10.
TEST_F(LogonRefusal, ARefusedLogonNeverGrantsTheOtherCubbetToTheRequestsBehindIt) {
  System().store.config.Update([](TConfig& c) { c.MaxCubbet = 11; });
  Claim(10, "Secret");
  SetUpCubbet(10);
  Claim(11, "Mine");
  SetUpCubbet(11);
  const CubbetRecord ten = Record(10);
  const std::string refused = CannotAccessPage(System().store);
  const struct {
    const char* action;
    PageFunction handler;
    // If the settings form got through, it would rename cubbet 10 and replace its password, which
    // the comparison of the record after the loop would show.
    std::string form;
  } probes[] = {
      {"/CubbetCfg", CubbetCfgHandler, "CubbetNo=10&CubbetName=Taken&OwnerPW=evil&EMail=evil@example.test"},
      {"/Contents", ContentsHandler, "CubbetNo=10"},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.action);
    // Bounds the time for each probe: at most 300 rounds or about five seconds, whichever ends
    // first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
      // Probes after the refusal name a closed session; each round counts them in a window of its own.
      *site.steadyNow = site.steadyNow->load() + LookupThrottle::kWindow;
      // Each round needs a new session, because the refused logon closes the one it came with.
      const std::string owner = site.SessionFor(kOwner, 11);
      const Request request = site.Post(probe.action, "Session=" + owner + "&" + probe.form);
      std::atomic<bool> logonDone{false};
      std::atomic<int> granted{0};
      // Both threads wait here until the prober has had its first answer, so the logon starts
      // while probing is already under way.
      std::latch probing(2);
      std::thread prober([&] {
        bool first = true;
        do {
          Response response;
          probe.handler(System(), request, response, "");
          // Anything but the refusal page counts as access, whatever the handler did.
          if (response.Content != refused) ++granted;
          if (first) probing.arrive_and_wait(), first = false;
        } while (!logonDone);
      });
      probing.arrive_and_wait();
      Logon("Mode=2&Session=" + owner + "&CubbetNo=10&CubbetPW=wrong");
      logonDone = true;
      // Joined before the checks: a failing ASSERT returns from the test, and destroying a thread
      // that is still joinable would end the whole program. After the join the counter is final as
      // well.
      prober.join();
      ASSERT_EQ(granted, 0) << "round " << round;
      ASSERT_FALSE(FindSession(System().session, owner));
    }
  }
  EXPECT_EQ(Record(10), ten);
}

TEST_F(LogonRefusal, WhileTheClientsLookUpsAreSuspendedASessionTextOpensNoSession) {
  Claim(2, "Secret");
  SetUpCubbet(2);
  const std::string owner = site.SessionFor(kOwner, 2);
  SuspendLookups();
  const std::string refused = CannotAccessPage(System().store);
  // The owner's valid text and an unknown one must be treated alike, so the answer does not tell
  // whether a session exists.
  for (const std::string& text : {owner, std::string("12345")}) {
    Response response;
    const std::string log = LogOf([&] { response = Logon("Mode=2&Session=" + text + "&CubbetNo=2&CubbetPW=secret"); });
    EXPECT_EQ(response.Content, refused) << text;
    EXPECT_EQ(log, kLogStamp + "=== Cannot Access ===\r\n") << text;
    // Only the owner's session is counted; neither attempt opened another.
    EXPECT_EQ(System().store.config.Get()->SessionCount, 1) << text;
  }
  // Without a session text the client logs on as ever, and sees the list as the owner it now is:
  // the new session is handed to the list, not looked up again.
  const Response fresh = Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=secret");
  EXPECT_EQ(System().store.config.Get()->SessionCount, 2);
  EXPECT_EQ(fresh.Content,
            Frame("Cubbet Logon", PageBanner(System().store) +
                                      ContentsListPage(System(), SessionAt(System().session, 2), 2, SessionText(2))));
  // Looks for the form that leads to the settings. The comparison above builds its expected page
  // with the same function, so this separate check shows that the list really is the owner's.
  EXPECT_NE(fresh.Content.find("ACTION=\"./Setting\""), std::string::npos);

  // After the cool-down the owner's session is found again and enters its cubbet without a password.
  *site.steadyNow = site.steadyNow->load() + LookupThrottle::kCoolDown;
  // The password is left empty on purpose: only the session, found again, can have opened the
  // cubbet.
  const Response response = Logon("Mode=2&Session=" + owner + "&CubbetNo=2&CubbetPW=");
  EXPECT_EQ(response.Content,
            Frame("Cubbet Logon", PageBanner(System().store) +
                                      ContentsListPage(System(), FindSession(System().session, owner), 2, owner)));
}

using LogonClaim = EntryTest;

TEST_F(LogonClaim, AFreeCubbetBecomesTheVisitorsWithTheSettingsFormNext) {
  Response response;
  const std::string log = LogOf([&] { response = Logon("Mode=0&Session=&CubbetNo=3&CubbetPW=Secret"); });
  const SessionRef session = SessionAt(System().session, 1);
  ASSERT_TRUE(session);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kOwner);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 3);
  // A tick other than 0 shows that the logon counted as use of the new session.
  EXPECT_NE(session.entry->LastTick, 0u);
  const CubbetRecord record = Record(3);
  EXPECT_EQ(record.OwnerPW, InMemory("SECRET"));
  // Claiming stores only the password and the date; the cubbet does not count as set up until the
  // settings form has been sent.
  EXPECT_FALSE(record.UsedFlag);
  EXPECT_EQ(record.LastDay, site.now->load());
  EXPECT_EQ(StoredLastDay(3), "2003/11/20 9:05:33");
  EXPECT_EQ(log, LogonLine(1, 3) + kLogStamp + "使用開始  : ID# 3\r\n"_sj);
  EXPECT_EQ(response.Content,
            Frame("Cubbet Logon", PageBanner(System().store) +
                                      CubbetSettingsPage(System(), SessionAt(System().session, 1), 3, SessionText(1))));
}

TEST_F(LogonClaim, TheAdministratorSlotKeepsItsKindAndIsBoundToTheClaim) {
  const std::string administrator =
      std::to_string(SignInAdministrator(System().session, site.Post("/Config", ""), "h"));
  Logon("Mode=1&Session=" + administrator + "&CubbetNo=5&CubbetPW=Mine");
  const SessionRef session = SessionAt(System().session, 0);
  EXPECT_EQ(std::to_string(session.entry->SessionId), administrator);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kAdministrator);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 5);
  EXPECT_EQ(Record(5).OwnerPW, InMemory("MINE"));
  // The claim used the session sent with the form and opened no second one for the visitor.
  EXPECT_FALSE(SessionAt(System().session, 1));
}

TEST_F(LogonClaim, OfTwoSimultaneousClaimsOfOneCubbetExactlyOneSucceeds) {
  const std::string taken = "は使用登録中になりましたので使えません"_sj;
  for (int number = 1; number <= 10; ++number) {
    std::array<Response, 2> responses;
    const std::array<std::string, 2> passwords = {"FIRST", "SECOND"};
    std::latch start(2);
    auto claim = [&](std::size_t i) {
      // Two threads send the same claim with different passwords, each filling a Response of its
      // own. The latch releases them together so that their handlers overlap.
      Request request =
          site.Post("/Logon", "Mode=1&Session=&CubbetNo=" + std::to_string(number) + "&CubbetPW=" + passwords[i]);
      // Gives 2 and 3 for cubbet 1 up to 20 and 21 for cubbet 10, so no address is used twice and
      // none reaches its limit of sessions.
      request.RemoteAddr =
          "198.51.100." + std::to_string(2 * number + static_cast<int>(i));  // the winners' sessions stay
      start.arrive_and_wait();
      LogonHandler(System(), request, responses[i], testing::kTestHostName);
    };
    std::thread first(claim, std::size_t{0}), second(claim, std::size_t{1});
    first.join();
    second.join();
    int winners = 0, losers = 0;
    std::size_t winner = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      // Winner and loser are recognised by separate signs. One of each means that the loser was
      // told the cubbet is taken and did not fail for some other reason.
      if (responses[i].Content.find(taken) != std::string::npos) ++losers;
      if (responses[i].Content.find(kSessionEnded) == std::string::npos) ++winners, winner = i;
    }
    ASSERT_EQ(winners, 1) << number;
    ASSERT_EQ(losers, 1) << number;
    // The stored password must be that of the claimer who was shown success; the loser's must not
    // have replaced it.
    EXPECT_EQ(Record(number).OwnerPW, InMemory(passwords[winner])) << number;
    // One session is left by each round, the winner's, so the count equals the cubbet's number.
    EXPECT_EQ(System().store.config.Get()->SessionCount, number);
  }
}

using LogonEntry = EntryTest;

TEST_F(LogonEntry, TheOwnerPasswordInOtherLetterCaseOpensTheContentsList) {
  Claim(2, "Secret");
  SetUpCubbet(2);
  Response response;
  const std::string log = LogOf([&] { response = Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=sECRET"); });
  const SessionRef session = SessionAt(System().session, 1);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kOwner);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 2);
  EXPECT_EQ(response.Content,
            Frame("Cubbet Logon", PageBanner(System().store) +
                                      ContentsListPage(System(), SessionAt(System().session, 1), 2, SessionText(1))));
  EXPECT_EQ(log, LogonLine(1, 2));
  // SetUpCubbet had put the date back to kEarlier, so this value can only come from the logon.
  EXPECT_EQ(Record(2).LastDay, site.now->load());
  EXPECT_EQ(StoredLastDay(2), "2003/11/20 9:05:33");
}

TEST_F(LogonEntry, APasswordCountsByItsFirstEightBytes) {
  Claim(2, "LongPassword");
  SetUpCubbet(2);
  // "LongPassword" and "longpass" agree in their first eight bytes once letter case is ignored;
  // what follows the eighth byte has no effect.
  Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=longpass");
  EXPECT_EQ(SessionAt(System().session, 1).entry->Binding.load().AccessKind, kOwner);
}

TEST_F(LogonEntry, WhatEachPasswordGivesInAPublicSharedCubbet) {
  System().store.config.Update([&](TConfig& c) { c.SysopPassword = InMemory("ADMIN"); });
  Claim(2, "Secret");
  // A cubbet that is both public and shared lets in anyone: a wrong or empty password gives a
  // visitor's access, and the shared, owner and administrator passwords each raise the kind.
  SetUpCubbet(2, [&](CubbetRecord& r) {
    r.PublicFlag = true;
    r.PublicPW = InMemory("SHARE");
  });
  struct Case {
    std::string password;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {"wrong", kVisitor}, {"", kVisitor}, {"share", kShared}, {"secret", kOwner}, {"Admin", kAdministrator},
  };
  for (const Case& c : cases) {
    Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=" + c.password);
    const SessionRef session = SessionAt(System().session, 1);
    ASSERT_TRUE(session) << c.password;
    EXPECT_EQ(session.entry->Binding.load().AccessKind, c.kind) << c.password;
    EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 2);
    // Frees slot 1, where the next row looks for its own session.
    CloseSession(System().session, session);
  }
}

TEST_F(LogonEntry, TheAdministratorPasswordEntersAnyTakenCubbetWithoutExtendingItsLife) {
  System().store.config.Update([&](TConfig& c) { c.SysopPassword = InMemory("ADMIN"); });
  Claim(2, "Secret");
  SetUpCubbet(2);
  Claim(4, "Admin");
  SetUpCubbet(4);
  Claim(6, "Secret");  // never set up
  // The claim itself set the date to the test clock, so it is moved back to make an unwanted
  // renewal visible.
  Configure(6, [](CubbetRecord& r) { r.LastDay = kEarlier; });

  const Response response = Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=admin");
  EXPECT_EQ(SessionAt(System().session, 1).entry->Binding.load().AccessKind, kAdministrator);
  EXPECT_EQ(response.Content,
            Frame("Cubbet Logon", PageBanner(System().store) +
                                      ContentsListPage(System(), SessionAt(System().session, 1), 2, SessionText(1))));
  EXPECT_EQ(Record(2).LastDay, kEarlier);
  EXPECT_EQ(StoredLastDay(2), "2003/10/01 8:00:00");
  CloseSession(System().session, 1);

  // For other passwords a claimed cubbet without settings is refused as not usable; the
  // administrator instead gets a note and the settings form.
  const Response unset = Logon("Mode=0&Session=&CubbetNo=6&CubbetPW=ADMIN");
  EXPECT_EQ(unset.Content,
            Frame("Cubbet Logon", PageBanner(System().store) + "<H3>カベット # 6 は設定が未了です</H3>\r\n"_sj +
                                      CubbetSettingsPage(System(), SessionAt(System().session, 1), 6, SessionText(1))));
  EXPECT_EQ(Record(6).LastDay, kEarlier);
  CloseSession(System().session, 1);

  // The administrator's own cubbet: its owner password is the administrator password.
  Logon("Mode=2&Session=&CubbetNo=4&CubbetPW=admin");
  EXPECT_EQ(SessionAt(System().session, 1).entry->Binding.load().AccessKind, kAdministrator);
  // The password matches the owner's too, so this logon counts as the owner's and renews the date,
  // while the session still gets the administrator's kind.
  EXPECT_EQ(Record(4).LastDay, site.now->load());
}

TEST_F(LogonEntry, WithoutAnAdministratorPasswordAnEmptyPasswordOpensOnlyAnEmptyOwnerPassword) {
  // The test depends on this start: an empty administrator password must not match the empty
  // password sent below and give away the administrator's access.
  ASSERT_EQ(System().store.config.Get()->SysopPassword, "");
  Claim(2, "Secret");
  SetUpCubbet(2);
  EXPECT_EQ(Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=").Content,
            RefusalPage("カベット # 2 のパスワードが間違っています"_sj));
  Claim(4, "Secret");
  // The cubbet has been claimed but not set up, so it is refused as not usable before any password
  // matters.
  EXPECT_EQ(Logon("Mode=0&Session=&CubbetNo=4&CubbetPW=").Content, RefusalPage("カベット # 4 は現在使用できません"_sj));

  // An owner who cleared the owner password enters with an empty one.
  SetUpCubbet(2, [](CubbetRecord& r) { r.OwnerPW.clear(); });
  Logon("Mode=2&Session=&CubbetNo=2&CubbetPW=");
  EXPECT_EQ(SessionAt(System().session, 1).entry->Binding.load().AccessKind, kOwner);
}

TEST_F(LogonEntry, APrivilegedSessionNeedsNoPasswordAndKeepsItsKind) {
  Claim(2, "Secret");
  SetUpCubbet(2);
  Claim(4, "Other");
  SetUpCubbet(4);
  const std::string owner = site.SessionFor(kOwner, 2);
  // Sent without a password: the session is already the owner's for this cubbet, and the logon
  // still renews the date.
  Logon("Mode=2&Session=" + owner + "&CubbetNo=2&CubbetPW=");
  SessionRef session = FindSession(System().session, owner);
  ASSERT_TRUE(session);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kOwner);
  EXPECT_EQ(Record(2).LastDay, site.now->load());

  // The same session logs on to another cubbet with its password: rebound, kind set again.
  Logon("Mode=2&Session=" + owner + "&CubbetNo=4&CubbetPW=other");
  session = FindSession(System().session, owner);
  ASSERT_TRUE(session);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 4);

  const std::string administrator =
      std::to_string(SignInAdministrator(System().session, site.Post("/Config", ""), "h"));
  Logon("Mode=2&Session=" + administrator + "&CubbetNo=4&CubbetPW=");
  session = SessionAt(System().session, 0);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kAdministrator);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 4);
}

using Bbs = EntryTest;

TEST_F(Bbs, AQueryStringAloneOpensAPublicCubbetToAVisitor) {
  Claim(5, "Secret");
  SetUpCubbet(5, [](CubbetRecord& r) { r.PublicFlag = true; });
  // Neither a session nor a password is sent; the public flag alone must be enough.
  const Request request = site.Get("/Bbs", "CubbetNo=5");
  Response response;
  const std::string log = LogOf([&] { response = site.Run(BbsHandler, request); });
  const SessionRef session = SessionAt(System().session, 1);
  ASSERT_TRUE(session);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kVisitor);
  EXPECT_EQ(session.entry->Binding.load().CurrentCubbet, 5);
  EXPECT_TRUE(session.entry->ViaBbs);
  EXPECT_NE(session.entry->LastTick, 0u);
  EXPECT_EQ(response.Content, Frame("Cubbet BBS", CubbetPageBanner(System().store, 5) +
                                                      ContentsListPage(System(), session, 5, SessionText(1))));
  EXPECT_EQ(log, kLogStamp + "*** BBS ; Session[1]; Cubbet[5]; (192.0.2.5); \r\n");
  // A visitor's entry does not renew the date, which stays as SetUpCubbet left it.
  EXPECT_EQ(Record(5).LastDay, kEarlier);
}

TEST_F(Bbs, TheSharedPasswordOpensACubbetThatIsNotPublic) {
  Claim(3, "Secret");
  // The public flag stays off, so the shared password, typed in mixed case, is the only way in.
  Configure(3, [&](CubbetRecord& r) { r.PublicPW = InMemory("SHARE"); });  // UsedFlag is not consulted
  const Request request = site.Post("/Bbs", "Session=&CubbetNo=3&CubbetPW=sHaRe");
  const Response response = site.Run(BbsHandler, request);
  const SessionRef session = SessionAt(System().session, 1);
  ASSERT_TRUE(session);
  EXPECT_EQ(session.entry->Binding.load().AccessKind, kShared);
  EXPECT_TRUE(session.entry->ViaBbs);
  EXPECT_EQ(response.Content, Frame("Cubbet BBS", CubbetPageBanner(System().store, 3) +
                                                      ContentsListPage(System(), session, 3, SessionText(1))));
}

TEST_F(Bbs, WhileTheClientsLookUpsAreSuspendedTheEntryShowsTheListOfItsNewSession) {
  Claim(5, "Secret");
  SetUpCubbet(5, [](CubbetRecord& r) { r.PublicFlag = true; });
  SuspendLookups();
  const Response response = site.Run(BbsHandler, site.Get("/Bbs", "CubbetNo=5"));
  const SessionRef session = SessionAt(System().session, 1);
  ASSERT_TRUE(session);
  EXPECT_EQ(response.Content, Frame("Cubbet BBS", CubbetPageBanner(System().store, 5) +
                                                      ContentsListPage(System(), session, 5, SessionText(1))));
  // Confirms that a real, empty list was shown. The comparison above alone would also pass if both
  // sides had produced the same refusal.
  EXPECT_NE(response.Content.find("<H3>コンテンツリスト : 何も入っていません</H3>\r\n"_sj), std::string::npos);
}

TEST_F(Bbs, EveryFailureIsTheOneRefusalAndClosesTheNewSession) {
  Claim(2, "Secret");
  // Shared but not public, so a missing or wrong password has nothing to fall back on.
  SetUpCubbet(2, [&](CubbetRecord& r) { r.PublicPW = InMemory("SHARE"); });
  const std::string owner = site.SessionFor(kOwner, 2);  // slot 1; a Session field is ignored
  // Even the owner's password is refused here, as are a longer text that starts like the shared
  // one, the unclaimed cubbet 3, and numbers that are out of range or unreadable. One message for
  // all of them does not tell the caller which part was wrong.
  const std::string forms[] = {
      "Session=" + owner + "&CubbetNo=2",
      "CubbetNo=2&CubbetPW=secret",
      "CubbetNo=2&CubbetPW=shares",
      "CubbetNo=3&CubbetPW=share",
      "CubbetNo=0",
      "CubbetNo=11",
      "CubbetNo=two",
  };
  for (const std::string& form : forms) {
    Response response;
    const std::string log = LogOf([&] { response = site.Run(BbsHandler, site.Post("/Bbs", form)); });
    EXPECT_EQ(response.Content, Frame("Cubbet BBS", "<H3>使用できません</H3>\r\n"_sj)) << form;
    EXPECT_EQ(log, kLogStamp + "*** 使用できません\r\n"_sj) << form;
    // Slot 1 holds the owner's session, so the entry opened slot 2 and must have freed it again.
    EXPECT_FALSE(SessionAt(System().session, 2)) << form;
    EXPECT_EQ(SessionAt(System().session, 1).entry->Binding.load().AccessKind, kOwner);
  }
}

TEST_F(Bbs, OneClientsEntriesKeepOnlyItsShareOfTheSessionTable) {
  Claim(5, "Secret");
  SetUpCubbet(5, [](CubbetRecord& r) { r.PublicFlag = true; });
  const std::string contents = "コンテンツリスト"_sj;
  // As many entries as the table has slots, from one address, and each must succeed. The count
  // afterwards is only the address's share, so earlier sessions of the same client have made way
  // for later ones.
  for (int i = 0; i < kSessionSlots; ++i) {
    ASSERT_NE(site.Run(BbsHandler, site.Get("/Bbs", "CubbetNo=5")).Content.find(contents), std::string::npos) << i;
  }
  EXPECT_EQ(System().store.config.Get()->SessionCount, System().deployment().sessionsPerAddress);

  Request other = site.Get("/Bbs", "CubbetNo=5");
  other.RemoteAddr = "198.51.100.7";
  EXPECT_NE(site.Run(BbsHandler, other).Content.find(contents), std::string::npos);
  // Another address gets its entry in addition, without taking a place from the first client.
  EXPECT_EQ(System().store.config.Get()->SessionCount, System().deployment().sessionsPerAddress + 1);
}

TEST_F(Bbs, ClosedServiceAndFullSessionTable) {
  Claim(5, "Secret");
  SetUpCubbet(5, [](CubbetRecord& r) { r.PublicFlag = true; });
  System().store.config.Update([](TConfig& c) { c.Status = false; });
  EXPECT_EQ(site.Run(BbsHandler, site.Get("/Bbs", "CubbetNo=5")).Content,
            Frame("Cubbet BBS", "<center><H3>閉鎖中です</H3></center>\r\n"_sj));
  // While the service is closed no session is opened, so the slot is still free for the second
  // half of the test.
  EXPECT_FALSE(SessionAt(System().session, 1));

  System().store.config.Update([](TConfig& c) { c.Status = true; });
  FillSessionTableFromOtherClients();
  Response response;
  const std::string log = LogOf([&] { response = site.Run(BbsHandler, site.Get("/Bbs", "CubbetNo=5")); });
  // This page has no banner, unlike the one Logon shows for a full table.
  EXPECT_EQ(response.Content, Frame("Cubbet BBS", "<H3>セッションがいっぱいです</H3>\r\n"_sj));
  EXPECT_EQ(log, kLogStamp + "*** セッションがいっぱいです\r\n"_sj);
}

}  // namespace
}  // namespace cubbet
