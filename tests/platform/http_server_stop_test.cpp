// How the embedded web server ends: the grace that Stop gives the requests in progress, and the
// notice that an answer has been sent, on which a stop may follow at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/http/http_server.h"
#include "support/blocked_handlers.h"
#include "support/http_client.h"
#include "support/manual_wait_clock.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

using namespace std::chrono_literals;
using testing::HttpConnection;
using testing::HttpReply;
using testing::SendRawRequest;

constexpr auto kGrace = 3s;
constexpr std::string_view kPage = "<HTML>answer</HTML>";

std::string Get(std::string_view path, bool keepAlive = false) {
  return "GET /cubbet/cgi_cubbet.dll" + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" +
         (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

// A server whose grace is measured by a clock that only the test moves.
class ServerStop : public ::testing::Test {
 protected:
  void Start(ModuleHandler handler) {
    HttpServerOptions options;
    options.port = 0;
    options.spoolDirectory = temp_.path() / "spool";
    options.waitClock = clock_;
    server_ = std::make_unique<HttpServer>(options, std::move(handler), [](const std::string&) {});
    server_->Start();
  }

  // Starts the server with a handler that answers kPage once blocked lets it go.
  void StartBlocked(testing::BlockedHandlers& blocked) {
    Start([&blocked](const Request&, Response& response) {
      blocked.Enter();
      response.Content = kPage;
    });
  }

  std::future<void> StopInBackground() {
    return std::async(std::launch::async, [this] { server_->Stop(kGrace); });
  }

  testing::TempDirectory temp_;
  std::shared_ptr<testing::ManualWaitClock> clock_ = std::make_shared<testing::ManualWaitClock>();
  std::unique_ptr<HttpServer> server_;
};

TEST_F(ServerStop, AStopThatFollowsTheSentNoticeAtOnceLetsTheWholeAnswerArrive) {
  // Larger than what the sockets can buffer, so that the answer is sent only as the client reads it.
  const std::string large(16 * 1024 * 1024, 'x');
  std::promise<void> sent;
  int notices = 0;
  Start([&](const Request&, Response& response) {
    response.Content = large;
    response.AfterSent = [&] {
      if (++notices == 1) sent.set_value();
    };
  });
  // As cubbetd does on the halt: the stop begins as soon as the notice comes.
  auto stopper = std::async(std::launch::async, [&] {
    sent.get_future().wait();
    server_->Stop();
  });

  const HttpReply reply = SendRawRequest(server_->Port(), Get("/Halt"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.size(), large.size());
  EXPECT_EQ(reply.body, large);
  stopper.get();
  EXPECT_EQ(notices, 1);
}

TEST_F(ServerStop, TheSentNoticeComesOnceWhenTheClientLeavesBeforeTheWholeAnswer) {
  std::latch entered(1);
  std::promise<void> notice;
  Start([&](const Request&, Response& response) {
    entered.count_down();
    response.Content = std::string(16 * 1024 * 1024, 'x');
    response.AfterSent = [&] { notice.set_value(); };
  });
  {
    HttpConnection leaving(server_->Port());
    leaving.Send(Get("/Halt"));
    entered.wait();
  }
  // A second notice would set the promise twice and throw on the connection thread.
  notice.get_future().wait();
  server_->Stop();
}

TEST_F(ServerStop, ARequestInProgressFinishesWithinTheGraceAndItsAnswerArrivesWhileANewClientIsClosedAtOnce) {
  testing::BlockedHandlers blocked;
  StartBlocked(blocked);
  auto running = std::async(std::launch::async, [this] { return SendRawRequest(server_->Port(), Get("/Slow")); });
  blocked.AwaitEntered();

  auto stopping = StopInBackground();
  // Stop now waits in its grace; the clock never moves, so only the end of the request ends the wait.
  clock_->AwaitSleepers();
  HttpConnection late(server_->Port());
  late.Send(Get("/Plaza"));
  EXPECT_TRUE(late.WaitForClose(10s));
  blocked.Release();
  const HttpReply reply = running.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kPage);
  stopping.get();
}

TEST_F(ServerStop, ARequestStillRunningAtTheEndOfTheGraceLosesItsConnection) {
  testing::BlockedHandlers blocked;
  StartBlocked(blocked);
  HttpConnection running(server_->Port());
  running.Send(Get("/Slow"));
  blocked.AwaitEntered();

  auto stopping = StopInBackground();
  clock_->AwaitSleepers();
  clock_->Advance(kGrace);
  // Closed while the handler still runs, so its answer never comes; the stop then waits for the handler.
  EXPECT_TRUE(running.WaitForClose(10s));
  blocked.Release();
  stopping.get();
}

TEST_F(ServerStop, AnIdleKeptAliveConnectionDoesNotHoldTheStop) {
  Start([](const Request&, Response& response) { response.Content = kPage; });
  HttpConnection browser(server_->Port());
  browser.Send(Get("/Plaza", true));
  EXPECT_EQ(browser.ReadReply().body, kPage);

  // The clock never moves: a stop that waited for this connection would never end.
  server_->Stop(kGrace);
  EXPECT_TRUE(browser.WaitForClose(10s));
  EXPECT_THROW(HttpConnection{server_->Port()}, std::runtime_error);
}

}  // namespace
}  // namespace cubbet
