// The reader of X-Forwarded-For, each line of the input one header, behind peers that are trusted
// proxies and one that is not. A peer that is not trusted is always the client; otherwise the client
// is the peer or an address in the server's own spelling of it; a trusted hop appended at the right,
// as the next proxy does, changes nothing; a client that is no trusted proxy stays the client
// whatever is put left of it; X-Real-IP beside the list is never read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/forwarded_client.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TrustedProxies Trusted() {
  TrustedProxies trusted;
  for (const char* range : {"127.0.0.1", "10.0.0.0/8", "fd00::/8"}) trusted.Add(*TrustedProxies::ParseRange(range));
  return trusted;
}

Headers ForwardedHeaders(std::string_view input) {
  Headers headers;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\n', start);
    headers.emplace_back("X-Forwarded-For", std::string(input.substr(start, end - start)));
    if (end == std::string_view::npos) return headers;
    start = end + 1;
  }
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  static const TrustedProxies trusted = Trusted();
  const Headers headers = ForwardedHeaders(InputText(data, size));
  Require(ForwardedClientAddress("192.0.2.1", headers, trusted) == "192.0.2.1", "a peer not trusted is the client");
  for (const std::string peer : {"127.0.0.1", "fd00::1"}) {
    const std::string client = ForwardedClientAddress(peer, headers, trusted);
    const std::optional<IpAddress> parsed = IpAddress::Parse(client);
    Require(client == peer || (parsed && parsed->Text() == client), "the client is in the server's spelling");

    Headers extended = headers;
    extended.back().second += ", 10.9.9.9";
    Require(ForwardedClientAddress(peer, extended, trusted) == client, "a trusted hop at the right changes nothing");

    Headers withRealIp = headers;
    withRealIp.emplace(withRealIp.begin(), "X-Real-IP", "192.0.2.77");
    Require(ForwardedClientAddress(peer, withRealIp, trusted) == client, "X-Real-IP is not read");

    if (!trusted.Contains(client)) {
      Headers claimed = headers;
      claimed.front().second = "192.0.2.99, x," + claimed.front().second;
      Require(ForwardedClientAddress(peer, claimed, trusted) == client, "what lies left of the client is not read");
    }
  }
  return 0;
}
