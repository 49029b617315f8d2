#pragma once
// Resolvers that hang until the gate is opened, as a resolver that never answers does, and answer
// "late.example.jp" then. Every copy of them holds a token, so a test can tell when all the workers
// that ran them have ended; every call is recorded, with the address asked and the thread that
// asked it.
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "session/host_lookup.h"

namespace cubbet::testing {

class ResolverGate {
 public:
  ReverseResolver BlockingResolver() const;
  void Open();
  // Opens the gate and waits, at most 5 s, until no worker holds one of its resolvers any more.
  bool WaitUntilWorkersEnded();
  // Waits, at most 5 s, until its resolvers have been called count times in all.
  bool WaitForCalls(std::size_t count) const;
  std::vector<std::string> AddressesAsked() const;
  // How many threads have called one of its resolvers.
  std::size_t ThreadsAsking() const;

 private:
  struct Calls {
    std::mutex lock;
    std::vector<std::string> addresses;
    std::set<std::thread::id> threads;
  };

  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
  bool isOpen_ = false;
  std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace cubbet::testing
