#include "platform/stop_request.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

namespace cubbet {
namespace {

// Blocks SIGUSR1 in this thread for the test's life, as cubbetd blocks its stop signals.
class BlockedSignal {
 public:
  BlockedSignal() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
  }
  ~BlockedSignal() {
    // A signal still pending would be delivered once unblocked and end the test process.
    timespec none{};
    while (sigtimedwait(&signals_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  BlockedSignal(const BlockedSignal&) = delete;
  BlockedSignal& operator=(const BlockedSignal&) = delete;

  const sigset_t& signals() const { return signals_; }

 private:
  sigset_t signals_{};
  sigset_t saved_{};
};

TEST(StopRequest, ARequestRaisedOnAnotherThreadEndsTheWaitAndStaysRaised) {
  const BlockedSignal blocked;
  StopRequest request;
  EXPECT_FALSE(request.Raised());
  std::thread raiser([&] { request.Raise(); });
  EXPECT_EQ(request.Wait(blocked.signals()), 0);
  raiser.join();
  EXPECT_TRUE(request.Raised());
  // Raised twice it is still one request, and a second wait sees it at once.
  request.Raise();
  EXPECT_EQ(request.Wait(blocked.signals()), 0);
}

TEST(StopRequest, AStopSignalEndsTheWaitWithItsNumberAndRaisesNothing) {
  const BlockedSignal blocked;
  StopRequest request;
  ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR1), 0);
  EXPECT_EQ(request.Wait(blocked.signals()), SIGUSR1);
  EXPECT_FALSE(request.Raised());
}

}  // namespace
}  // namespace cubbet
