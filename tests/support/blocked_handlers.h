#pragma once
// Handlers that wait inside the server until the test lets them go, for the tests of what a server
// does while requests are in progress.
#include <cstddef>
#include <latch>

namespace cubbet::testing {

class BlockedHandlers {
 public:
  // count: how many handlers come in, exactly, before AwaitEntered returns.
  explicit BlockedHandlers(std::ptrdiff_t count = 1) : entered_(count) {}
  // Lets the handlers go however the test ends, so that no server waits for them forever.
  ~BlockedHandlers() { Release(); }
  BlockedHandlers(const BlockedHandlers&) = delete;
  BlockedHandlers& operator=(const BlockedHandlers&) = delete;

  // In a handler: counts it in, then waits for the release.
  void Enter() {
    entered_.count_down();
    release_.wait();
  }
  // Returns once every handler counted has come in.
  void AwaitEntered() { entered_.wait(); }
  // Lets the handlers go; only the test's own thread calls it, so a second call does nothing.
  void Release() {
    if (!release_.try_wait()) release_.count_down();
  }

 private:
  std::latch entered_;
  std::latch release_{1};
};

}  // namespace cubbet::testing
