/*
 * Turns a request's script name into the module's physical directory. DiscoverCgiDirectory first
 * lets CheckScriptName store the alias in the settings, then reads it back and looks it up among
 * the deployment's virtual roots. Both return an empty text on success and an HTML fragment on
 * failure.
 */
#include "front/directory_discovery.h"

#include <algorithm>

#include "front/cubbet_system.h"
#include "platform/ascii_case.h"
#include "platform/cp932.h"

namespace cubbet {

using namespace literals;

std::string CheckScriptName(CubbetSystem& system, const Request& request) {
  const std::string scriptName = AsciiLowered(request.ScriptName);
  const std::size_t moduleAt = scriptName.find("/cgi_cubbet.dll");
  std::string error;
  if (moduleAt == std::string::npos) {
    error = "CGI アプリケーション名 \"/cgi_cubbet.dll\" が正しくありません"_sj;
  } else {
    // For "/shop/cgi_cubbet.dll" moduleAt is 5 and the alias "shop"; at 0 no alias precedes the
    // module.
    const std::string alias = moduleAt == 0 ? std::string() : scriptName.substr(1, moduleAt - 1);
    if (alias.find('/') != std::string::npos) {
      error = "ディレクトリの指定 \"/"_sj + alias + "\" が多重になっています"_sj;
    } else {
      system.config.Update([&](TConfig& config) { config.AliasName = alias; });
    }
  }
  return error.empty() ? error : "<H3>" + error + "</H3><HR>\r\n";
}

std::string DiscoverCgiDirectory(CubbetSystem& system, bool, const Request& request) {
  std::string error = CheckScriptName(system, request);
  if (!error.empty()) return error;

  // The embedded server's mount table stands for the web server's registry of virtual roots.
  const std::string alias = system.config.Get()->AliasName;
  const auto& roots = system.deployment().virtualRoots;
  // AliasName is already lower case, so only the candidate is lowered here. The first match
  // decides, even when its directory is empty.
  const auto root = std::find_if(roots.begin(), roots.end(),
                                 [&](const VirtualRoot& candidate) { return AsciiLowered(candidate.alias) == alias; });
  if (root != roots.end() && !root->physicalDirectory.empty()) {
    system.config.Update([&](TConfig& config) { config.CgiDirectory = root->physicalDirectory; });
    return {};
  }
  return "<H3>仮想デイレクトリ \""_sj + alias + "\" に対応する物理デイレクトリが見当たりません</H3><HR>"_sj;
}

}  // namespace cubbet
