#pragma once
// A steady clock that only the test moves, so that the timer thread's waits end when the test says
// and no test waits for real time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/wait_clock.h"

namespace cubbet::testing {

class ManualWaitClock final : public WaitClock {
 public:
  std::chrono::milliseconds Now() override;
  bool WaitUntil(std::chrono::milliseconds deadline, std::stop_token stop) override;

  // Moves the clock on; the waits whose deadline it reaches end.
  void Advance(std::chrono::milliseconds step);
  // Blocks until a thread waits on the clock and every thread that waits has seen its last move:
  // after an Advance, whatever the move set off (a sweep) has run to its end. Returns how many wait.
  int AwaitSleepers();
  // Blocks until no thread waits on the clock: after a move that reached a wait's deadline, its
  // thread has gone on to what the move set off (a sweep), which may still be under way.
  void AwaitWoken();

 private:
  std::mutex mutex_;
  std::condition_variable_any moved_;
  std::condition_variable settled_;
  std::chrono::milliseconds now_{1'000'000};
  std::uint64_t moves_ = 0;
  int waiters_ = 0;   // threads inside WaitUntil
  int sleepers_ = 0;  // of those, the ones that saw the last move and found their deadline ahead
};

}  // namespace cubbet::testing
