// The whole service under load over loopback: 64 visitors on a few cubbets store, list, show,
// download, delete and give up contents and cubbets while the sweep runs every 100 ms, ends the
// sessions left idle and releases the cubbets that came of age, and the administrator saves the
// settings and the page colours. Every answer must be one a right server gives, and at the end
// every cubbet's counters, section, index and files agree. The run lasts CUBBET_SOAK_SECONDS
// (soak_length.h); under ThreadSanitizer (the build-tsan folder) any race it reports fails it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "soak/soak_administrator.h"
#include "soak/soak_length.h"
#include "soak/soak_site.h"
#include "soak/soak_visitor.h"
#include "soak/store_agreement.h"
#include "support/temp_directory.h"

namespace cubbet::testing {
namespace {

using namespace literals;

constexpr int kVisitors = 64;
// Four visitors share each loopback address, within the per-address limits of sessions and
// connections, as a few households behind one address would.
constexpr int kVisitorsPerAddress = 4;
// Two days a second: a claim left without settings is released after half a second, an odd
// cubbet (kept for a day) once no one has logged on to it for half a second.
constexpr double kDaysPerSecond = 2.0;

std::string VisitorAddress(int index) { return "127.0.1." + std::to_string(1 + index / kVisitorsPerAddress); }

// The lines of every month's log that match text.
int LogLinesWith(const std::filesystem::path& site, const std::string& text) {
  int lines = 0;
  for (const auto& entry : std::filesystem::directory_iterator(site)) {
    if (!entry.path().filename().string().starts_with("Cubb_")) continue;
    const std::string log = ReadFile(entry.path());
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++lines;
  }
  return lines;
}

TEST(Soak, VisitorsTheAdministratorAndTheSweepLeaveEveryCubbetAsItsIndexSays) {
  const auto length = SoakLength();
  SoakAdministration administration;
  SoakSite site("Status=1\r\nMaxCubbet=" + std::to_string(administration.maxCubbet) +
                    "\r\nTimeOut=" + std::to_string(administration.timeOutSeconds * 1000) +
                    "\r\nTimerInterval=" + std::to_string(administration.timerInterval) + "\r\n",
                kDaysPerSecond);
  SoakTally tally;
  SoakPlan plan;
  plan.cubbets = administration.maxCubbet - 1;
  plan.timeOut = std::chrono::seconds(administration.timeOutSeconds);
  const auto began = std::chrono::steady_clock::now();
  plan.deadline = administration.deadline = began + length;
  {
    std::vector<std::jthread> clients;
    clients.emplace_back(
        [&] { SoakAdministrator(SoakClient(site.Port(), "127.0.0.1", tally), administration, tally).Run(); });
    for (int index = 0; index < kVisitors; ++index) {
      clients.emplace_back(
          [&, index] { SoakVisitor(index, SoakClient(site.Port(), VisitorAddress(index), tally), plan, tally).Run(); });
    }
  }
  site.Stop();
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - began;

  const std::string timedOut = "*** TimeOut Logoff";
  const std::string expired = "*** 使用期限切れカベットの解放"_sj;
  const std::string notSetUp = "*** 未設定カベットの解放"_sj;
  std::cout << "The soak ran " << ran.count() << " s with " << kVisitors << " visitors:\n"
            << tally.Figures() << "sweep: sessions timed out " << LogLinesWith(site.path(), timedOut)
            << ", expired cubbets released " << LogLinesWith(site.path(), expired)
            << ", claims without settings released " << LogLinesWith(site.path(), notSetUp) << "\n";

  EXPECT_EQ(tally.Faults(), 0) << ::testing::PrintToString(tally.FirstFaults());
  for (const SoakEvent event :
       {SoakEvent::kLogon, SoakEvent::kClaim, SoakEvent::kConfigure, SoakEvent::kPutText, SoakEvent::kPutFile,
        SoakEvent::kList, SoakEvent::kShow, SoakEvent::kDownload, SoakEvent::kDelete, SoakEvent::kCancel,
        SoakEvent::kLogoff, SoakEvent::kSettingsSaved, SoakEvent::kColoursSaved}) {
    EXPECT_GT(tally.Of(event), 0) << "no " << SoakEventName(event);
  }
  EXPECT_GT(LogLinesWith(site.path(), timedOut), 0);
  EXPECT_EQ(LogLinesWith(site.path(), "*** Internal Error"), 0);
  EXPECT_THAT(StoreDisagreements(site.system()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace cubbet::testing
