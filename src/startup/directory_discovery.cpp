/*
 * Works out the alias from the script name of a request and from it the physical directory, and
 * puts both into the config. DiscoverCgiDirectory has CheckScriptName store the alias first, then
 * looks it up in the virtual roots or in the metabase and probe file. When nothing is found, the
 * answer depends on how the server was started and on which entry was used; the alias stays set
 * even then.
 */
#include "startup/directory_discovery.h"

#include <algorithm>

#include "common/codecs.h"
#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "startup/configuration_page.h"
#include "startup/first_sign_in.h"
#include "startup/metabase.h"
#include "startup/probe_file.h"
#include "system/cubbet_system.h"

namespace cubbet {

using namespace literals;

namespace {

// The embedded server's mount table stands for the web server's registry of virtual roots.
std::string VirtualRootOf(const std::vector<VirtualRoot>& roots, const std::string& alias) {
  // The alias has to come in lower case, as CheckScriptName stores it; only the candidate's is
  // lowered here. No match gives an empty text, which the caller takes as not found.
  const auto root = std::find_if(roots.begin(), roots.end(),
                                 [&](const VirtualRoot& candidate) { return AsciiLowered(candidate.alias) == alias; });
  return root == roots.end() ? std::string() : root->physicalDirectory;
}

}  // namespace

std::string CheckScriptName(CubbetSystem& system, const Request& request) {
  const std::string scriptName = AsciiLowered(request.ScriptName);
  const std::size_t moduleAt = scriptName.find("/cgi_cubbet.dll");
  std::string error;
  if (moduleAt == std::string::npos) {
    error = "CGI アプリケーション名 \"/cgi_cubbet.dll\" が正しくありません"_sj;
  } else {
    // For "/cubbet/cgi_cubbet.dll" the module is found at 7, and the 6 characters from 1 on are
    // "cubbet". At 0 the module lies in the root and the alias is empty.
    const std::string alias = moduleAt == 0 ? std::string() : scriptName.substr(1, moduleAt - 1);
    if (alias.find('/') != std::string::npos) {
      error = "ディレクトリの指定 \"/"_sj + alias + "\" が多重になっています"_sj;
    } else {
      system.store.config.Update([&](TConfig& config) { config.AliasName = alias; });
    }
  }
  return error.empty() ? error : "<H3>" + error + "</H3><HR>\r\n";
}

std::string DiscoverCgiDirectory(CubbetSystem& system, bool isConfig, const Request& request) {
  std::string error = CheckScriptName(system, request);
  if (!error.empty()) return error;
  system.aliasDiscovered = true;

  const std::string alias = system.store.config.Get()->AliasName;
  const Deployment& deployment = system.deployment();
  const std::string directory =
      deployment.namesDirectory
          ? VirtualRootOf(deployment.virtualRoots, alias)
          : ReadMetabase(deployment.metabaseFile, ProbeFilePath(deployment.inetsrvDirectory, alias), alias);
  if (!directory.empty()) {
    system.store.config.Update([&](TConfig& config) { config.CgiDirectory = directory; });
    return {};
  }
  // The operator has named the roots, so the administrator's entry is not asked for a path either.
  if (deployment.namesDirectory) {
    return "<H3>仮想デイレクトリ \""_sj + alias + "\" に対応する物理デイレクトリが見当たりません</H3><HR>"_sj;
  }
  if (isConfig) {
    // Kept for the first sign-in that follows SetCgiDir, which may register it: only the operator's.
    if (MayRegisterFirstPassword(request)) {
      system.pendingPassword.Keep(PasswordInMemory(request.ContentFields.Value("password"), deployment.maskKey));
    }
    return ConfigurationPage(alias);
  }
  return AdministratorEntryPointer();
}

std::string AdministratorEntryPointer() {
  return "<H3>カベットプラザ管理者によるシステム構成用入口から入ってください</H3><HR>\r\n"_sj +
         "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>"_sj;
}

}  // namespace cubbet
