/*
 * Checks how long the cache keeps the host name of an address and which entries it gives up. Each
 * test stores names, moves a clock of its own instead of sleeping, and then looks at what Find
 * returns and at how many addresses are left.
 */
#include "session/host_name_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace cubbet {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// A cache whose clock the test moves.
struct CacheAndClock {
  std::shared_ptr<std::atomic<steady_clock::time_point>> now =
      std::make_shared<std::atomic<steady_clock::time_point>>();
  // Has to stay below now, since the initialiser copies that pointer. The lambda shares the time
  // point itself, so a later Advance is seen by the cache.
  HostNameCache cache{[now = now] { return now->load(); }};

  void Advance(std::chrono::milliseconds step) { now->store(now->load() + step); }
};

std::string Address(std::size_t n) {
  return "10." + std::to_string(n / 256 / 256 % 256) + "." + std::to_string(n / 256 % 256) + "." +
         std::to_string(n % 256);
}

TEST(HostNameCache, FindsAHostUntilItsAge) {
  const struct {
    std::chrono::milliseconds later;
    std::optional<std::string> found;
  } cases[] = {
      {0ms, "pc1.example.jp"},
      {HostNameCache::kAge - 1ms, "pc1.example.jp"},
      {HostNameCache::kAge, std::nullopt},
      {HostNameCache::kAge + 1h, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later.count());
    CacheAndClock t;
    t.cache.Store("192.0.2.1", "pc1.example.jp");
    t.Advance(c.later);
    EXPECT_EQ(t.cache.Find("192.0.2.1"), c.found);
    EXPECT_EQ(t.cache.Find("192.0.2.2"), std::nullopt);
  }
}

TEST(HostNameCache, AStoreAgainReplacesTheHostAndStartsItsAgeAnew) {
  CacheAndClock t;
  t.cache.Store("192.0.2.1", "old.example.jp");
  t.Advance(HostNameCache::kAge - 1s);
  t.cache.Store("192.0.2.1", "new.example.jp");
  // The first store is now kAge + 1 s old and the second 2 s, so the name is found by the age of
  // the second.
  t.Advance(2s);
  EXPECT_EQ(t.cache.Find("192.0.2.1"), "new.example.jp");
  EXPECT_EQ(t.cache.Addresses(), 1U);
}

TEST(HostNameCache, TheBoundDropsTheEarliestStored) {
  CacheAndClock t;
  for (std::size_t n = 0; n < HostNameCache::kMostAddresses; ++n) {
    t.cache.Store(Address(n), "host" + std::to_string(n));
    t.Advance(1ms);
  }
  t.cache.Store(Address(0), "host0");  // stored anew: now the latest
  // One address too many: after the renewed store of address 0, address 1 is the earliest and has
  // to go.
  t.cache.Store("192.0.2.99", "newest.example.jp");

  EXPECT_EQ(t.cache.Addresses(), HostNameCache::kMostAddresses);
  EXPECT_EQ(t.cache.Find(Address(1)), std::nullopt);
  EXPECT_EQ(t.cache.Find(Address(0)), "host0");
  EXPECT_EQ(t.cache.Find(Address(2)), "host2");
  EXPECT_EQ(t.cache.Find("192.0.2.99"), "newest.example.jp");
}

TEST(HostNameCache, HostsPastTheirAgeGoWithTheNextStore) {
  CacheAndClock t;
  for (std::size_t n = 0; n < 10; ++n) t.cache.Store(Address(n), "host");
  t.Advance(30s);
  t.cache.Store("192.0.2.1", "young.example.jp");
  // The ten hosts are now 60 s old, the young one 30 s.
  t.Advance(30s);
  t.cache.Store("192.0.2.2", "newest.example.jp");
  EXPECT_EQ(t.cache.Addresses(), 2U);
  EXPECT_EQ(t.cache.Find("192.0.2.1"), "young.example.jp");
}

}  // namespace
}  // namespace cubbet
