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
  // Blocks until exactly count threads wait on the clock, each having seen its last move: after an
  // Advance, whatever the move set off (a sweep) has run to its end.
  void AwaitSleepers(int count = 1);

 private:
  std::mutex mutex_;
  std::condition_variable_any moved_;
  std::condition_variable settled_;
  std::chrono::milliseconds now_{1'000'000};
  std::uint64_t moves_ = 0;
  int sleepers_ = 0;  // waits that saw the last move and found their deadline ahead
};

}  // namespace cubbet::testing
