#pragma once
// The timer thread: one thread that runs the sweep every TimerInterval milliseconds, started and
// stopped by the start-up, the settings update, the halt and the teardown.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/ranked_mutex.h"
#include "platform/wait_clock.h"

namespace cubbet {

// What the timer thread calls; it needs nothing else of the system.
struct TimerHooks {
  // One sweep, given the tick count of its moment.
  std::function<void(std::uint32_t tickCount)> tick;
  // One line of the system log; false when it could not be written.
  std::function<bool(const std::string& text)> log;
  // An error that escaped a sweep.
  std::function<void(const std::string& text)> reportError;
};

class TTimerThread {
 public:
  TTimerThread(TimerHooks hooks, std::shared_ptr<WaitClock> clock);
  // Stops the timer, so that no sweep outlives what it sweeps.
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Stops the running timer, if any, and, when timerInterval is not 0, starts a new one whose
  // first tick comes one timerInterval after its start. Returns once the new thread runs its ticks,
  // or has ended because its start line could not be written. Never call it from a sweep or while
  // holding a lock that a sweep takes.
  void Start(std::uint32_t timerInterval);
  // Asks the thread to end and waits for it: a waiting thread ends at once, a sweep under way is
  // finished first. Does nothing when no timer runs. The same rules as for Start.
  void Stop();

  // Not 0 exactly while a thread runs its ticks; every start gets a new one.
  std::uint32_t TimerId() const { return timerId_; }
  // The operating system's id of the thread while it runs its ticks, 0 otherwise.
  pid_t Handle() const { return handle_; }

 private:
  void Execute(const std::stop_token& stop, std::chrono::milliseconds interval, std::uint32_t id,
               std::promise<void> started);
  void RunTick();
  // A line that cannot be written, by a false or by an exception, counts as not written.
  bool Log(const std::string& text) const;
  void Report(const std::string& text) const;
  void StopThread();

  const TimerHooks hooks_;
  const std::shared_ptr<WaitClock> clock_;
  // Held by Start and Stop, while they join the thread too: outside every lock that a sweep takes.
  RankedMutex controlLock_{LockRank::kTimerControlLock};
  std::thread thread_;
  std::stop_source stop_;
  std::uint32_t lastId_ = 0;
  std::atomic<std::uint32_t> timerId_{0};
  std::atomic<pid_t> handle_{0};
};

}  // namespace cubbet
