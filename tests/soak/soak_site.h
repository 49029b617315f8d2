#pragma once
// A site served on loopback as cubbetd serves it, with clocks that run: the timer waits by the
// steady clock, so the sweep comes every TimerInterval for real, and the date runs a chosen number
// of days a second, so that cubbets come of age within a run of seconds.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/http/http_server.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet::testing {

class SoakSite {
 public:
  // settingsLines: the lines of [_Cubbet_] in the _Cubbet.ini that the store opens with, each with
  // its CR LF. The store is open once the constructor returns.
  SoakSite(const std::string& settingsLines, double daysPerSecond);
  ~SoakSite();
  SoakSite(const SoakSite&) = delete;
  SoakSite& operator=(const SoakSite&) = delete;

  std::uint16_t Port() const { return server_->Port(); }
  CubbetSystem& system() { return *system_; }
  const std::filesystem::path& path() const { return site_.path(); }

  // Stops the server, its requests in progress finished first, and then the timer: what the site
  // holds afterwards stays as it is for the checks.
  void Stop();

 private:
  TempDirectory site_;
  std::unique_ptr<CubbetSystem> system_;
  std::unique_ptr<HttpServer> server_;
};

// The module's path on the site.
inline constexpr const char* kSoakModule = "/cubbet/cgi_cubbet.dll";

}  // namespace cubbet::testing
