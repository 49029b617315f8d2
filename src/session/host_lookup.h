#pragma once
// Host names of client addresses, looked up with a bound of one second, and the name under which
// the server itself is known.
#include <chrono>
#include <functional>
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

// The host of a client address: the one kept for it (session/host_name_cache.h), else the answer of
// a lookup worker (session/host_lookup_workers.h) waited for until kHostLookupBound, the marker when
// none comes by then, and kept for the next requests. A lookup that finds the workers' queue full
// answers the marker at once and keeps nothing; one that cannot be started answers
// kHostLookupStartError.
inline constexpr std::chrono::milliseconds kHostLookupBound{1000};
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
