#include "timer/timer_thread.h"

#include <unistd.h>

#include <exception>
#include <utility>

#include "platform/cp932.h"
#include "platform/tick_count.h"

namespace cubbet {

TTimerThread::TTimerThread(TimerHooks hooks, std::shared_ptr<WaitClock> clock)
    : hooks_(std::move(hooks)), clock_(std::move(clock)) {}

TTimerThread::~TTimerThread() { Stop(); }

void TTimerThread::Start(std::uint32_t timerInterval) {
  std::lock_guard guard(controlLock_);
  StopThread();
  if (timerInterval == 0) return;
  if (++lastId_ == 0) ++lastId_;
  std::promise<void> started;
  std::future<void> running = started.get_future();
  stop_ = std::stop_source();
  thread_ = std::thread(&TTimerThread::Execute, this, stop_.get_token(), std::chrono::milliseconds(timerInterval),
                        lastId_, std::move(started));
  running.wait();
}

void TTimerThread::Stop() {
  std::lock_guard guard(controlLock_);
  StopThread();
}

void TTimerThread::StopThread() {
  if (!thread_.joinable()) return;
  stop_.request_stop();
  thread_.join();
}

void TTimerThread::Execute(const std::stop_token& stop, std::chrono::milliseconds interval, std::uint32_t id,
                           std::promise<void> started) {
  using namespace literals;
  // The start line doubles as the test that the log can be written: without it there is no timer.
  if (!Log("   < タイマ起動 >"_sj)) {
    started.set_value();
    return;
  }
  handle_ = ::gettid();
  timerId_ = id;
  started.set_value();

  auto deadline = clock_->Now() + interval;
  while (clock_->WaitUntil(deadline, stop)) {
    RunTick();
    // Ticks that fell due while the sweep ran merge into the next one of the cadence, so that
    // sweeps never queue up behind a slow one.
    const auto late = clock_->Now() - deadline;
    deadline += interval * (late / interval + 1);
  }
  timerId_ = 0;
  handle_ = 0;
  Log("   < タイマ停止 >"_sj);
}

// An error of one sweep does not end the timer.
void TTimerThread::RunTick() {
  try {
    hooks_.tick(TickCountAt(clock_->Now()));
  } catch (const std::exception& error) {
    Report(error.what());
  } catch (...) {
    Report("an error that is not a standard exception escaped the sweep");
  }
}

// The log itself failing is not reported: the thread has nobody to hand that to.
bool TTimerThread::Log(const std::string& text) const {
  try {
    return hooks_.log(text);
  } catch (const std::exception&) {
    return false;
  }
}

void TTimerThread::Report(const std::string& text) const {
  try {
    hooks_.reportError(text);
  } catch (const std::exception&) {
  }
}

}  // namespace cubbet
