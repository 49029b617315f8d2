// cubbetd: the Cubbet service with its embedded web server.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/http/http_server.h"
#include "platform/http/metrics_listener.h"
#include "router/service_metrics.h"
#include "router/web_module.h"
#include "startup/administrator_password.h"
#include "startup/command_line.h"
#include "startup/directory_discovery.h"
#include "startup/start_folders.h"
#include "startup/unload_teardown.h"
#include "system/cubbet_system.h"

namespace {

// How long a stop lets the requests in progress finish before it closes their connections.
constexpr std::chrono::seconds kStopGrace{3};

// An installed binary finds its pages in share/cubbet/www beside it, one in the build tree those of
// the source tree.
std::filesystem::path DefaultWww() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto installed = executable.parent_path().parent_path() / "share/cubbet/www";
    if (std::filesystem::is_directory(installed, error)) return installed;
  }
  return CUBBET_SOURCE_WWW;
}

std::string UrlHost(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// Blocks the stop signals in every thread so that only the main thread's wait receives them.
sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails and the upload gets its error answer; the process lives.
  signal(SIGXFSZ, SIG_IGN);
  return signals;
}

// The store of the site named by --dir, opened as the first entry request opens it.
bool OpenStoreOfSite(cubbet::CubbetSystem& system, const std::string& alias) {
  using namespace cubbet;
  std::lock_guard guard(system.startupLock);
  Request request;
  request.ScriptName = (alias.empty() ? "" : "/" + alias) + "/cgi_cubbet.dll";
  Response response;
  return DiscoverCgiDirectory(system, true, request).empty() && StartStore(system, true, response);
}

// --set-admin-password: the first line of standard input becomes the administrator password of the
// site, and the store closes again without serving.
int SetAdministratorPasswordFromInput(const cubbet::CommandLine& commandLine) {
  using namespace cubbet;
  std::string typed;
  std::getline(std::cin, typed);
  if (typed.ends_with('\r')) typed.pop_back();
  if (const std::string problem = AdministratorPasswordProblem(typed); !problem.empty()) {
    std::cerr << "cubbetd: --set-admin-password: " << problem << "\n";
    return 2;
  }
  const std::string site = commandLine.siteDirectory.string();
  CubbetSystem system(commandLine.deployment);
  bool stored = false;
  try {
    if (!OpenStoreOfSite(system, commandLine.server.alias)) {
      std::cerr << "cubbetd: the store of " << site << " cannot be opened: a folder of it cannot be written\n";
      return 1;
    }
    stored = SetAdministratorPassword(system, typed);
  } catch (const std::exception& failure) {
    std::cerr << "cubbetd: the store of " << site << " cannot be opened: " << failure.what() << "\n";
    return 1;
  }
  UnloadTeardown(system);
  if (!stored) {
    std::cerr << "cubbetd: the settings of " << site << " cannot be written\n";
    return 1;
  }
  std::cout << "cubbetd: the administrator password of " << site << " is set" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cubbet;
  CommandLine commandLine;
  try {
    commandLine = ParseCommandLine({argv + 1, argv + argc}, ProcessEnvironment, DefaultWww());
  } catch (const UsageError& error) {
    std::cerr << "cubbetd: " << error.what() << " (cubbetd --help lists the options)\n";
    return 2;
  }
  switch (commandLine.action) {
    case CommandAction::ShowHelp:
      std::cout << UsageText();
      return 0;
    case CommandAction::ShowVersion:
      std::cout << VersionText();
      return 0;
    case CommandAction::Serve:
    case CommandAction::SetAdministratorPassword:
      break;
  }

  ::umask(077);
  // Started without --dir, the server finds the site folder later; it writes to its state folder first.
  const bool namesSite = !commandLine.siteDirectory.empty();
  const std::filesystem::path ownFolder =
      namesSite ? commandLine.siteDirectory : std::filesystem::path(commandLine.deployment.inetsrvDirectory);
  if (const std::string problem = PrepareOwnFolder(ownFolder); !problem.empty()) {
    std::cerr << "cubbetd: " << problem << "\n";
    return 1;
  }
  if (commandLine.action == CommandAction::SetAdministratorPassword) {
    return SetAdministratorPasswordFromInput(commandLine);
  }
  if (const std::string problem = CheckStaticPagesFolder(commandLine.server.wwwDirectory); !problem.empty()) {
    std::cerr << "cubbetd: " << problem << "\n";
    return 1;
  }

  const sigset_t stopSignals = BlockStopSignals();
  CubbetSystem system(commandLine.deployment);
  system.session.uploads.Open(commandLine.server.spoolDirectory);
  commandLine.server.serviceReady = [&system] { return system.storeOpen.load(); };
  HttpServer server(
      commandLine.server,
      [&](const Request& request, Response& response) { HandleModuleRequest(system, request, response); },
      [&](const std::string& text) { ReportInternalError(system.log, text); });
  try {
    server.Start();
  } catch (const std::exception& startError) {
    std::cerr << "cubbetd: " << startError.what() << "\n";
    return 1;
  }
  std::cout << "cubbetd: serving http://" << UrlHost(commandLine.server.listenAddress) << ":" << server.Port() << "/"
            << commandLine.server.alias << (commandLine.server.alias.empty() ? "" : "/")
            << (namesSite ? " from " : " with the state folder ") << ownFolder.string() << std::endl;

  const auto figures = ServiceMetrics(system, server, commandLine.server.handlers);
  std::optional<MetricsListener> metrics;
  if (commandLine.metrics) {
    metrics.emplace(*commandLine.metrics, [&figures] { return figures.Exposition(); });
    try {
      metrics->Start();
    } catch (const std::exception& startError) {
      std::cerr << "cubbetd: " << startError.what() << "\n";
      return 1;
    }
    std::cout << "cubbetd: metrics at http://" << UrlHost(commandLine.metrics->listenAddress) << ":" << metrics->Port()
              << "/metrics" << std::endl;
  }

  // A stop signal or the administrator's Halt, after its page was sent. Either way the process ends
  // with status 0, so that a supervisor starts it again, with a new binary when one was installed.
  const int received = system.stopRequest.Wait(stopSignals);
  std::cout << "cubbetd: stopping (" << (received == 0 ? "halt" : sigabbrev_np(received)) << ")" << std::endl;
  metrics.reset();
  server.Stop(kStopGrace);
  // After the server: a request in its grace may use the timer (a settings update restarts it).
  UnloadTeardown(system);
  return 0;
}
