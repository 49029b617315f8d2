#include "router/web_module.h"

#include <mutex>

#include "log/system_log.h"
#include "router/action_table.h"
#include "router/cross_site_post.h"
#include "router/request_line.h"
#include "session/host_lookup.h"
#include "startup/directory_discovery.h"
#include "startup/directory_error_page.h"
#include "startup/open_store.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

void CloseStore(CubbetSystem& system) {
  system.store.config.Update([](TConfig& config) { config.CgiDirectory.clear(); });
}

// The start-up of the first entry request. Entry requests that arrive together wait here, so
// discovery and OpenStore never run twice at once. False when the response is already complete.
bool EnsureStoreOpen(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  std::lock_guard guard(system.startupLock);
  if (!system.store.config.Get()->CgiDirectory.empty()) return true;

  const std::string discoveryError = DiscoverCgiDirectory(system, action.IsConfig(), request);
  if (!discoveryError.empty()) {
    response.Content = discoveryError;
    return false;
  }
  if (!StartStore(system, action.IsConfig(), response)) return false;
  // A password kept for the page after SetCgiDir must not sign in whoever sends the next Config
  // request without one, now that the store opened without SetCgiDir.
  system.pendingPassword.Take();
  return true;
}

void WriteRequestLine(CubbetSystem& system, RequestLineForm form, const Request& request, const std::string& host) {
  switch (form) {
    case RequestLineForm::None:
      return;
    case RequestLineForm::Entry:
      system.log.Write(EntryRequestLine(request, host));
      return;
    case RequestLineForm::StandardWithHost:
      LogRequest(system.log, request, host);
      return;
    case RequestLineForm::Standard:
      LogRequest(system.log, request, {});
      return;
    case RequestLineForm::Short:
      system.log.Write(ShortRequestLine(request));
      return;
    case RequestLineForm::Upload:
      system.log.Write(UploadRequestLine(request));
      return;
    case RequestLineForm::Default:
      system.log.Write(DefaultRequestLine(request));
      return;
  }
}

}  // namespace

void HandleModuleRequest(CubbetSystem& system, const Request& request, Response& response) {
  const ActionItem& action = FindAction(request.Method, request.PathInfo);
  // Before the start-up: a Config request of another site must not even leave its password for
  // the Configuration page.
  if (RefuseCrossSitePost(system, action, request, response)) return;
  if (action.IsEntry() && !EnsureStoreOpen(system, action, request, response)) return;
  RunActionAfterStartUp(system, action, request, response);
}

void RunActionAfterStartUp(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  const std::string host = action.IsEntry() ? LookupClientHost(system.session, request.RemoteAddr) : std::string();
  WriteRequestLine(system, system.verboseMode ? action.verboseLine : action.normalLine, request, host);
  action.page(system, request, response, host);
}

bool StartStore(CubbetSystem& system, bool isConfig, Response& response) {
  try {
    if (OpenStore(system)) return true;
    response.Content = DirectoryErrorPage(system, isConfig);
  } catch (const std::exception& error) {
    // Logged here: once the store is closed again the log has no directory.
    ReportInternalError(system.log, error.what());
    CloseStore(system);
    throw;
  }
  CloseStore(system);
  return false;
}

void ReportInternalError(CubbetSystem& system, const std::string& text) {
  system.log.Write("*** Internal Error : " + text);
}

}  // namespace cubbet
