#pragma once
// Host names of client addresses, looked up with a bound of one second, and the name under which
// the server itself is known.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cubbet {

struct SessionState;

inline constexpr const char* kHostLookupStartError = "WSAAsyncGetHostByAddr Error";
// "*** DNS 未登録 ***" in CP932.
const std::string& HostNotFoundMarker();

// A blocking reverse lookup: the host name of a numeric IPv4 or IPv6 address, nullopt when the
// address has no name or the resolver reports an error. It may block for as long as it likes.
using ReverseResolver = std::function<std::optional<std::string>(const std::string& address)>;
ReverseResolver SystemReverseResolver();  // getnameinfo with NI_NAMEREQD

// The resolver call runs on a worker thread and is waited for until the deadline; a lookup that is
// given up is left to finish on its own and its answer is dropped. The worker runs its own copy of
// the resolver, which may outlive the caller, so a resolver must not refer to anything that can be
// freed before it returns. While kMaxHostLookupsInFlight workers are still running, a further
// lookup answers the marker at once, so a resolver that hangs cannot pile up threads.
inline constexpr int kMaxHostLookupsInFlight = 64;
std::string LookupClientHost(const ReverseResolver& resolver, const std::string& address,
                             std::chrono::milliseconds bound = std::chrono::milliseconds(1000));
std::string LookupClientHost(SessionState& state, const std::string& address);

// What the server's own host name resolves to.
struct ServerHostEntry {
  std::string local;     // the computer's host name
  std::string official;  // its canonical name
  std::string address;   // its first address in numeric form
};
using ServerHostSource = std::function<ServerHostEntry()>;
ServerHostEntry SystemServerHost();  // gethostname and getaddrinfo with AI_CANONNAME

std::string ResolveServerHost(SessionState& state, const std::string& configured);

}  // namespace cubbet
