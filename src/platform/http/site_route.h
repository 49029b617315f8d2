#pragma once
// Where a request path leads on this site: the module at "/ALIAS/cgi_cubbet.dll", the health check
// at "/ALIAS/healthz", the static pages below "/ALIAS/", a redirect of "/" and "/ALIAS" to "/ALIAS/",
// or nowhere.
#include <string>
#include <string_view>
#include <variant>

namespace cubbet {

struct ModuleRoute {
  std::string scriptName;  // the mount point as the client spelled it
  std::string pathInfo;    // the rest of the path, percent-decoded
};

struct StaticRoute {
  std::string relativePath;  // percent-decoded, relative to the www directory; empty for the index
};

struct RedirectRoute {
  bool permanent;  // 301 rather than 302
  std::string location;
};

// Answered by the server itself, for a proxy or a monitor: no session, no start-up, no log line.
struct HealthRoute {};

struct NoRoute {};

using SiteRoute = std::variant<ModuleRoute, StaticRoute, RedirectRoute, HealthRoute, NoRoute>;

// rawPath is the path of the request target, still percent-encoded. The alias is matched without
// regard to case, like the module name.
SiteRoute RouteRequestPath(std::string_view alias, std::string_view rawPath);

}  // namespace cubbet
