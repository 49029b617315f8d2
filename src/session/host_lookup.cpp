/*
 * Turns client addresses into host names and settles the name the server goes by. LookupClientHost
 * asks the cache in SessionState first, then the lookup workers, and stores what it learnt for
 * later requests. ResolveServerHost compares the configured name with the entry that
 * state.serverHost supplies and logs that entry.
 */
#include "session/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/cp932.h"
#include "session/host_lookup_workers.h"
#include "session/host_name_cache.h"
#include "session/numeric_address.h"
#include "session/session_state.h"

namespace cubbet {
namespace {

struct AddrInfoRelease {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoRelease>;

AddrInfoList LookUpCanonical(const std::string& name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return nullptr;
  return AddrInfoList(list);
}

}  // namespace

const std::string& HostNotFoundMarker() {
  using namespace cubbet::literals;
  static const std::string marker = "*** DNS 未登録 ***"_sj;
  return marker;
}

ReverseResolver SystemReverseResolver() {
  // The lambda captures nothing, so a worker that outlives its pool can still run it.
  return [](const std::string& address) -> std::optional<std::string> {
    const SocketAddress target = ParseNumericAddress(address);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail here; otherwise its numeric text would pass
    // for a host name.
    const int failure = ::getnameinfo(target.get(), target.length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (failure != 0) return std::nullopt;
    return std::string(host);
  };
}

std::string LookupClientHost(SessionState& state, const std::string& address) {
  // A stored marker is a hit too, so an address that failed lately costs no second wait.
  if (std::optional<std::string> known = state.hostNames.Find(address)) return *std::move(known);
  const LookupResult result = state.hostLookups.Resolve(address, kHostLookupBound);
  switch (result.outcome) {
    case LookupOutcome::kNoWorker:
      return kHostLookupStartError;
    case LookupOutcome::kQueueFull:
      return HostNotFoundMarker();  // nothing was learnt of the address
    case LookupOutcome::kAnswered:
    case LookupOutcome::kTimedOut:
      break;
  }
  // A timeout carries no name, so it becomes the marker and is stored like an answer.
  std::string host = result.name && !result.name->empty() ? *result.name : HostNotFoundMarker();
  state.hostNames.Store(address, host);
  return host;
}

ServerHostEntry SystemServerHost() {
  ServerHostEntry entry;
  // The zeroed last byte lies beyond the size passed on, so even a truncated name stays
  // terminated.
  char local[101] = {};
  if (::gethostname(local, sizeof local - 1) == 0) entry.local = local;

  // An IPv4 address is preferred; other families are tried only when that lookup fails.
  AddrInfoList list = LookUpCanonical(entry.local, AF_INET);
  if (!list) list = LookUpCanonical(entry.local, AF_UNSPEC);
  if (!list) return entry;  // no host entry: official and address stay empty

  if (list->ai_canonname != nullptr) entry.official = list->ai_canonname;
  char address[NI_MAXHOST];
  if (::getnameinfo(list->ai_addr, list->ai_addrlen, address, sizeof address, nullptr, 0, NI_NUMERICHOST) == 0) {
    entry.address = address;
  }
  return entry;
}

std::string ResolveServerHost(SessionState& state, const std::string& configured) {
  const ServerHostEntry entry = state.serverHost();
  std::string result;
  if (entry.address.empty()) {
    // The server's own name has no host entry, so there is nothing to compare with: the configured
    // name stands when there is one, otherwise the computer's own name.
    result = configured.empty() ? entry.local : configured;
  } else if (configured == entry.address || configured == entry.official) {
    result = configured;
  } else if (entry.local.find('.') != std::string::npos || entry.local != entry.official) {
    // Local "web" with official "web.example.org" gives the official name; when both are "web",
    // the address is used.
    result = entry.official;
  } else {
    result = entry.address;  // a bare name that is its own official name
  }

  state.log.Write("   Host     = " + entry.local);
  state.log.Write("   HostName = " + entry.official);
  state.log.Write("   HostAddr = " + entry.address);
  return result;
}

}  // namespace cubbet
