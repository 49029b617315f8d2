/*
 * Posts the administrator's forms one after another in the calling thread. Run signs in once and
 * keeps the session in session_, which the settings save and the request for the colours form then
 * send. Expect judges each answer and tallies a bad one as a fault. A failed sign-in ends the run,
 * while a failed save only goes uncounted and the rounds go on.
 */
#include "soak/soak_administrator.h"

#include <thread>

#include "admin/posted_form.h"
#include "soak/soak_pages.h"

namespace cubbet::testing {
namespace {

// Run sleeps this long after each of the two saves, so a round takes at least 300 ms.
constexpr std::chrono::milliseconds kBetweenSaves{150};
// Signs the administrator in on the new site; no visitor knows it.
constexpr const char* kAdministratorPassword = "Admin";

}  // namespace

void SoakAdministrator::Run() {
  if (!SignIn()) return;
  // The deadline is looked at only between rounds: a round begun just before it still makes both
  // saves.
  for (int round = 0; std::chrono::steady_clock::now() < plan_.deadline; ++round) {
    SaveSettings(round);
    std::this_thread::sleep_for(kBetweenSaves);
    SaveColours(round);
    std::this_thread::sleep_for(kBetweenSaves);
  }
}

bool SoakAdministrator::SignIn() {
  const auto page = Expect(client_.Post("/Config", std::string("password=") + kAdministratorPassword),
                           "NAME=\"Session\"", "the sign-in");
  if (!page) return false;
  session_ = PageSession(*page);
  return true;
}

void SoakAdministrator::SaveSettings(int round) {
  // Round 0 sends the name "Soak 0" with SleepInt 1, round 1 "Soak 1" with SleepInt 2, round 2 the
  // first pair again, so each post differs from the one before.
  const std::string form = "Session=" + session_ + "&CubbetName=Soak+" + std::to_string(round % 2) +
                           "&IniDirectory=&DataDirectory=&SysPassword=%01%01%01%01%01&SysMail=&Status=1&MaxCubbet=" +
                           std::to_string(plan_.maxCubbet) + "&MaxSession=50&MaxDays=10&MaxFiles=50&MaxSize=5" +
                           "&UsrSecLevel=2&CfgSecLevel=2&HtmlTag=1&TimeOut=" + std::to_string(plan_.timeOutSeconds) +
                           "&TimerInt=" + std::to_string(plan_.timerInterval) +
                           "&SleepInt=" + std::to_string(1 + round % 2);
  if (Expect(client_.Post("/UpdateCfg", form), Notes().settingsSaved, "the settings")) {
    tally_.Count(SoakEvent::kSettingsSaved);
  }
}

// Takes two requests: the colours form is fetched first, and the post is built from that page with
// only BodyBgcolor given anew.
void SoakAdministrator::SaveColours(int round) {
  const auto form = Expect(client_.Post("/SetHtml", "Session=" + session_), "NAME=\"BodyBgcolor\"", "the colours form");
  if (!form) return;
  const std::string colour = round % 2 == 0 ? "#FFFFEE" : "#FFFFFF";
  if (Expect(client_.Post("/UpdateHtml", PostedForm(*form, {{"BodyBgcolor", colour}})), Notes().coloursSaved,
             "the colours")) {
    tally_.Count(SoakEvent::kColoursSaved);
  }
}

std::optional<std::string> SoakAdministrator::Expect(const std::optional<HttpReply>& reply, const std::string& note,
                                                     const std::string& what) {
  // The client has already tallied a missing reply, so a fault here would count it twice.
  if (!reply) return std::nullopt;
  if (reply->status != 200 || !IsWholePage(reply->body) || !Shows(reply->body, note)) {
    tally_.Fault("the administrator: " + what + " was answered with status " + std::to_string(reply->status) + ": " +
                 reply->body.substr(0, 300));
    return std::nullopt;
  }
  return reply->body;
}

}  // namespace cubbet::testing
