// The system's own timer: started by the start-up, moved by the test's clock, sweeping the system.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/cp932.h"
#include "platform/http/request.h"
#include "platform/tick_count.h"
#include "session/session_table.h"
#include "startup/open_store.h"
#include "store/cubbet_folder.h"
#include "store/settings_file.h"
#include "support/used_cubbets.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using std::chrono::milliseconds;
using testing::Entries;

const std::string kIdleLogoff = "*** TimeOut Logoff ; Session[1]";

// A visitor session whose last use is the timer clock's present moment.
SessionRef UsedNow(testing::TestSystem& t) {
  Request request;
  request.RemoteAddr = testing::kClientAddress;
  const SessionRef session =
      SessionAt(t.system->session, OpenSession(t.system->session, request, testing::kTestHostName));
  session.entry->LastTick = TickCountAt(t.timerClock->Now());
  return session;
}

TEST(SystemTimer, TheFirstSweepComesOneTimerIntervalAfterTheStartUp) {
  testing::OpenSite site;
  site.system->store.config.Update([](TConfig& c) { c.TimeOut = 1000; });
  const SessionRef idle = UsedNow(site);
  site.timerClock->AwaitSleepers();
  site.timerClock->Advance(milliseconds(59'999));
  site.timerClock->AwaitSleepers();
  EXPECT_EQ(SessionAt(site.system->session, 1).entry, idle.entry);

  site.timerClock->Advance(milliseconds(1));
  site.timerClock->AwaitSleepers();
  EXPECT_EQ(SessionAt(site.system->session, 1).entry, nullptr);
  EXPECT_TRUE(site.Log().ends_with(Entries("11/20 09:05:33", {kIdleLogoff})));
}

// The pause of the old message loop is kept and shown, but no value of it blocks or spins the
// timer, which waits for its tick or its stop and nothing else.
class SleepIntervalSetting : public ::testing::TestWithParam<int> {};

TEST_P(SleepIntervalSetting, NeitherBlocksNorStopsTheTimer) {
  testing::TestSystem t;
  t.SetCgiDirectory();
  testing::WriteFile(t.site.path() / "_Cubbet.ini",
                     "[_Cubbet_]\r\nStatus=1\r\nTimeOut=1000\r\nSleepInterval=" + std::to_string(GetParam()) + "\r\n");
  ASSERT_TRUE(OpenStore(*t.system));
  EXPECT_NE(t.Log().find("Timer Interval = 60000 ;   Sleep Interval = " + std::to_string(GetParam()) + "\r\n"),
            std::string::npos);
  const SessionRef idle = UsedNow(t);
  t.timerClock->AwaitSleepers();
  t.timerClock->Advance(milliseconds(60'000));
  t.timerClock->AwaitSleepers();
  EXPECT_EQ(SessionAt(t.system->session, idle.slot).entry, nullptr);
  t.system->timer.Stop();
  EXPECT_EQ(t.system->timer.TimerId(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SystemTimer, SleepIntervalSetting, ::testing::Values(-5, 0, 1));

TEST(SystemTimer, AnErrorOfASweepIsLoggedAndTheNextSweepRuns) {
  testing::UsedCubbets site;
  site.Claim(9);
  site.At({2003, 11, 22, 9, 5, 33});
  // The section of cubbet 9 cannot be erased.
  const std::string unwritable = site.system->store.config.Get()->DataDirectory;
  site.system->store.config.Update([&](TConfig& c) { c.DataIniFile = unwritable; });
  const std::string before = site.Log();
  site.timerClock->AwaitSleepers();
  site.timerClock->Advance(milliseconds(60'000));
  site.timerClock->AwaitSleepers();
  EXPECT_EQ(site.Log(),
            before + Entries("11/22 09:05:33", {site.FolderDeleted(9), "使用解除  : ID# 9"_sj,
                                                "*** Internal Error : " + IniUpdateFailedMessage(unwritable)}));

  site.system->store.config.Update([](TConfig& c) { c.TimeOut = 1000; });
  UsedNow(site);
  site.timerClock->Advance(milliseconds(60'000));
  site.timerClock->AwaitSleepers();
  EXPECT_TRUE(site.Log().ends_with(Entries("11/22 09:05:33", {kIdleLogoff})));
}

}  // namespace
}  // namespace cubbet
