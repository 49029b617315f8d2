#include "platform/wait_clock.h"

#include <condition_variable>
#include <mutex>

namespace cubbet {
namespace {

using std::chrono::steady_clock;

class SteadyClock final : public WaitClock {
 public:
  std::chrono::milliseconds Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch());
  }

  // Only the stop request notifies this condition variable, so the wait ends at the deadline or at
  // once when stop is requested, and never spins.
  bool WaitUntil(std::chrono::milliseconds deadline, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, steady_clock::time_point(deadline), [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

std::shared_ptr<WaitClock> SteadyWaitClock() { return std::make_shared<SteadyClock>(); }

}  // namespace cubbet
