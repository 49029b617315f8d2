#include "startup/first_sign_in.h"

#include <algorithm>
#include <string_view>

#include "platform/http/remote_address.h"

namespace cubbet {
namespace {

// The headers by which a proxy names the client it forwards for.
constexpr std::string_view kForwardingHeaders[] = {"Forwarded", "X-Forwarded-For", "X-Real-IP"};

}  // namespace

bool MayRegisterFirstPassword(const Request& request) {
  const bool forwarded =
      std::ranges::any_of(kForwardingHeaders, [&](std::string_view name) { return request.Header(name) != nullptr; });
  return !forwarded && IsLoopbackAddress(request.RemoteAddr);
}

}  // namespace cubbet
