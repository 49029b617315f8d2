/*
 * These tests call SweepTick directly on a fixture site, with the calendar clock and the tick
 * count chosen separately. Cubbets age by the test clock, which stands at 2003/11/20 09:05:33
 * until At moves it, while sessions age by the tick value passed to the sweep. A typical test
 * claims or sets up cubbets at chosen moments, sweeps, then compares the slots, the list, the data
 * ini file and the whole log with what a release should leave. Boundary cases sit one second or
 * one tick apart, because a limit must be exceeded, not merely reached.
 */
#include "timer/sweep_tick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_table.h"
#include "support/used_cubbets.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using testing::Entries;

// The default sweep tick lies far above the LastTick of 1 that some tests stamp, giving an idle
// time of 4,999,999.
constexpr std::uint32_t kTick = 5'000'000;

std::string Released(int n) { return "使用解除  : ID# "_sj + std::to_string(n); }
std::string Expired(int n) { return "*** 使用期限切れカベットの解放 ; Cubbet["_sj + std::to_string(n) + "]"; }
std::string NeverSetUp(int n) { return "*** 未設定カベットの解放 ; Cubbet["_sj + std::to_string(n) + "]"; }

class Sweep : public ::testing::Test {
 protected:
  void SweepNow(std::uint32_t tick = kTick) { SweepTick(system.store, system.session, tick); }
  // A slot exists from the claim on, so this also holds for a cubbet that is not yet set up,
  // whereas Listed needs the set-up.
  bool Present(int n) const { return system.store.cubbets.Slot(n) != nullptr; }
  bool Listed(int n) const {
    std::lock_guard guard(system.store.cubbetListLock);
    return system.store.cubbetList.Find(n).has_value();
  }
  IniFile DataIni() const { return ReadIniFile(system.store.config.Get()->DataIniFile); }
  // Overwrites the age and limit of an existing cubbet under its lock, so a case needs no clock
  // moves of its own. The cubbet must be present, as the slot is dereferenced unchecked.
  void Age(int n, const DateTimeParts& lastDay, std::int32_t maxdays) {
    const auto slot = system.store.cubbets.Slot(n);
    std::lock_guard guard(slot->CubbetLock());
    slot->record.Update([&](CubbetRecord& r) {
      r.LastDay = EncodeDateTime(lastDay);
      r.Maxdays = maxdays;
    });
  }

  testing::UsedCubbets site;
  CubbetSystem& system = *site.system;
};

TEST_F(Sweep, ACubbetUnusedForExactlyItsMaxdaysStaysAndAMomentLaterIsReleasedWithItsLogLines) {
  site.SetUp(7);
  const std::string folder = CubbetFolderPath(system.store, 7);
  site.At({2003, 11, 30, 9, 5, 33});
  const std::string before = site.Log();
  SweepNow();
  EXPECT_EQ(site.Log(), before);
  EXPECT_TRUE(Present(7));

  // Set up on 11/20 at 09:05:33, the cubbet is now ten days and one second old, one second past
  // its limit.
  site.At({2003, 11, 30, 9, 5, 34});
  SweepNow();
  // The order matters: the folder goes first, then the release is logged, and the sweep's reason
  // comes last.
  EXPECT_EQ(site.Log(), before + Entries("11/30 09:05:34", {site.FolderDeleted(7), Released(7), Expired(7)}));
  EXPECT_FALSE(Present(7));
  EXPECT_FALSE(Listed(7));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 0);
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 0);
  EXPECT_EQ(DataIni().SectionValues("_List_"), std::vector<IniFile::Entry>{});
  EXPECT_FALSE(DataIni().SectionExists("###_7_###"));
}

TEST_F(Sweep, WhichSetUpCubbetsExpire) {
  struct Case {
    int number;
    std::int32_t maxdays;
    DateTimeParts lastDay;
    bool released;
  };
  // Swept on 2003/11/30 at 9:05:33.
  const std::vector<Case> cases = {
      {1, 10, {2003, 11, 20, 9, 5, 32}, true},
      {2, 10, {2003, 11, 20, 9, 5, 33}, false},
      {3, 0, {2000, 1, 1}, false},   // no limit
      {4, -1, {2000, 1, 1}, false},  // no limit either
      {5, 1, {2003, 11, 29, 9, 5, 32}, true},
      {6, 3, {2003, 11, 28}, false},
  };
  // Set-up comes before Age, which replaces the LastDay and Maxdays it left. Cubbet 1 ends up ten
  // days and one second old and goes; cubbet 6, at two days and nine hours of three, stays.
  for (const Case& c : cases) {
    site.SetUp(c.number);
    Age(c.number, c.lastDay, c.maxdays);
  }
  site.At({2003, 11, 30, 9, 5, 33});
  SweepNow();
  for (const Case& c : cases) {
    EXPECT_EQ(Present(c.number), !c.released) << c.number;
    EXPECT_EQ(Listed(c.number), !c.released) << c.number;
  }
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 4);
  EXPECT_EQ(DataIni().SectionValues("_List_").size(), 4u);
}

TEST_F(Sweep, AClaimNeverSetUpIsReleasedAfterOneDayWhereverItsNumberLies) {
  site.At({2003, 11, 20, 9, 5, 33});
  // At the sweep this claim is two days old, cubbet 3 one day and one second, cubbet 20 half a
  // day.
  site.Claim(70);  // above the highest listed number
  site.At({2003, 11, 21, 9, 5, 32});
  site.Claim(3);
  site.At({2003, 11, 21, 9, 5, 33});
  site.Claim(100);
  site.At({2003, 11, 21, 21, 5, 33});
  site.Claim(20);
  site.At({2003, 11, 22, 9, 5, 33});
  site.SetUp(50);
  const std::string before = site.Log();

  SweepNow();
  // Releases follow the cubbet number, not the claim time: 3 precedes 70 although 70 was claimed
  // earlier.
  EXPECT_EQ(site.Log(), before + Entries("11/22 09:05:33", {site.FolderDeleted(3), Released(3), NeverSetUp(3),
                                                            site.FolderDeleted(70), Released(70), NeverSetUp(70)}));
  EXPECT_FALSE(Present(3));
  EXPECT_FALSE(Present(70));
  EXPECT_TRUE(Present(100));  // exactly one day
  EXPECT_TRUE(Present(20));
  EXPECT_TRUE(Present(50));
  EXPECT_TRUE(Listed(50));
  // The claim on 100 survives but is not listed, so the highest number remains 50.
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 50);
  EXPECT_FALSE(DataIni().SectionExists("###_70_###"));
}

// With nothing listed HighestCubbet is 0, so a sweep that stopped at that number would never reach
// the claim on 9.
TEST_F(Sweep, AClaimNeverSetUpIsReleasedWhenNoCubbetIsListed) {
  site.Claim(9);
  site.At({2003, 11, 22});
  SweepNow();
  EXPECT_FALSE(Present(9));
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 0);
}

TEST_F(Sweep, TheHighestCubbetIsLoweredToTheNextListedOneOnlyWhenItIsReleased) {
  site.SetUp(2);
  site.At({2003, 11, 25, 9, 5, 33});
  site.SetUp(8);
  site.At({2003, 11, 27, 9, 5, 33});
  site.SetUp(3);
  ASSERT_EQ(system.store.config.Get()->HighestCubbet, 8);

  // Cubbet 2 is one second past ten days, while 8 is only five days old and keeps its place as the
  // highest.
  site.At({2003, 11, 30, 9, 5, 34});
  SweepNow();
  EXPECT_FALSE(Present(2));
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 8);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 2);

  // Cubbet 5 is claimed but not set up: it does not count.
  site.At({2003, 12, 5, 9, 0, 0});
  site.Claim(5);
  // Now 8 is one second past ten days and 3 is eight days old, so the highest falls to 3, passing
  // over the unlisted 5.
  site.At({2003, 12, 5, 9, 5, 34});
  SweepNow();
  EXPECT_FALSE(Present(8));
  EXPECT_TRUE(Present(5));
  EXPECT_TRUE(Present(3));
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 3);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 1);
  EXPECT_EQ(DataIni().SectionValues("_List_"), (std::vector<IniFile::Entry>{{"3", "Box3"}}));
}

TEST_F(Sweep, AClosedServiceIsNotSwept) {
  site.SetUp(7);
  site.Claim(9);
  const SessionRef idle =
      SessionAt(system.session, OpenSession(system.session, site.Post("/Logon", ""), testing::kTestHostName));
  // Stamped 1 rather than 0, since a LastTick of 0 counts as never stamped and would keep the
  // session for another reason.
  idle.entry->LastTick = 1;
  system.store.config.Update([](TConfig& c) { c.Status = false; });
  site.At({2005, 1, 1});
  const std::string before = site.Log();
  SweepNow();
  EXPECT_EQ(site.Log(), before);
  EXPECT_TRUE(Present(7));
  EXPECT_TRUE(Present(9));
  EXPECT_EQ(SessionAt(system.session, idle.slot).entry, idle.entry);
}

TEST_F(Sweep, ACubbetWhoseLockARequestHoldsIsLeftForTheNextSweep) {
  site.SetUp(7);
  site.At({2003, 12, 1});
  std::promise<void> holding;
  std::promise<void> letGo;
  // The lock is held on a second thread while the sweep runs on this one. A sweep that waited for
  // it would hang the test, because letGo is set only after SweepNow returns.
  std::thread request([&] {
    const auto slot = system.store.cubbets.Slot(7);
    std::lock_guard guard(slot->CubbetLock());
    holding.set_value();
    letGo.get_future().wait();
  });
  // Without this wait the sweep could run before the lock is taken and release the cubbet.
  holding.get_future().wait();
  SweepNow();
  EXPECT_TRUE(Present(7));
  EXPECT_TRUE(Listed(7));
  EXPECT_TRUE(fs::exists(CubbetFolderPath(system.store, 7)));
  letGo.set_value();
  // Joining guarantees that the guard is gone before the second sweep, which must then succeed.
  request.join();

  SweepNow();
  EXPECT_FALSE(Present(7));
  EXPECT_FALSE(Listed(7));
}

// One session's state and the tick count of the sweep that meets it; ends tells whether it is
// logged off.
struct IdleCase {
  const char* name;
  std::uint32_t timeOut;
  std::uint32_t lastTick;
  bool busy;
  std::uint32_t tick;
  bool ends;
};

class IdleSession : public Sweep, public ::testing::WithParamInterface<IdleCase> {};

// The session in slot 2 is the case's; the one in slot 1 was just used.
TEST_P(IdleSession, EndsOnlyWhenIdleForLongerThanTimeOut) {
  const IdleCase& c = GetParam();
  system.store.config.Update([&](TConfig& config) { config.TimeOut = c.timeOut; });
  const SessionRef fresh =
      SessionAt(system.session, OpenSession(system.session, site.Post("/Logon", ""), testing::kTestHostName));
  const SessionRef idle =
      SessionAt(system.session, OpenSession(system.session, site.Post("/Logon", ""), testing::kTestHostName));
  ASSERT_EQ(idle.slot, 2);
  // Idle for zero ticks in every case, so its survival shows that only the stale session is ended.
  fresh.entry->LastTick = c.tick;
  idle.entry->LastTick = c.lastTick;
  idle.entry->Busy = c.busy;
  const std::string before = site.Log();

  SweepNow(c.tick);
  EXPECT_EQ(SessionAt(system.session, 1).entry, fresh.entry);
  if (c.ends) {
    EXPECT_EQ(SessionAt(system.session, 2).entry, nullptr);
    // The stamp is the unmoved test clock's, independent of the tick count.
    EXPECT_EQ(site.Log(), before + Entries("11/20 09:05:33", {"*** TimeOut Logoff ; Session[2]"}));
    EXPECT_EQ(system.store.config.Get()->SessionCount, 1);
  } else {
    EXPECT_EQ(SessionAt(system.session, 2).entry, idle.entry);
    EXPECT_EQ(site.Log(), before);
    EXPECT_EQ(system.store.config.Get()->SessionCount, 2);
  }
}

// Idle time is a 32-bit difference: 6001 - 5000 = 1001 exceeds 1000, and across the wrap 0x400 -
// 0xFFFFFF00 gives 0x500, or 1280. In the last case 6000 - 6001 would wrap to 4,294,967,295, yet
// the session must stay. A TimeOut of 0 means no limit.
INSTANTIATE_TEST_SUITE_P(
    Sweep, IdleSession,
    ::testing::Values(IdleCase{"LongerThanTimeOut", 1000, 5000, false, 6001, true},
                      IdleCase{"ExactlyTimeOut", 1000, 5000, false, 6000, false},
                      IdleCase{"Busy", 1000, 5000, true, 900'000, false},
                      IdleCase{"NeverStamped", 1000, 0, false, 900'000, false},
                      IdleCase{"TimeOutZero", 0, 5000, false, 4'000'000'000u, false},
                      IdleCase{"AcrossTheWrapOfTheTickCount", 1000, 0xFFFFFF00u, false, 0x400, true},
                      // Stamped by a request after the sweep read the tick count.
                      IdleCase{"StampedAfterTheSweepReadTheCount", 1000, 6001, false, 6000, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Sweep, TheAdministratorsSessionNeverTimesOut) {
  SignInAdministrator(system.session, site.Post("/Config", ""), testing::kTestHostName);
  const SessionRef administrator = SessionAt(system.session, 0);
  // Far beyond the TimeOut of 1000 at kTick, so a visitor's session with this stamp would end; the
  // one in slot 0 must not.
  administrator.entry->LastTick = 1;
  system.store.config.Update([](TConfig& config) { config.TimeOut = 1000; });
  const std::string before = site.Log();
  SweepNow();
  EXPECT_EQ(SessionAt(system.session, 0).entry, administrator.entry);
  EXPECT_EQ(site.Log(), before);
}

}  // namespace
}  // namespace cubbet
