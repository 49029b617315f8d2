#pragma once
// The steady time that a background thread waits by. The system waits by the steady clock; tests
// put in a clock that they move by hand, so that nothing waits for real time.
#include <chrono>
#include <memory>
#include <stop_token>

namespace cubbet {

class WaitClock {
 public:
  virtual ~WaitClock() = default;

  // Milliseconds since an arbitrary start; never goes back.
  virtual std::chrono::milliseconds Now() = 0;
  // Blocks until Now() reaches deadline or stop is requested, whichever comes first; false when
  // stop was requested.
  virtual bool WaitUntil(std::chrono::milliseconds deadline, std::stop_token stop) = 0;
};

// The steady clock of the system, the one that GetTickCount reads.
std::shared_ptr<WaitClock> SteadyWaitClock();

}  // namespace cubbet
