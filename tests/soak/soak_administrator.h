#pragma once
// The soak's administrator: signs in from loopback (registering the site's first password) and,
// until the deadline, saves the settings and the page colours in turn. Each save of the settings
// changes the plaza's name and the sleep interval, so that the timer restarts with the sweep at
// TimerInterval; each save of the colours changes the page's background.
#include <chrono>
#include <optional>
#include <string>

#include "soak/soak_client.h"
#include "soak/soak_tally.h"

namespace cubbet::testing {

struct SoakAdministration {
  int maxCubbet = 5;  // the shared cubbets and the spare one
  int timeOutSeconds = 1;
  int timerInterval = 100;
  std::chrono::steady_clock::time_point deadline;
};

class SoakAdministrator {
 public:
  SoakAdministrator(SoakClient client, const SoakAdministration& plan, SoakTally& tally)
      : client_(std::move(client)), plan_(plan), tally_(tally) {}
  void Run();

 private:
  bool SignIn();
  void SaveSettings(int round);
  void SaveColours(int round);
  // The answer as a page when it is a whole page with status 200 showing note; a fault otherwise.
  std::optional<std::string> Expect(const std::optional<HttpReply>& reply, const std::string& note,
                                    const std::string& what);

  SoakClient client_;
  const SoakAdministration& plan_;
  SoakTally& tally_;
  std::string session_;
};

}  // namespace cubbet::testing
