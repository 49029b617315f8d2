/*
 * Runs the timer thread against a hand-moved clock and compares one ordered list of log lines,
 * ticks and errors with the expected one. The fixture's hooks write to that list from whichever
 * thread calls them, so a test checks order as well as content. A typical test starts the timer,
 * waits until it sleeps on the clock, moves the clock, and waits again before it reads the list.
 * The last test uses the real steady clock and counts calls instead.
 */
#include "timer/timer_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "support/manual_wait_clock.h"

namespace cubbet {
namespace {

using namespace literals;
using std::chrono::milliseconds;

const std::string kStartLine = "   < タイマ起動 >"_sj;
const std::string kStopLine = "   < タイマ停止 >"_sj;
// The manual clock starts at this tick count.
constexpr std::uint32_t kStart = 1'000'000;

// A timer whose log lines, ticks and reported errors land in one list, in the order they happen.
class TimerThreadTest : public ::testing::Test {
 protected:
  using Events = std::vector<std::string>;

  Events Recorded() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  // Ticks arrive on the timer's thread while the test's thread reads the list, so both sides take
  // the mutex.
  void Record(const std::string& event) {
    std::lock_guard guard(mutex_);
    events_.push_back(event);
  }
  static std::string Tick(std::uint32_t tickCount) { return "tick " + std::to_string(tickCount); }

  // The hooks hold the fixture's address and look up onTick and log at each call, so a test can
  // replace either one after the timer has been built. Do that before Start, as these two members
  // have no lock.
  TimerHooks Hooks() {
    return {[this](std::uint32_t tickCount) {
              Record(Tick(tickCount));
              onTick();
            },
            [this](const std::string& text) { return log(text); },
            [this](const std::string& text) { Record("error " + text); }};
  }

  std::function<void()> onTick = [] {};
  std::function<bool(const std::string&)> log = [this](const std::string& text) {
    Record(text);
    return true;
  };
  std::shared_ptr<testing::ManualWaitClock> clock = std::make_shared<testing::ManualWaitClock>();

 private:
  std::mutex mutex_;
  Events events_;

 protected:
  // Last, so that its thread ends before what it calls goes.
  TTimerThread timer{Hooks(), clock};
};

TEST_F(TimerThreadTest, TheFirstTickComesOneIntervalAfterTheStartAndTheNextEveryInterval) {
  timer.Start(1000);
  EXPECT_NE(timer.TimerId(), 0u);
  EXPECT_NE(timer.Handle(), 0);
  EXPECT_NE(timer.Handle(), ::gettid());
  // Moving the clock only once the timer sleeps on it keeps the timing exact: the interval is then
  // already being counted from kStart.
  clock->AwaitSleepers();
  clock->Advance(milliseconds(999));
  clock->AwaitSleepers();
  EXPECT_EQ(Recorded(), Events{kStartLine});

  clock->Advance(milliseconds(1));
  clock->AwaitSleepers();
  clock->Advance(milliseconds(1000));
  clock->AwaitSleepers();
  // A move over several ticks: they merge into one, and the cadence of the start goes on.
  clock->Advance(milliseconds(3500));
  clock->AwaitSleepers();
  // The clock stood at 2000 and jumped to 5500, passing 3000, 4000 and 5000 with a single tick
  // that carries 5500. The next one is due at 6000, not 6500, so 499 more reaches 5999 and must
  // add nothing.
  clock->Advance(milliseconds(499));
  clock->AwaitSleepers();
  EXPECT_EQ(Recorded(), (Events{kStartLine, Tick(kStart + 1000), Tick(kStart + 2000), Tick(kStart + 5500)}));
  clock->Advance(milliseconds(1));
  clock->AwaitSleepers();

  timer.Stop();
  EXPECT_EQ(timer.TimerId(), 0u);
  EXPECT_EQ(timer.Handle(), 0);
  EXPECT_EQ(Recorded(), (Events{kStartLine, Tick(kStart + 1000), Tick(kStart + 2000), Tick(kStart + 5500),
                                Tick(kStart + 6000), kStopLine}));
}

TEST_F(TimerThreadTest, AWaitingTimerStopsAtOnceAndStoppingAgainDoesNothing) {
  timer.Start(60'000);
  clock->AwaitSleepers();
  timer.Stop();
  timer.Stop();
  // Two whole intervals pass after the stop; a timer still alive would add a tick to the list.
  clock->Advance(milliseconds(120'000));
  EXPECT_EQ(Recorded(), (Events{kStartLine, kStopLine}));
  EXPECT_EQ(timer.TimerId(), 0u);
}

TEST_F(TimerThreadTest, ARestartEndsTheOldTimerBeforeTheNewOneStarts) {
  timer.Start(1000);
  const std::uint32_t first = timer.TimerId();
  timer.Start(400);
  const std::uint32_t second = timer.TimerId();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  // One sleeper, not two, shows that the first timer's thread no longer waits on the clock.
  EXPECT_EQ(clock->AwaitSleepers(), 1);
  // This passes 400 and 800 in one move, so the new timer ticks once, with the count at 1000.
  clock->Advance(milliseconds(1000));
  EXPECT_EQ(clock->AwaitSleepers(), 1);
  timer.Stop();
  // The old timer would have ticked at 1000 too; only the new one's tick is there.
  EXPECT_EQ(Recorded(), (Events{kStartLine, kStopLine, kStartLine, Tick(kStart + 1000), kStopLine}));
}

// A start that must leave no timer behind: the interval is zero, or the log hook returns false or
// throws.
struct NoTimerCase {
  const char* name;
  std::uint32_t interval;
  std::function<bool(const std::string&)> log;
};

class NoTimer : public TimerThreadTest, public ::testing::WithParamInterface<NoTimerCase> {};

TEST_P(NoTimer, RunsNoTicksAndHasNoId) {
  log = GetParam().log;
  timer.Start(GetParam().interval);
  EXPECT_EQ(timer.TimerId(), 0u);
  EXPECT_EQ(timer.Handle(), 0);
  clock->Advance(milliseconds(120'000));
  timer.Stop();
  EXPECT_EQ(Recorded(), Events{});
}

INSTANTIATE_TEST_SUITE_P(
    Timer, NoTimer,
    ::testing::Values(NoTimerCase{"IntervalZero", 0, [](const std::string&) { return true; }},
                      NoTimerCase{"StartLineNotWritten", 1000, [](const std::string&) { return false; }},
                      NoTimerCase{"StartLineThrows", 1000,
                                  [](const std::string&) -> bool { throw std::runtime_error("no log"); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TimerThreadTest, AnErrorOfATickIsReportedAndTheTimerGoesOn) {
  int ticks = 0;
  onTick = [&ticks] {
    ++ticks;
    if (ticks == 1) throw std::runtime_error("disk full");
    // An int has no what() text, so the report carries a fixed message instead.
    if (ticks == 2) throw 42;
  };
  timer.Start(1000);
  for (int tick = 0; tick < 3; ++tick) {
    clock->AwaitSleepers();
    clock->Advance(milliseconds(1000));
  }
  clock->AwaitSleepers();
  timer.Stop();
  EXPECT_EQ(Recorded(), (Events{kStartLine, Tick(kStart + 1000), "error disk full", Tick(kStart + 2000),
                                "error an error that is not a standard exception escaped the sweep",
                                Tick(kStart + 3000), kStopLine}));
}

TEST_F(TimerThreadTest, AStopWhileATickRunsWaitsForTheTickAndRunsNoOther) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A second tick would call set_value again, which throws, and the error would show up in the
  // list.
  onTick = [&] {
    entered.set_value();
    released.wait();
    Record("tick done");
  };
  timer.Start(1000);
  clock->AwaitSleepers();
  clock->Advance(milliseconds(1000));
  entered.get_future().wait();

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    timer.Stop();
    stopped = true;
  });
  // Gives the stop request a chance to come in while the tick still runs.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(stopped);
  // The tick has to be released before the join, since Stop waits for the tick and the join waits
  // for Stop.
  release.set_value();
  stopper.join();
  EXPECT_EQ(Recorded(), (Events{kStartLine, Tick(kStart + 1000), "tick done", kStopLine}));
  EXPECT_EQ(timer.TimerId(), 0u);
}

// The steady clock of the system: a short interval ticks, a long one still stops at once.
TEST(TimerThreadOnTheSteadyClock, TicksAndStops) {
  std::atomic<int> ticks{0};
  std::promise<void> threeTicks;
  std::atomic<int> lines{0};
  TTimerThread timer({[&](std::uint32_t) {
                        // Equality, not at least three, because a promise can be set only once and
                        // ticks may go on until Stop.
                        if (++ticks == 3) threeTicks.set_value();
                      },
                      [&](const std::string&) {
                        ++lines;
                        return true;
                      },
                      [](const std::string&) {}},
                     SteadyWaitClock());
  timer.Start(1);
  threeTicks.get_future().wait();
  timer.Stop();
  // Read after Stop has returned, so the count is final and can be compared again below.
  const int ticked = ticks;
  EXPECT_GE(ticked, 3);

  timer.Start(3'600'000);
  timer.Stop();
  EXPECT_EQ(ticks, ticked);
  // Two runs, each with a start line and a stop line.
  EXPECT_EQ(lines, 4);
}

}  // namespace
}  // namespace cubbet
