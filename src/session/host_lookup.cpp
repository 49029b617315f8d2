#include "session/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/cp932.h"
#include "session/numeric_address.h"
#include "session/session_state.h"

namespace cubbet {
namespace {

// What the waiting caller and the worker share; the worker's reference keeps it alive after the
// caller has given up.
struct LookupState {
  std::mutex lock;
  std::condition_variable answered;
  std::optional<std::string> name;
  bool done = false;
};

// Lookup workers still running, in the whole process: threads are the process's to bound.
std::atomic<int> lookupsInFlight{0};

// A place among the lookups in flight, given back by the worker when it ends.
class InFlightSlot {
 public:
  static std::optional<InFlightSlot> Take() {
    if (lookupsInFlight.fetch_add(1) >= kMaxHostLookupsInFlight) {
      lookupsInFlight.fetch_sub(1);
      return std::nullopt;
    }
    return InFlightSlot();
  }
  InFlightSlot(InFlightSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  InFlightSlot& operator=(InFlightSlot&&) = delete;
  ~InFlightSlot() {
    if (held_) lookupsInFlight.fetch_sub(1);
  }

 private:
  InFlightSlot() = default;
  bool held_ = true;
};

std::optional<std::string> AskResolver(const ReverseResolver& resolver, const std::string& address) {
  try {
    return resolver(address);
  } catch (...) {
    return std::nullopt;  // a resolver that fails has found no name
  }
}

struct AddrInfoRelease {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoRelease>;

AddrInfoList LookUpCanonical(const std::string& name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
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
  return [](const std::string& address) -> std::optional<std::string> {
    const SocketAddress target = ParseNumericAddress(address);
    char host[NI_MAXHOST];
    const int failure = ::getnameinfo(target.get(), target.length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (failure != 0) return std::nullopt;
    return std::string(host);
  };
}

std::string LookupClientHost(const ReverseResolver& resolver, const std::string& address,
                             std::chrono::milliseconds bound) {
  std::optional<InFlightSlot> slot = InFlightSlot::Take();
  if (!slot) return HostNotFoundMarker();

  auto state = std::make_shared<LookupState>();
  try {
    // The slot travels with the worker and is given back when the worker ends.
    std::thread([state, resolver, address, held = std::move(*slot)] {
      std::optional<std::string> name = AskResolver(resolver, address);
      {
        std::lock_guard guard(state->lock);
        state->name = std::move(name);
        state->done = true;
      }
      state->answered.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return kHostLookupStartError;
  }

  std::unique_lock guard(state->lock);
  const bool answered = state->answered.wait_for(guard, bound, [&] { return state->done; });
  if (!answered || !state->name || state->name->empty()) return HostNotFoundMarker();
  return *state->name;
}

std::string LookupClientHost(SessionState& state, const std::string& address) {
  return LookupClientHost(state.resolver, address);
}

ServerHostEntry SystemServerHost() {
  ServerHostEntry entry;
  char local[101] = {};
  if (::gethostname(local, sizeof local - 1) == 0) entry.local = local;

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
