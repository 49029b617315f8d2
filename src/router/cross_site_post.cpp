#include "router/cross_site_post.h"

#include "chrome/cannot_access_page.h"
#include "router/action_table.h"
#include "router/request_line.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// The value of the header when the request has it with a value.
const std::string* GivenHeader(const Request& request, std::string_view name) {
  const std::string* value = request.Header(name);
  return value != nullptr && !value->empty() ? value : nullptr;
}

std::string HostOf(const Request& request) {
  const std::string* host = request.Header("Host");
  return host != nullptr ? *host : std::string();
}

}  // namespace

std::optional<SourceHeader> ForeignSource(const Request& request) {
  for (const char* name : {"Origin", "Referer"}) {
    const std::string* value = GivenHeader(request, name);
    if (value == nullptr) continue;
    const std::optional<WebOrigin> source = OriginOfUrl(*value);
    if (source && source == OriginOfAuthority(source->scheme, HostOf(request))) return std::nullopt;
    return SourceHeader{name, *value};
  }
  return std::nullopt;
}

bool RefuseCrossSitePost(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  if (action.crossSitePost == CrossSitePost::Served) return false;
  const std::optional<SourceHeader> source = ForeignSource(request);
  if (!source) return false;
  system.log.Write("*** Cross-Site POST Refused : " + LoggedText(request.PathInfo) + " ; " + source->name + " = " +
                   LoggedText(source->value) + " ; Host = " + LoggedText(HostOf(request)) + " ; (" +
                   LoggedText(request.RemoteAddr) + ")");
  response.Content = CannotAccessPage(system.store);
  return true;
}

}  // namespace cubbet
