/*
 * Keeps host names in a list ordered by storing time, with a map from address to list node for
 * quick finds. Both change together under the lock, and Find does not renew an entry's age.
 */
#include "session/host_name_cache.h"

#include <iterator>
#include <mutex>
#include <utility>

namespace cubbet {

HostNameCache::HostNameCache(SteadyClock clock) : clock_(std::move(clock)) {}

std::optional<std::string> HostNameCache::Find(const std::string& address) {
  const TimePoint now = clock_();
  std::lock_guard guard(lock_);
  const auto found = byAddress_.find(address);
  if (found == byAddress_.end()) return std::nullopt;
  if (now >= found->second->stored + kAge) {
    Drop(found->second);
    return std::nullopt;
  }
  return found->second->host;
}

void HostNameCache::Store(const std::string& address, const std::string& host) {
  const TimePoint now = clock_();
  std::lock_guard guard(lock_);
  // The old entry must go first: emplace would not replace its map iterator, and the list would
  // hold the address twice.
  if (const auto found = byAddress_.find(address); found != byAddress_.end()) Drop(found->second);
  // The earliest stored go first: those past their age, then, when still full, the oldest one.
  while (!byAge_.empty() && now >= byAge_.front().stored + kAge) Drop(byAge_.begin());
  if (byAge_.size() >= kMostAddresses) Drop(byAge_.begin());
  byAge_.push_back(Entry{address, host, now});
  byAddress_.emplace(address, std::prev(byAge_.end()));
}

std::size_t HostNameCache::Addresses() const {
  std::lock_guard guard(lock_);
  return byAge_.size();
}

// Called under lock_.
void HostNameCache::Drop(Entries::iterator entry) {
  // The map goes first, since the key is read from the list node.
  byAddress_.erase(entry->address);
  byAge_.erase(entry);
}

}  // namespace cubbet
