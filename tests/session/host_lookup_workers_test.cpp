/*
 * Checks that reverse look-ups run on a bounded set of worker threads, so that a resolver that
 * hangs costs its callers no more than their own deadline. Most tests give the workers a resolver
 * that blocks at a shared gate: the test waits until a call has arrived there, looks at the
 * outcome of Resolve, and may then open the gate to let blocked calls return. A worker stuck in
 * the resolver can outlive the HostLookupWorkers object that started it, which is why the fixture
 * waits for the threads themselves.
 */
#include "session/host_lookup_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/resolver_gate.h"

namespace cubbet {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Waits, at most 5 s, until the condition holds.
template <typename Condition>
bool Eventually(Condition holds) {
  const auto deadline = steady_clock::now() + 5s;
  // The condition is tried before the clock is read, so it gets at least one try.
  while (!holds()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class HostLookupWorkersTest : public ::testing::Test {
 protected:
  // Objects local to the test body are gone by now, but a thread let go inside the resolver may
  // still be running, and the gate is destroyed right after this.
  void TearDown() override { EXPECT_TRUE(gate.WaitUntilWorkersEnded()); }

  cubbet::testing::ResolverGate gate;
};

TEST_F(HostLookupWorkersTest, AResolverThatNeverAnswersHoldsNoMoreThanTheWorkers) {
  constexpr std::size_t kWorkers = 2;
  constexpr int kClients = 16;
  HostLookupWorkers workers(gate.BlockingResolver(), kWorkers);
  // Declared after the workers so that it is destroyed first: a future from std::async waits for
  // its thread, and that thread still uses the workers.
  std::vector<std::future<LookupResult>> results;
  for (int n = 0; n < kClients; ++n) {
    results.push_back(std::async(std::launch::async,
                                 [&workers, n] { return workers.Resolve("192.0.2." + std::to_string(n), 200ms); }));
  }
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);  // by the deadline, not the resolver
    const LookupResult answered = result.get();
    EXPECT_EQ(answered.outcome, LookupOutcome::kTimedOut);
    EXPECT_EQ(answered.name, std::nullopt);
  }
  // Two of the 16 addresses reached the resolver; the other 14 ran out of time in the queue.
  EXPECT_EQ(gate.ThreadsAsking(), kWorkers);
  EXPECT_EQ(gate.AddressesAsked().size(), kWorkers);
  EXPECT_EQ(workers.Waiting(), 0U);  // the lookups given up left the queue
}

TEST_F(HostLookupWorkersTest, AFullQueueAnswersAtOnceAndTheQueuedAreServedOnceAWorkerIsFree) {
  HostLookupWorkers workers(gate.BlockingResolver(), 1, 2);
  auto ask = [&workers](const std::string& address) {
    return std::async(std::launch::async, [&workers, address] { return workers.Resolve(address, 30s); });
  };
  auto held = ask("192.0.2.1");
  // The single worker must have taken this address before the next two are asked for, or it could
  // still fill one of the two places in the queue.
  ASSERT_TRUE(gate.WaitForCalls(1));
  auto first = ask("192.0.2.2");
  auto second = ask("192.0.2.3");
  ASSERT_TRUE(Eventually([&] { return workers.Waiting() == 2; }));

  const auto start = steady_clock::now();
  const LookupResult refused = workers.Resolve("192.0.2.4", 30s);
  // Far below the 30 s allowed, so the answer is a refusal and not a deadline that passed.
  EXPECT_LT(steady_clock::now() - start, 1s);
  EXPECT_EQ(refused.outcome, LookupOutcome::kQueueFull);
  EXPECT_EQ(refused.name, std::nullopt);

  gate.Open();
  for (auto* result : {&held, &first, &second}) {
    ASSERT_EQ(result->wait_for(5s), std::future_status::ready);
    const LookupResult answered = result->get();
    EXPECT_EQ(answered.outcome, LookupOutcome::kAnswered);
    EXPECT_EQ(answered.name, "late.example.jp");
  }
  std::vector<std::string> asked = gate.AddressesAsked();  // the two queued in either order
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
}

TEST_F(HostLookupWorkersTest, AnswersWhatTheResolverFinds) {
  const struct {
    const char* label;
    ReverseResolver resolver;
    std::optional<std::string> name;
  } cases[] = {
      {"name", [](const std::string& address) { return std::optional("host-" + address); }, "host-192.0.2.9"},
      {"no name", [](const std::string&) { return std::optional<std::string>(); }, std::nullopt},
      {"throws", [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("resolver"); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HostLookupWorkers workers(c.resolver);
    const LookupResult answered = workers.Resolve("192.0.2.9", 5s);
    // A resolver that throws still counts as having answered, only without a name, and the
    // exception does not reach the caller.
    EXPECT_EQ(answered.outcome, LookupOutcome::kAnswered);
    EXPECT_EQ(answered.name, c.name);
  }
}

TEST_F(HostLookupWorkersTest, WithoutAWorkerNoLookupCanStart) {
  HostLookupWorkers workers(gate.BlockingResolver(), 0);
  EXPECT_EQ(workers.Resolve("192.0.2.1", 5s).outcome, LookupOutcome::kNoWorker);
  EXPECT_TRUE(gate.AddressesAsked().empty());
}

TEST_F(HostLookupWorkersTest, TheEndJoinsTheIdleWorkersAndLetsOneInsideTheResolverGo) {
  auto workers = std::make_unique<HostLookupWorkers>(gate.BlockingResolver(), 3);
  EXPECT_EQ(workers->Resolve("192.0.2.1", 10ms).outcome, LookupOutcome::kTimedOut);
  ASSERT_TRUE(gate.WaitForCalls(1));

  // The destructor runs on a thread of its own, so one that hangs shows as a wait that times out
  // instead of blocking the test here.
  auto ended = std::async(std::launch::async, [&workers] { workers.reset(); });
  const bool endedAtOnce = ended.wait_for(5s) == std::future_status::ready;
  gate.Open();  // lets the test end even when the end waited for the stuck worker
  EXPECT_TRUE(endedAtOnce);
  // The worker let go returns into what it shares, which it alone still keeps, and ends.
  EXPECT_TRUE(gate.WaitUntilWorkersEnded());
}

TEST(HostLookupWorkers, TheEndOfIdleWorkersReleasesTheResolverAtOnce) {
  // The token moves into the resolver below, so the weak pointer expires when the last copy of
  // that resolver is destroyed.
  auto token = std::make_shared<const int>(0);
  const std::weak_ptr<const int> watch = token;
  auto workers = std::make_unique<HostLookupWorkers>(
      [token = std::move(token)](const std::string&) { return std::optional<std::string>("pc1.example.jp"); });
  EXPECT_EQ(workers->Resolve("192.0.2.1", 5s).name, "pc1.example.jp");
  workers.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace cubbet
