#include "router/set_cgi_dir.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "chrome/cannot_access_page.h"
#include "common/html_filters.h"
#include "platform/cp932.h"
#include "router/action_table.h"
#include "router/web_module.h"
#include "startup/probe_file.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
namespace fs = std::filesystem;

constexpr std::size_t kComputerNameLength = 15;

// The typed path as the CGI directory when it is absolute and names a folder itself (not a link)
// that holds the marker as a plain file; else empty. What is tested is what is returned: a
// lexical "..", resolved through a link, would name another folder than the one tested. A control
// byte is refused: a line end would cut the probe file's line, a NUL the path of every file.
std::string ModuleFolder(const std::string& typed) {
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::ranges::any_of(typed, isControl)) return {};
  fs::path folder(typed);
  if (!folder.is_absolute()) return {};
  folder = folder.lexically_normal();
  if (folder.has_parent_path() && !folder.has_filename()) folder = folder.parent_path();
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error)) ||
      !fs::is_regular_file(fs::symlink_status(folder / kModuleMarker, error))) {
    return {};
  }
  return folder.string();
}

std::string AccountAdvice(CubbetSystem& system) {
  const std::string computerName = system.session.serverHost().local.substr(0, kComputerNameLength);
  return "<B>Windows Server 2003</B> の場合、インターネットゲストアカウント \"<B>IUSR_"_sj + computerName +
         "</B>\" のユーザグループを確認してください<BR>\r\n"_sj +
         "一時的にデフォルトの \"<B>Guests</B>\" のほかに \"<B>Power Users</B>\" (または <B>Server Operators</B>\") を追加して<BR>\r\n"_sj +
         "(この場合、Web サーバー (<B>IIS</B>) を<B>再起動</B>する必要があります)<BR>\r\n"_sj +
         "再度実行してください\r\n"_sj;
}

// Run under startupLock. False when the response is complete; true when the store opened.
bool OpenStoreAt(CubbetSystem& system, const Request& request, Response& response) {
  const auto config = system.store.config.Get();
  // A second start-up would run under live requests; without an alias there is no probe file.
  if (system.deployment().namesDirectory || !config->CgiDirectory.empty() || !system.aliasDiscovered) {
    response.Content = CannotAccessPage(system.store);
    return false;
  }
  const std::string typed = request.ContentFields.Value("LocalPath");
  const std::string folder = ModuleFolder(typed);
  if (folder.empty()) {
    response.Content = "<H3>物理デイレクトリ "_sj + EscapeHtml(typed) + " が間違っています</H3><HR>"_sj;
    return false;
  }
  if (!WriteProbeFile(ProbeFilePath(system.deployment().inetsrvDirectory, config->AliasName), folder)) {
    response.Content = AccountAdvice(system);
    return false;
  }
  system.store.config.Update([&](TConfig& c) { c.CgiDirectory = folder; });
  return StartStore(system, true, response);
}

}  // namespace

void SetCgiDirHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  // No entry request runs its start-up meanwhile; and until the Config page has taken the kept
  // password, no other Config request without a password can get past its prologue to take it.
  std::lock_guard guard(system.startupLock);
  if (OpenStoreAt(system, request, response)) {
    RunActionAfterStartUp(system, FindAction("POST", "/Config"), request, response);
  }
}

}  // namespace cubbet
