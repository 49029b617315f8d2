/*
 * Holds host lookups at a shared future until a test releases them. Each resolver owns shares of
 * the future, the token and the call record, so a worker may go on running after the gate object
 * is gone.
 */
#include "support/resolver_gate.h"

#include <chrono>
#include <optional>

namespace cubbet::testing {
namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool WaitUntil(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

ReverseResolver ResolverGate::BlockingResolver() const {
  return [opened = opened_, token = token_, calls = calls_](const std::string& address) -> std::optional<std::string> {
    {
      std::lock_guard guard(calls->lock);
      calls->addresses.push_back(address);
      calls->threads.insert(std::this_thread::get_id());
    }
    // Waits outside the lock on the record; otherwise one hanging call would block the other
    // resolvers and WaitForCalls.
    opened.wait();
    return "late.example.jp";
  };
}

void ResolverGate::Open() {
  // A promise takes its value only once and throws on a second try, so the flag makes repeated
  // calls harmless.
  if (!isOpen_) promise_.set_value();
  isOpen_ = true;
}

bool ResolverGate::WaitUntilWorkersEnded() {
  Open();
  const std::weak_ptr<const int> watch = token_;
  // The gate's own share has to go first, or the token could never expire. Resolvers made after
  // this carry an empty token and are not waited for.
  token_.reset();
  return WaitUntil([&] { return watch.expired(); });
}

bool ResolverGate::WaitForCalls(std::size_t count) const {
  return WaitUntil([&] {
    std::lock_guard guard(calls_->lock);
    return calls_->addresses.size() >= count;
  });
}

std::vector<std::string> ResolverGate::AddressesAsked() const {
  std::lock_guard guard(calls_->lock);
  return calls_->addresses;
}

std::size_t ResolverGate::ThreadsAsking() const {
  std::lock_guard guard(calls_->lock);
  return calls_->threads.size();
}

}  // namespace cubbet::testing
