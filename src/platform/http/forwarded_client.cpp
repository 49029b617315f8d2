#include "platform/http/forwarded_client.h"

#include <optional>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/http/field_blanks.h"

namespace cubbet {
namespace {

constexpr std::string_view kForwardedFor = "X-Forwarded-For";

// The hops of every X-Forwarded-For header joined into one list; empty without one.
std::string ForwardedList(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string list;
  for (const auto& [name, value] : headers) {
    if (EqualsNoCase(name, kForwardedFor)) list += (list.empty() ? "" : ",") + value;
  }
  return list;
}

}  // namespace

std::string ForwardedClientAddress(const std::string& peer,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   const TrustedProxies& trusted) {
  if (!trusted.Contains(peer)) return peer;
  const std::string list = ForwardedList(headers);
  if (TrimmedBlanks(list).empty()) return peer;
  std::string_view rest = list;
  while (true) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view hop = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    const std::optional<IpAddress> address = IpAddress::Parse(TrimmedBlanks(hop));
    if (!address) return peer;
    // The left-most hop is the client even when it is a trusted proxy itself.
    if (!trusted.Contains(*address) || comma == std::string_view::npos) return address->Text();
    rest = rest.substr(0, comma);
  }
}

}  // namespace cubbet
