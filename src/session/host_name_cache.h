#pragma once
// The host names that the lookups of client addresses found, or the marker of their failure, kept
// for a while, so that the repeated requests of a client wait for no resolver and start no lookup.
#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ranked_mutex.h"
#include "session/steady_clock.h"

namespace cubbet {

// Addresses are the client addresses as the request gives them. Its own lock is the only one it
// takes.
class HostNameCache {
 public:
  // How long a host is reused, a failure as long as an answer: reverse names change in hours, not
  // minutes, and a resolver that does not answer then costs an address one wait a minute, not one
  // a request.
  static constexpr std::chrono::minutes kAge{1};
  // The most addresses kept: more than the clients that reach the entry pages in a minute, and at
  // most a few MiB of names. A new one beyond them drops the one stored earliest.
  static constexpr std::size_t kMostAddresses = 4096;

  explicit HostNameCache(SteadyClock clock);
  HostNameCache(const HostNameCache&) = delete;
  HostNameCache& operator=(const HostNameCache&) = delete;

  // The host stored for the address less than kAge ago.
  std::optional<std::string> Find(const std::string& address);
  // Keeps the host of the address from now on, in place of the one it had.
  void Store(const std::string& address, const std::string& host);
  // How many addresses are kept.
  std::size_t Addresses() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Entry {
    std::string address;
    std::string host;
    TimePoint stored;
  };
  using Entries = std::list<Entry>;

  void Drop(Entries::iterator entry);

  const SteadyClock clock_;
  mutable RankedMutex lock_{LockRank::kHostNameCacheLock};
  Entries byAge_;  // the earliest stored first
  std::unordered_map<std::string, Entries::iterator> byAddress_;
};

}  // namespace cubbet
