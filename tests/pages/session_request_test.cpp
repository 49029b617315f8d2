/*
 * Runs pages through AnswerInSession and checks the session's entry and the response while the
 * page works and afterwards. A test opens a session, keeps its entry from FindSession and lets
 * Answer run a lambda in place of a page. What the lambda does decides the outcome: true leaves
 * the session stamped, false gives the cannot-access page without a stamp, and an exception passes
 * on to the caller. The last test instead runs real handlers on a second thread while the first
 * holds the cubbet's lock.
 */
#include "pages/session_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "pages/content_display_page.h"
#include "pages/cubbet_with_contents.h"
#include "pages/download_page.h"
#include "pages/put_text_page.h"
#include "router/action_table.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/session_marks.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using testing::kCubbetInUse;

// The tests with a lambda as page go through both values, since the state left afterwards must be
// the same; only Busy during the page differs.
constexpr WhileWorking kBothWays[] = {WhileWorking::Idle, WhileWorking::Busy};

class InSession : public testing::CubbetWithContents {
 protected:
  // The session text goes into the posted form and also straight to AnswerInSession. If the page
  // throws, the exception leaves here and the caller gets no response.
  Response Answer(const std::string& sessionText, WhileWorking whileWorking, const SessionPage& page,
                  const std::string& address = testing::kClientAddress) {
    Request request = site.Post("/Contents", "Session=" + sessionText);
    request.RemoteAddr = address;
    Response response;
    AnswerInSession(system(), request, sessionText, response, whileWorking, page);
    return response;
  }
};

TEST_F(InSession, ThePageGetsTheCheckedSessionBusyOnlyWhenAskedAndTheSessionIsStampedOnceItAnswered) {
  for (const WhileWorking whileWorking : kBothWays) {
    // Called anew in each round: the page expects LastTick 0, but a round ends with its entry
    // stamped.
    const std::string text = Session(kOwner);
    const SessionRef found = FindSession(system().session, text);
    bool busyWhileWorking = false;
    const Response response = Answer(text, whileWorking, [&](const SessionRef& session) {
      EXPECT_EQ(session.entry, found.entry);
      EXPECT_EQ(session.entry->LastTick, 0u);
      // Copied while the page runs, because Busy is already cleared when Answer returns.
      busyWhileWorking = session.entry->Busy;
      return true;
    });
    const bool busy = whileWorking == WhileWorking::Busy;
    EXPECT_EQ(busyWhileWorking, busy) << busy;
    EXPECT_TRUE(testing::StampedAndNotBusy(*found.entry)) << busy;
    EXPECT_EQ(response.Content, "") << busy;  // the page's own answer, which set nothing
  }
}

TEST_F(InSession, ARefusalOfTheCheckOrOfThePageIsTheCannotAccessPageAndStampsNothing) {
  // Under this setting the second case expects a session used from another address to be refused.
  system().store.config.Update([](TConfig& c) { c.UserSecurity = 2; });
  const struct {
    const char* what;
    bool sessionOpen;  // else the text names none
    const char* address;
    bool pageRuns;
  } cases[] = {
      {"no session", false, testing::kClientAddress, false},
      {"the session from another address", true, "192.0.2.99", false},
      {"the page refuses", true, testing::kClientAddress, true},
  };
  for (const WhileWorking whileWorking : kBothWays) {
    for (const auto& c : cases) {
      const std::string text = c.sessionOpen ? Session(kOwner) : "12345678";
      const SessionRef found = FindSession(system().session, text);
      bool ran = false;
      const Response response = Answer(
          text, whileWorking,
          [&](const SessionRef&) {
            ran = true;
            return false;
          },
          c.address);
      // Both kinds of refusal give the same content, so only this flag tells whether the check or
      // the page refused.
      EXPECT_EQ(ran, c.pageRuns) << c.what;
      EXPECT_EQ(response.Content, site.CannotAccess()) << c.what;
      // The text that names no session finds no entry, so there is nothing to dereference.
      if (found) {
        EXPECT_TRUE(testing::UnstampedAndNotBusy(*found.entry)) << c.what;
      }
    }
  }
}

TEST_F(InSession, APageThatThrowsLeavesTheSessionNeitherBusyNorStamped) {
  for (const WhileWorking whileWorking : kBothWays) {
    const std::string text = Session(kOwner);
    // The return type is spelled out because a body that only throws would be deduced as void, not
    // bool.
    EXPECT_THROW(Answer(text, whileWorking, [](const SessionRef&) -> bool { throw std::runtime_error("page"); }),
                 std::runtime_error);
    EXPECT_TRUE(testing::UnstampedAndNotBusy(*FindSession(system().session, text).entry));
  }
}

// The handlers that send or store a file, which may take long, are Busy while they wait for the
// cubbet's lock, and answer their page once they get it.
TEST_F(InSession, TheHandlersOfTheFilesAreBusyWhileTheyWaitForTheCubbet) {
  Store("", "text");  // 1
  const std::string owner = Session(kOwner);
  const std::string s = "Session=" + owner + "&CubbetNo=4";
  const struct {
    const char* what;
    PageFunction handler;
    Request request;
  } cases[] = {
      {"download", DownloadHandler, site.Get("/Download", s + "&Content=1")},
      {"one content in the display window", GetContentHandler, site.Post("/GetContent", s + "&Content=1")},
      {"a run in the display window", AllContentHandler, site.Post("/AllContent", s + "&Content=1&To=NEXT")},
      {"a text stored", PutTextHandler, site.Post("/PutText", s + "&Message=abc")},
  };
  const SessionRef session = FindSession(system().session, owner);
  const std::shared_ptr<CubbetSlot> slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  for (const auto& c : cases) {
    Response response;
    {
      // Taken before the worker starts, so that its handler cannot finish before Busy has been
      // seen.
      std::unique_lock held(slot->CubbetLock());
      std::jthread worker([&] { response = site.Run(c.handler, c.request); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Looks every millisecond for at most ten seconds, so a handler that never turns Busy fails
      // the expectation below instead of hanging the test.
      while (!session.entry->Busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(session.entry->Busy) << c.what;
      // Must come before the block ends: the worker, declared after the lock, is destroyed first,
      // and its join would wait forever for a handler still waiting for this lock.
      held.unlock();
    }
    // The worker has been joined by now, so the response and the entry are no longer being written
    // by it.
    EXPECT_TRUE(testing::StampedAndNotBusy(*session.entry)) << c.what;
    EXPECT_TRUE(response.FileBody || !response.Content.empty()) << c.what;
    EXPECT_NE(response.Content, site.CannotAccess()) << c.what;
  }
}

}  // namespace
}  // namespace cubbet
