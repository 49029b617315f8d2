/*
 * Checks the two steps by which an administrator stops the program. Logging off hands out a ticket
 * in the hidden Session field of the answer, and a Halt post that brings this ticket from the
 * right address gets the farewell page together with an AfterSent callback. Only that callback
 * raises the stop request. The fixture calls the handlers directly, while the last test takes the
 * same path over HTTP.
 */
#include "admin/halt_page.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "admin/logoff_page.h"
#include "chrome/page_chrome.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/open_site.h"
#include "support/served_site.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// The expected answer, with the body tag and the banner taken from the store as they are now.
std::string HaltPage(const CubbetSystem& system) {
  return "<HTML><HEAD><TITLE>Cubbet Configuration Halt</TITLE></HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
         PageBanner(system.store) +
         "<H1>CGI 停止</H1>\r\n"
         "<B>CGI_Cubbet.dll のバージョンアップ (上書き更新) が可能です<BR><BR>\r\n"
         "IIS 6.0 (Windows Server 2003) および IIS 5.0/5.1 (Windows 2000/XP) "
         "で仮想ディレクトリの「アプリケーション保護」を"
         " [中] または [高] に設定している場合は Web サーバはそのまま継続して動作します<BR>\r\n"
         "それ以外の場合は Web サーバの再起動が必要です<HR>\r\n"_sj +
         "</B></BODY>\r\n</HTML>\r\n";
}

// Plays both sides of the exchange: SignIn and LogoffOf obtain a ticket, Post spends it. The site
// is shared by the steps of a test, so a ticket handed out stays valid until it is used or
// replaced.
class Halt : public ::testing::Test {
 protected:
  // The logoff of the session and the ticket on its page: the value of its only hidden field.
  std::string LogoffOf(const std::string& sessionText) {
    return testing::SessionOf(site.Run(LogoffHandler, site.Get("/Logoff", "Session=" + sessionText)).Content);
  }
  // Signs in through the session table directly, so these tests need no password.
  std::string SignIn() { return std::to_string(SignInAdministrator(system.session, site.Post("/Config", ""), "h")); }
  std::string AdministratorLogoff() { return LogoffOf(SignIn()); }

  // The sender's address can be chosen because a ticket is good from one address only.
  Response Post(const std::string& form, const std::string& from = testing::kClientAddress) {
    Request request = site.Post("/Halt", form);
    request.RemoteAddr = from;
    return site.Run(HaltHandler, request);
  }

  // A refused Halt: the Cannot Access page, and nothing that would stop the process.
  void ExpectRefused(const Response& response) {
    EXPECT_EQ(response.Content, site.CannotAccess());
    EXPECT_FALSE(response.AfterSent);
    EXPECT_TRUE(site.Log().ends_with(" : === Cannot Access ===\r\n"));
  }

  testing::OpenSite site;
  CubbetSystem& system = *site.system;
};

TEST_F(Halt, TheTicketOfTheAdministratorsLogoffFromItsAddressAnswersTheHaltPageAndStopsOnceItIsSent) {
  const std::string ticket = AdministratorLogoff();
  const Response response = Post("Session=" + ticket);
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.Content, HaltPage(system));
  // An assertion that ends the test, since the callback is called below and there must be one to
  // call.
  ASSERT_TRUE(response.AfterSent);
  // The handler itself stops nothing: the stop waits for the server's notice that the page is out.
  EXPECT_FALSE(system.stopRequest.Raised());
  response.AfterSent();
  EXPECT_TRUE(system.stopRequest.Raised());

  // The ticket is used up.
  ExpectRefused(Post("Session=" + ticket));
}

// The preparation is a function so that it runs in its own turn, after the ticket of the row
// before has been cleared.
struct RefusedCase {
  const char* label;
  // Prepares the site and gives the form of the Halt post and its address.
  std::function<std::pair<std::string, std::string>()> post;
};

TEST_F(Halt, AHaltWithoutTheTicketOutOrFromAnotherAddressIsRefusedAndStopsNothing) {
  const std::string here = testing::kClientAddress;
  const RefusedCase cases[] = {
      {"no logoff yet, empty",
       [&] {
         return std::pair{std::string("Session="), here};
       }},
      {"no logoff yet, zero",
       [&] {
         return std::pair{std::string("Session=0"), here};
       }},
      {"a visitor's logoff hands out none",
       [&] {
         const std::string visitor = site.SessionFor(kOwner, 3);
         LogoffOf(visitor);
         return std::pair{"Session=" + visitor, here};
       }},
      {"the ended administrator session's id",
       [&] {
         // The ticket travels in a field named Session, but the id of the session that ended is
         // not accepted in its place.
         const std::string administrator = SignIn();
         LogoffOf(administrator);
         return std::pair{"Session=" + administrator, here};
       }},
      {"an empty text while a ticket is out",
       [&] {
         AdministratorLogoff();
         return std::pair{std::string("Session="), here};
       }},
      {"one digit wrong",
       [&] {
         std::string ticket = AdministratorLogoff();
         // Changes the last digit to a different one whatever it was, so the text keeps its length
         // and is certain to be wrong.
         ticket.back() = ticket.back() == '0' ? '1' : '0';
         return std::pair{"Session=" + ticket, here};
       }},
      {"the ticket with more after it",
       [&] {
         return std::pair{"Session=" + AdministratorLogoff() + "0", here};
       }},
      {"the ticket from another address",
       [&] {
         return std::pair{"Session=" + AdministratorLogoff(), std::string("192.0.2.99")};
       }},
      {"a ticket replaced by a later administrator logoff",
       [&] {
         const std::string first = AdministratorLogoff();
         // Only one ticket is out at a time: the second logoff makes the first one worthless.
         AdministratorLogoff();
         return std::pair{"Session=" + first, here};
       }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Must come before post, which may hand out a new ticket; otherwise one left by an earlier row
    // would still be out in the rows that expect none.
    system.session.haltTicket = {};
    const auto [form, from] = c.post();
    ExpectRefused(Post(form, from));
    EXPECT_FALSE(system.stopRequest.Raised());
  }
}

// Refusals do not use the ticket up, neither from a wrong address nor with a wrong text, so a
// stranger cannot spoil the administrator's halt by guessing.
TEST_F(Halt, ARefusedAttemptLeavesTheTicketGoodForTheAdministrator) {
  const std::string ticket = AdministratorLogoff();
  ExpectRefused(Post("Session=" + ticket, "192.0.2.99"));
  ExpectRefused(Post("Session=" + std::string(ticket.size(), '0')));
  EXPECT_EQ(Post("Session=" + ticket).Content, HaltPage(system));
}

// Goes through a real server, so that AfterSent is run by the server and not by the test.
TEST(HaltOverHttp, TheWholeHaltPageArrivesAndThenTheStopIsRequested) {
  testing::ServedSite site;
  testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n");
  ASSERT_EQ(site.Get("/cubbet/cgi_cubbet.dll/Plaza").status, 200);
  CubbetSystem& system = site.system();
  Request signIn;
  // Signed in from loopback, to agree with the address from which this test's own HTTP requests
  // arrive.
  signIn.RemoteAddr = "127.0.0.1";
  const std::string administrator = std::to_string(SignInAdministrator(system.session, signIn, "h"));

  const std::string ticket =
      testing::SessionOf(site.Get("/cubbet/cgi_cubbet.dll/Logoff?Session=" + administrator).body);
  ASSERT_FALSE(ticket.empty());
  EXPECT_FALSE(system.stopRequest.Raised());
  const testing::HttpReply reply = site.Post("/cubbet/cgi_cubbet.dll/Halt", "Session=" + ticket);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, HaltPage(system));
  // The client may have the whole reply before the server runs AfterSent, so checking Raised at
  // once could fail by chance. Wait blocks until the stop is requested; the empty set means that
  // no signal is waited for, and 0 is the result for a stop.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  EXPECT_EQ(system.stopRequest.Wait(noSignals), 0);
}

}  // namespace
}  // namespace cubbet
