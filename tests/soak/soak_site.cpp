/*
 * Runs a whole site inside the test process: a settings file in a temporary folder, a
 * CubbetSystem, and an HTTP server whose handlers pass each request to that system. The
 * constructor returns once a first request for the plaza has been answered, so clients find the
 * site open. The server's callbacks use system_, which must therefore exist before Start.
 */
#include "soak/soak_site.h"

#include <chrono>
#include <stdexcept>

#include "platform/date_time.h"
#include "router/web_module.h"
#include "startup/command_line.h"
#include "support/http_client.h"
#include "support/test_system.h"

namespace cubbet::testing {
namespace {

// The date of the test clocks, running daysPerSecond days for each second of the steady clock.
Clock RunningDate(double daysPerSecond) {
  const TDateTime start = EncodeDateTime({2003, 11, 20, 9, 5, 33, 0});
  const auto began = std::chrono::steady_clock::now();
  // A TDateTime counts days: at 0.5 days per second the date is 2 days on after 4 seconds, and at
  // 0.0 it stands still.
  return [start, began, daysPerSecond] {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
    return start + elapsed.count() * daysPerSecond;
  };
}

}  // namespace

SoakSite::SoakSite(const std::string& settingsLines, double daysPerSecond) {
  WriteFile(site_.path() / "_Cubbet.ini", "[_Cubbet_]\r\n" + settingsLines);
  Deployment deployment;
  deployment.virtualRoots.push_back({"cubbet", site_.str()});
  system_ = std::make_unique<CubbetSystem>(std::move(deployment), RunningDate(daysPerSecond), FakeResolver(),
                                           FakeServerHost(), std::chrono::steady_clock::now, SteadyWaitClock());
  HttpServerOptions options;
  // Port 0 lets the operating system pick a free port, which Port() then tells.
  options.port = 0;
  options.wwwDirectory = CUBBET_SOURCE_WWW;
  options.spoolDirectory = site_.path() / kSpoolFolder;
  server_ = std::make_unique<HttpServer>(
      options, [this](const Request& request, Response& response) { HandleModuleRequest(*system_, request, response); },
      [this](const std::string& text) { ReportInternalError(system_->log, text); });
  server_->Start();
  // The first entry request opens the store and starts the timer.
  const HttpReply plaza = SendRawRequest(
      Port(), std::string("GET ") + kSoakModule + "/Plaza HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  if (plaza.status != 200 || system_->store.config.Get()->DataIniFile.empty()) {
    throw std::runtime_error("the soak site did not open");
  }
}

SoakSite::~SoakSite() { Stop(); }

void SoakSite::Stop() {
  // The server stops before the timer. The destructor calls Stop again after an explicit one, so
  // both calls must bear repeating.
  server_->Stop(std::chrono::seconds(30));
  system_->timer.Stop();
}

}  // namespace cubbet::testing
