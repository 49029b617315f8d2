/*
 * Releases a cubbet for a reason read earlier, after its state has changed in between. Each test
 * brings a cubbet to an overdue state, confirms the reason, changes something, and then calls
 * ReleaseOverdueCubbet with the old reason. The release must go through only if that reason still
 * holds; the tests judge this by the slot, the list, the settings file and the log.
 */
#include "store/overdue_cubbet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_table.h"
#include "support/used_cubbets.h"

namespace cubbet {
namespace {

using namespace literals;

// What the sweep saw of cubbet 7 when it looked, before anything below changed it.
class OverdueCubbet : public ::testing::Test {
 protected:
  // Slot(7) is dereferenced unchecked, so this may be called only while cubbet 7 is in the table;
  // after a release the slot is null.
  Overdue Look() const { return OverdueOf(*system.store.cubbets.Slot(7)->record.Get(), system.Now()); }
  bool Release(Overdue reason) { return ReleaseOverdueCubbet(system.store, 7, reason, system.Now()); }
  bool Listed(int n) const {
    std::lock_guard guard(system.store.cubbetListLock);
    return system.store.cubbetList.Find(n).has_value();
  }

  testing::UsedCubbets site;
  // Declared after site because it binds to the system that site owns.
  CubbetSystem& system = *site.system;
};

TEST_F(OverdueCubbet, AClaimSetUpAfterTheLookStaysListedAndInUse) {
  site.Claim(7);
  site.At({2003, 11, 22});
  ASSERT_EQ(Look(), Overdue::NeverSetUp);
  site.Configure(7);
  EXPECT_FALSE(Release(Overdue::NeverSetUp));
  EXPECT_NE(system.store.cubbets.Slot(7), nullptr);
  EXPECT_TRUE(Listed(7));
  EXPECT_TRUE(ReadIniFile(system.store.config.Get()->DataIniFile).SectionExists("###_7_###"));
}

TEST_F(OverdueCubbet, AnExpiredCubbetWhoseOwnerTookItsNameAfterTheLookIsReleasedOnlyAsNeverSetUp) {
  site.SetUp(7);
  site.At({2003, 12, 1});
  ASSERT_EQ(Look(), Overdue::Expired);
  // The cubbet leaves the list here, and with it the expired state: on the same date it now counts
  // as never set up.
  site.Configure(7, false);
  ASSERT_FALSE(Listed(7));
  EXPECT_FALSE(Release(Overdue::Expired));
  EXPECT_NE(system.store.cubbets.Slot(7), nullptr);
  EXPECT_TRUE(Release(Overdue::NeverSetUp));
  EXPECT_EQ(system.store.cubbets.Slot(7), nullptr);
}

TEST_F(OverdueCubbet, ACubbetReleasedAfterTheLookIsNotReleasedTwice) {
  site.SetUp(7);
  site.At({2003, 12, 1});
  ASSERT_EQ(Look(), Overdue::Expired);
  ReleaseCubbet(system.store, 7);
  const std::string log = site.Log();
  EXPECT_FALSE(Release(Overdue::Expired));
  EXPECT_EQ(site.Log(), log);
}

TEST_F(OverdueCubbet, NoNumberOutsideTheCubbetsIsReleased) {
  site.At({2003, 12, 1});
  const auto zero = system.store.cubbets.Slot(0);
  // Number 0 has a slot that looks overdue, so only its number can keep it from being released.
  ASSERT_EQ(OverdueOf(*zero->record.Get(), system.Now()), Overdue::NeverSetUp);
  EXPECT_FALSE(ReleaseOverdueCubbet(system.store, 0, Overdue::NeverSetUp, system.Now()));
  EXPECT_EQ(system.store.cubbets.Slot(0), zero);
  EXPECT_FALSE(zero->Released());
}

TEST_F(OverdueCubbet, AListThatCannotBeSavedStillLetsTheCubbetGo) {
  site.SetUp(7);
  site.At({2003, 12, 1});
  // The settings path now names a directory, so writing the list there fails. The exception must
  // come after the cubbet has left the table and the list.
  system.store.config.Update([&](TConfig& c) { c.DataIniFile = c.DataDirectory; });
  EXPECT_THROW(Release(Overdue::Expired), std::runtime_error);
  EXPECT_EQ(system.store.cubbets.Slot(7), nullptr);
  EXPECT_FALSE(Listed(7));
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 0);
  // Its number can be claimed again.
  EXPECT_TRUE(OpenCubbetFolder(system.store, 7));
}

}  // namespace
}  // namespace cubbet
