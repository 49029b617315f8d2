#include "session/lookup_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace cubbet {
namespace {

using namespace std::chrono_literals;

// A throttle whose clock the test moves.
struct Throttled {
  explicit Throttled(int failuresAllowed) : throttle(failuresAllowed, [now = now] { return *now; }) {}

  void Advance(std::chrono::steady_clock::duration by) { *now += by; }

  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  LookupThrottle throttle;
};

TEST(LookupThrottle, TheFailureThatReachesTheLimitSuspendsThatClientForTheCoolDown) {
  Throttled t(3);
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  t.Advance(10s);
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.5"));
  t.Advance(49s);
  EXPECT_TRUE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_TRUE(t.throttle.Suspended("192.0.2.5"));
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.6"));

  t.Advance(LookupThrottle::kCoolDown - 1ms);
  EXPECT_TRUE(t.throttle.Suspended("192.0.2.5"));
  t.Advance(1ms);
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.5"));
  // After the cool-down the client starts from nothing.
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.5"));
}

TEST(LookupThrottle, FailuresOfAPassedWindowAreNotCounted) {
  Throttled t(3);
  t.throttle.CountFailure("192.0.2.5");
  t.throttle.CountFailure("192.0.2.5");
  t.Advance(LookupThrottle::kWindow);
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.5"));
  EXPECT_TRUE(t.throttle.CountFailure("192.0.2.5"));
}

TEST(LookupThrottle, ItRemembersABoundedNumberOfClientsAndForgetsThosePassed) {
  Throttled t(2);
  const auto client = [](std::size_t n) { return "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250); };
  for (std::size_t n = 0; n < LookupThrottle::kMostClients; ++n) {
    t.throttle.CountFailure(client(n));
    t.Advance(1ms);
  }
  EXPECT_EQ(LookupThrottle::kMostClients, t.throttle.Clients());

  // Full, with every window still open: the client whose window opened earliest is forgotten.
  EXPECT_FALSE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_EQ(LookupThrottle::kMostClients, t.throttle.Clients());
  EXPECT_FALSE(t.throttle.CountFailure(client(0)));  // counted anew
  EXPECT_TRUE(t.throttle.CountFailure(client(2)));   // its second failure, remembered
  EXPECT_TRUE(t.throttle.CountFailure("192.0.2.5"));
  EXPECT_TRUE(t.throttle.Suspended(client(2)));

  // Once every window and cool-down has passed, a new client makes all the others forgotten.
  t.Advance(LookupThrottle::kWindow + LookupThrottle::kCoolDown);
  t.throttle.CountFailure("192.0.2.7");
  EXPECT_EQ(1u, t.throttle.Clients());
  // A client asked about after its window has passed is forgotten too.
  t.Advance(LookupThrottle::kWindow);
  EXPECT_FALSE(t.throttle.Suspended("192.0.2.7"));
  EXPECT_EQ(0u, t.throttle.Clients());
}

}  // namespace
}  // namespace cubbet
