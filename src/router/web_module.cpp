#include "router/web_module.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "log/system_log.h"
#include "pages/content_too_large_page.h"
#include "router/action_table.h"
#include "router/cross_site_post.h"
#include "router/modern_pages.h"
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
    case RequestLineForm::Resumable:
      if (request.Method == "POST" || request.Method == "DELETE") system.log.Write(ResumableRequestLine(request));
      return;
    case RequestLineForm::Default:
      system.log.Write(DefaultRequestLine(request));
      return;
  }
}

// The status of the short page that the web server answers when an exception escapes a page.
constexpr int kInternalErrorStatus = 500;

// An action is known by its path without the slash: "Plaza", "PutFile", "Default".
void CountRequest(CubbetSystem& system, const ActionItem& action, int status) {
  system.figures.requests.Add({std::string(std::string_view(action.pathInfo).substr(1)), std::to_string(status)});
}

void RunAction(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  // Before the start-up: a Config request of another site must not even leave its password for
  // the Configuration page.
  if (RefuseCrossSitePost(system, action, request, response)) return;
  if (request.ContentTooLarge) return AnswerContentTooLarge(system, response);
  if (action.IsEntry() && !EnsureStoreOpen(system, action, request, response)) return;
  RunActionAfterStartUp(system, action, request, response);
}

std::string TimedHostLookup(CubbetSystem& system, const std::string& address) {
  const auto started = std::chrono::steady_clock::now();
  std::string host = LookupClientHost(system.session, address);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  system.figures.hostLookups.Add();
  system.figures.hostLookupMicroseconds.Add(static_cast<std::uint64_t>(took.count()));
  return host;
}

}  // namespace

void HandleModuleRequest(CubbetSystem& system, const Request& request, Response& response) {
  const ActionItem& action = FindAction(request.Method, request.PathInfo);
  try {
    RunAction(system, action, request, response);
    AddModernHead(response, system.deployment().modernPagesFolder);
  } catch (...) {
    CountRequest(system, action, kInternalErrorStatus);
    throw;
  }
  CountRequest(system, action, response.Status);
}

void RunActionAfterStartUp(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response) {
  const std::string host = action.IsEntry() ? TimedHostLookup(system, request.RemoteAddr) : std::string();
  WriteRequestLine(system, system.verboseMode ? action.verboseLine : action.normalLine, request, host);
  action.page(system, request, response, host);
}

bool StartStore(CubbetSystem& system, bool isConfig, Response& response) {
  try {
    if (OpenStore(system)) {
      system.storeOpen = true;
      return true;
    }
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
