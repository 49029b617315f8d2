#pragma once
// A system over a temporary site directory, with clocks and a resolver that the test controls.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/date_time.h"
#include "support/manual_wait_clock.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet::testing {

struct TestSystem {
  explicit TestSystem(Deployment deployment = {});

  // The clock reads this; tests move it.
  std::shared_ptr<std::atomic<TDateTime>> now =
      std::make_shared<std::atomic<TDateTime>>(EncodeDateTime({2003, 11, 20, 9, 5, 33, 0}));
  // The steady clock reads this; tests move it.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::time_point>> steadyNow =
      std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>();
  // The timer waits by this one; it moves only when the test moves it.
  std::shared_ptr<ManualWaitClock> timerClock = std::make_shared<ManualWaitClock>();
  // How often the system has asked its resolver for a client's host.
  std::shared_ptr<std::atomic<int>> reverseLookups = std::make_shared<std::atomic<int>>(0);
  TempDirectory site;
  std::unique_ptr<CubbetSystem> system;

  // Opens the log for writing without a start-up: sets the CGI directory to the site.
  void SetCgiDirectory();
  // The text of this month's log, empty when it does not exist.
  std::string Log(const std::string& yymm = "0311") const;
};

inline constexpr const char* kTestHostName = "client.example.test";
// The month's log as it reads after the given entries, all written at the test clock's moment.
std::string LogAfter(std::initializer_list<std::string> texts);

// Every client is kTestHostName, each lookup counted in lookups when given; the server is
// cubbethost.example.test at 192.0.2.10.
ReverseResolver FakeResolver(std::shared_ptr<std::atomic<int>> lookups = nullptr);
ServerHostSource FakeServerHost();
// A second system over the directory of an existing one, as a restarted process would be.
std::unique_ptr<CubbetSystem> RestartedSystem(const TestSystem& earlier, Deployment deployment = {});

}  // namespace cubbet::testing
