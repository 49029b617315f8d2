#pragma once
// The open connections of each client, counted against ClientAddressKey (an IPv4 client by its
// address, an IPv6 client by its /64), so that one client cannot hold all of the server's
// connections, not even with the many addresses of its /64. A trusted proxy brings the connections
// of many clients and has no share: its connections count only toward the total.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/http/trusted_proxies.h"

namespace cubbet {

class ClientConnections {
 public:
  // One counted connection: counted while this object lives, so it is given back exactly once.
  class Counted {
   public:
    Counted(ClientConnections& counter, std::string key);
    Counted(Counted&& other) noexcept;
    Counted& operator=(Counted&&) = delete;
    ~Counted();

   private:
    ClientConnections* counter_;
    std::string key_;
  };

  explicit ClientConnections(unsigned limitPerClient, TrustedProxies unlimited = {})
      : limitPerClient_(limitPerClient), unlimited_(std::move(unlimited)) {}
  ClientConnections(const ClientConnections&) = delete;
  ClientConnections& operator=(const ClientConnections&) = delete;

  // Whether the client of this address may open one more connection.
  bool HasRoomFor(std::string_view address) const;
  // Counts one more connection of the client of this address unless it has its share already: the
  // check and the count are one step, for connections accepted on several threads at once.
  std::optional<Counted> TryCount(std::string_view address);
  std::size_t Open() const;  // connections counted, of all clients

 private:
  void Release(const std::string& key);

  const unsigned limitPerClient_;
  const TrustedProxies unlimited_;
  mutable std::mutex mutex_;                        // guards open_
  std::unordered_map<std::string, unsigned> open_;  // only clients with open connections
  std::size_t total_ = 0;
};

}  // namespace cubbet
