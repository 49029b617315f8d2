/*
 * Keeps a count for each client key and a total, both changed under one mutex. TryCount adds a
 * connection and returns a Counted, whose destructor takes it off again through Release, so the
 * counter must outlive every Counted. HasRoomFor reserves nothing: its answer may be outdated by
 * the time TryCount runs.
 */
#include "platform/http/client_connections.h"

#include <utility>

#include "platform/http/remote_address.h"

namespace cubbet {

ClientConnections::Counted::Counted(ClientConnections& counter, std::string key)
    : counter_(&counter), key_(std::move(key)) {}

// The source loses its counter, so only the new object gives the connection back.
ClientConnections::Counted::Counted(Counted&& other) noexcept
    : counter_(std::exchange(other.counter_, nullptr)), key_(std::move(other.key_)) {}

ClientConnections::Counted::~Counted() {
  if (counter_ != nullptr) counter_->Release(key_);
}

bool ClientConnections::HasRoomFor(std::string_view address) const {
  if (unlimited_.Contains(address)) return true;
  const std::string key = ClientAddressKey(std::string(address));
  const std::lock_guard lock(mutex_);
  const auto client = open_.find(key);
  return client == open_.end() || client->second < limitPerClient_;
}

std::optional<ClientConnections::Counted> ClientConnections::TryCount(std::string_view address) {
  std::string key = ClientAddressKey(std::string(address));
  const bool limited = !unlimited_.Contains(address);
  {
    const std::lock_guard lock(mutex_);
    // A new client starts at zero here. With a limit of 2, the third connection finds 2 open and
    // is refused before either count changes.
    unsigned& open = open_[key];
    if (limited && open >= limitPerClient_) return std::nullopt;
    ++open;
    ++total_;
  }
  return std::optional<Counted>(std::in_place, *this, std::move(key));
}

std::size_t ClientConnections::Open() const {
  const std::lock_guard lock(mutex_);
  return total_;
}

void ClientConnections::Release(const std::string& key) {
  const std::lock_guard lock(mutex_);
  --total_;
  const auto client = open_.find(key);
  // Dropping the entry at zero keeps the map from growing with every client ever seen.
  if (client != open_.end() && --client->second == 0) open_.erase(client);
}

}  // namespace cubbet
