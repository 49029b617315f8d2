/*
 * Replaces real time by a counter that Advance moves under one mutex. Each move resets sleepers_,
 * and the waits count themselves in again as they find their deadline still ahead, which is what
 * AwaitSleepers waits for.
 */
#include "support/manual_wait_clock.h"

namespace cubbet::testing {

std::chrono::milliseconds ManualWaitClock::Now() {
  std::lock_guard guard(mutex_);
  return now_;
}

bool ManualWaitClock::WaitUntil(std::chrono::milliseconds deadline, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  ++waiters_;
  // The move in which this wait was last counted as a sleeper; none yet.
  std::uint64_t counted = ~std::uint64_t{0};
  const bool due = moved_.wait(lock, stop, [&] {
    if (now_ >= deadline) return true;
    // The predicate can run more than once for one move, so a wait counts itself only once per
    // value of moves_.
    if (counted != moves_) {
      counted = moves_;
      ++sleepers_;
      settled_.notify_all();
    }
    return false;
  });
  // A wait ended by a stop leaves the sleepers too, unless an Advance has already reset them.
  if (counted == moves_ && !due) --sleepers_;
  --waiters_;
  settled_.notify_all();
  return due && !stop.stop_requested();
}

void ManualWaitClock::Advance(std::chrono::milliseconds step) {
  std::lock_guard guard(mutex_);
  now_ += step;
  ++moves_;
  sleepers_ = 0;
  moved_.notify_all();
}

int ManualWaitClock::AwaitSleepers() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return waiters_ > 0 && sleepers_ == waiters_; });
  return waiters_;
}

void ManualWaitClock::AwaitWoken() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return waiters_ == 0; });
}

}  // namespace cubbet::testing
