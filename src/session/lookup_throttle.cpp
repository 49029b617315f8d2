/*
 * Keeps a failure count per client in a map under one lock. A caller asks Suspended before a
 * look-up and reports a miss through CountFailure, which opens or restarts the client's window and
 * starts the cool-down. An entry whose window and cool-down are over goes when Suspended is asked
 * about that client, or when MakeRoom clears a full map.
 */
#include "session/lookup_throttle.h"

#include <algorithm>
#include <utility>

namespace cubbet {

LookupThrottle::LookupThrottle(int failuresAllowed, SteadyClock clock)
    : failuresAllowed_(failuresAllowed), clock_(std::move(clock)) {}

bool LookupThrottle::Passed(const Client& client, TimePoint now) {
  return now >= client.windowStart + kWindow && now >= client.suspendedUntil;
}

bool LookupThrottle::Suspended(const std::string& client) {
  const TimePoint now = clock_();
  std::lock_guard guard(lock_);
  const auto found = clients_.find(client);
  if (found == clients_.end()) return false;
  if (Passed(found->second, now)) {
    clients_.erase(found);
    return false;
  }
  return now < found->second.suspendedUntil;
}

bool LookupThrottle::CountFailure(const std::string& client) {
  const TimePoint now = clock_();
  std::lock_guard guard(lock_);
  auto found = clients_.find(client);
  if (found == clients_.end()) {
    if (clients_.size() >= kMostClients) MakeRoom(now);
    // A suspendedUntil equal to now does not suspend, because Suspended compares with a strict
    // less-than.
    found = clients_.emplace(client, Client{now, 0, now}).first;
  } else if (now >= found->second.windowStart + kWindow) {
    found->second.windowStart = now;
    found->second.failures = 0;
  }
  Client& counted = found->second;
  // With a limit of 3, the third failure in one window passes this test and starts the cool-down.
  if (++counted.failures < failuresAllowed_) return false;
  counted.windowStart = now;
  counted.failures = 0;
  counted.suspendedUntil = now + kCoolDown;
  return true;
}

std::size_t LookupThrottle::Clients() const {
  std::lock_guard guard(lock_);
  return clients_.size();
}

// Called under lock_.
void LookupThrottle::MakeRoom(TimePoint now) {
  std::erase_if(clients_, [now](const auto& client) { return Passed(client.second, now); });
  if (clients_.size() < kMostClients) return;
  clients_.erase(std::min_element(clients_.begin(), clients_.end(), [](const auto& a, const auto& b) {
    return a.second.windowStart < b.second.windowStart;
  }));
}

}  // namespace cubbet
