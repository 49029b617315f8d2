/*
 * Tests the raw path against each mount in turn, and the first match wins. The module and the
 * health name must come before the static pages, whose prefix they share.
 */
#include "platform/http/site_route.h"

#include "platform/ascii_case.h"
#include "platform/http/form_fields.h"

namespace cubbet {
namespace {

constexpr std::string_view kModuleName = "/cgi_cubbet.dll";
// No page of the static folder has this name: none is without its extension.
constexpr std::string_view kHealthName = "healthz";

}  // namespace

SiteRoute RouteRequestPath(std::string_view alias, std::string_view rawPath) {
  const std::string aliasPath = alias.empty() ? std::string() : "/" + std::string(alias);
  const std::string mount = aliasPath + std::string(kModuleName);
  // The mount must end the path or be followed by a slash, so "/cgi_cubbet.dllx" is not the
  // module.
  if (StartsWithNoCase(rawPath, mount) && (rawPath.size() == mount.size() || rawPath[mount.size()] == '/')) {
    return ModuleRoute{std::string(rawPath.substr(0, mount.size())),
                       PercentDecode(rawPath.substr(mount.size()), false)};
  }
  const std::string siteRoot = aliasPath + "/";
  if (EqualsNoCase(rawPath, siteRoot + std::string(kHealthName))) return HealthRoute{};
  if (StartsWithNoCase(rawPath, siteRoot)) {
    return StaticRoute{PercentDecode(rawPath.substr(siteRoot.size()), false)};
  }
  // With an empty alias "/" is already a static route, so this cannot redirect to itself.
  if (rawPath == "/") return RedirectRoute{false, siteRoot};
  if (EqualsNoCase(rawPath, aliasPath)) return RedirectRoute{true, siteRoot};
  return NoRoute{};
}

}  // namespace cubbet
