#pragma once
// Failed session look-ups per client. A client that sends many session texts naming no session is
// guessing the ids of other visitors' sessions; once it has failed often enough within a window, its
// look-ups are suspended for a cool-down, so that it learns nothing from a hit meanwhile.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ranked_mutex.h"
#include "session/steady_clock.h"

namespace cubbet {

// Clients are named by their ClientAddressKey. Its own lock is the only one it takes.
class LookupThrottle {
 public:
  // A client's window opens with its first failure; the failure that reaches the limit within it
  // starts the cool-down.
  static constexpr std::chrono::minutes kWindow{1};
  static constexpr std::chrono::minutes kCoolDown{1};
  // The most clients remembered at once. A new one first makes the others whose window and
  // cool-down have passed forgotten, then, if need be, the one whose window opened earliest.
  static constexpr std::size_t kMostClients = 1024;

  LookupThrottle(int failuresAllowed, SteadyClock clock);
  LookupThrottle(const LookupThrottle&) = delete;
  LookupThrottle& operator=(const LookupThrottle&) = delete;

  // Whether the client's look-ups are suspended now.
  bool Suspended(const std::string& client);
  // Counts a look-up of the client that found no session; true when this one starts the cool-down.
  bool CountFailure(const std::string& client);
  // How many clients are remembered.
  std::size_t Clients() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Client {
    TimePoint windowStart;
    int failures = 0;
    TimePoint suspendedUntil;  // in the past while the client may look up
  };

  static bool Passed(const Client& client, TimePoint now);
  void MakeRoom(TimePoint now);

  const int failuresAllowed_;
  const SteadyClock clock_;
  mutable RankedMutex lock_{LockRank::kLookupThrottleLock};
  std::unordered_map<std::string, Client> clients_;
};

}  // namespace cubbet
