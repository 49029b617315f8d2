#include "router/cross_site_post.h"

#include "chrome/cannot_access_page.h"
#include "platform/ascii_case.h"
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

// The origin that the browser reached the site at, in the scheme of the page that sent the request
// unless a trusted proxy says it otherwise: a proxy that answers the browser in https speaks http to
// the server, and one may pass the browser's host on in X-Forwarded-Host. A forwarded value that is
// not one plain scheme or host is not read.
std::optional<WebOrigin> OwnOrigin(const Request& request, std::string_view pageScheme) {
  if (!request.FromTrustedProxy) return OriginOfAuthority(pageScheme, HostOf(request));
  const std::string* proto = GivenHeader(request, "X-Forwarded-Proto");
  const bool plainProto = proto != nullptr && (EqualsNoCase(*proto, "http") || EqualsNoCase(*proto, "https"));
  const std::string_view scheme = plainProto ? std::string_view(*proto) : pageScheme;
  const std::string* host = GivenHeader(request, "X-Forwarded-Host");
  std::optional<WebOrigin> forwarded = host != nullptr ? OriginOfAuthority(scheme, *host) : std::nullopt;
  return forwarded ? forwarded : OriginOfAuthority(scheme, HostOf(request));
}

// GET, HEAD and OPTIONS only read.
bool ChangesState(std::string_view method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

}  // namespace

std::optional<SourceHeader> ForeignSource(const Request& request) {
  for (const char* name : {"Origin", "Referer"}) {
    const std::string* value = GivenHeader(request, name);
    if (value == nullptr) continue;
    const std::optional<WebOrigin> source = OriginOfUrl(*value);
    if (source && source == OwnOrigin(request, source->scheme)) return std::nullopt;
    return SourceHeader{name, *value};
  }
  return std::nullopt;
}

bool RefuseCrossSitePost(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  if (action.crossSitePost == CrossSitePost::Served || !ChangesState(request.Method)) return false;
  const std::optional<SourceHeader> source = ForeignSource(request);
  if (!source) return false;
  system.log.Write("*** Cross-Site POST Refused : " + LoggedText(request.PathInfo) + " ; " + source->name + " = " +
                   LoggedText(source->value) + " ; Host = " + LoggedText(HostOf(request)) + " ; (" +
                   LoggedText(request.RemoteAddr) + ")");
  response.Content = CannotAccessPage(system.store);
  return true;
}

}  // namespace cubbet
