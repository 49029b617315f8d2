/*
 * Posts to /Cancel and checks that a cubbet is given up completely or not at all. A release
 * touches several places that have to agree: the slot in memory, the cubbet list, the sections of
 * the settings file, the folder on disk, the counters of the configuration and the sessions bound
 * to the cubbet. The fixture reads each of them, under its lock where it has one, and
 * ExpectReleased compares them. The last two tests add threads: a settings post that races the
 * cancel, and a request that holds the cubbet while the cancel arrives.
 */
#include "pages/cancel_cubbet_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chrome/page_chrome.h"
#include "pages/cubbet_settings_page.h"
#include "pages/plaza_page.h"
#include "pages/put_text_page.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "support/list_in_step.h"
#include "support/used_cubbets.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using Entries = std::vector<IniFile::Entry>;
// A session's AccessKind and CurrentCubbet.
using Bound = std::pair<std::int32_t, std::int32_t>;

// Cubbets 3 and 7 in use, as their owners set them up.
class CancelCubbet : public ::testing::Test {
 protected:
  // 7 is the highest number in use, so giving it up has to lower HighestCubbet, while giving up 3
  // must not.
  CancelCubbet() {
    site.SetUp(3);
    site.SetUp(7);
  }

  Response Cancel(const std::string& session, const std::string& number) {
    return site.Run(CancelHandler, site.Post("/Cancel", "Session=" + session + "&CubbetNo=" + number));
  }

  // The answer to a cancel of cubbet n: the note above the banner and the plaza as it is now.
  std::string PlazaAfter(int n, const std::string& session) {
    // Renders banner and plaza from the state at the time of this call, so call it after the
    // cancel. Equality with the answer then shows that the page was built after the release and
    // not before it.
    return "<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>\r\n</HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
           "<H3>カベット # "_sj + std::to_string(n) + " の使用をやめました</H3>\r\n"_sj + PageBanner(system.store) +
           PlazaPage(system, FindSession(system.session, session), session) + "</BODY></HTML>\r\n";
  }

  static Bound BindingOf(const SessionRef& session) {
    // Both values come from a single load, so they belong to the same moment even if another
    // thread changes the binding.
    const SessionBinding binding = session.entry->Binding.load();
    return {binding.AccessKind, binding.CurrentCubbet};
  }
  // The session has to exist, because the entry is used without a check.
  Bound Binding(const std::string& session) { return BindingOf(FindSession(system.session, session)); }
  // Returns a copy, so the result can be compared after the lock is gone.
  Entries List() {
    std::lock_guard guard(system.store.cubbetListLock);
    return system.store.cubbetList.Entries();
  }
  // Reads the file under the lock for the settings file, which keeps it from being read in the
  // middle of a change by another thread.
  IniFile DataIni() {
    std::lock_guard guard(system.store.dataIniLock);
    return ReadIniFile(system.store.config.Get()->DataIniFile);
  }
  std::string Folder(int n) { return CubbetFolderPath(system.store, n); }

  // Gone in memory, in the list, in _Cubbet.ini and on disk, with list and sections in step.
  void ExpectReleased(int n) {
    EXPECT_EQ(system.store.cubbets.Slot(n), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Folder(n)));
    const IniFile ini = DataIni();
    EXPECT_FALSE(ini.SectionExists(CubbetSectionName(n)));
    // The list in the file has to equal the list in memory. The next check then looks for
    // disagreement between the file's own list and its sections.
    EXPECT_EQ(ini.SectionValues("_List_"), List());
    EXPECT_EQ(testing::ListDisagreements(ini), std::vector<std::string>{});
    EXPECT_EQ(system.store.config.Get()->NumOfCubbets, static_cast<int>(List().size()));
  }

  // Has to stand before the reference below, which is bound to the system that site owns. Members
  // are initialised in the order of their declaration.
  testing::UsedCubbets site;
  CubbetSystem& system = *site.system;
};

TEST_F(CancelCubbet, TheOwnerGivesTheHighestCubbetUpAndSeesTheFreedDoorOnThePlaza) {
  ASSERT_EQ(system.store.config.Get()->HighestCubbet, 7);
  const std::string owner = site.SessionFor(kOwner, 7);
  const Response response = Cancel(owner, "7");

  ExpectReleased(7);
  EXPECT_EQ(List(), (Entries{{"3", "Box3"}}));
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 1);
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 3);
  EXPECT_TRUE(site.Log().ends_with(" : 使用解除  : ID# 7\r\n"_sj));

  EXPECT_EQ(response.Content, PlazaAfter(7, owner));
  // The fields of the form behind a free door: cubbet 7 is offered again, and to the same session.
  EXPECT_NE(response.Content.find("<INPUT TYPE=\"hidden\" NAME=\"Mode\" VALUE=\"1\">\r\n"
                                  "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
                                  owner +
                                  "\">\r\n"
                                  "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"7\">\r\n"),
            std::string::npos);
  EXPECT_EQ(response.Content.find("現在アクセス中"_sj), std::string::npos);

  // The session stays open, keeps its kind and is bound to no cubbet, so the old number is closed to it.
  EXPECT_EQ(Binding(owner), (Bound{kOwner, -1}));
  // Refused requests leave LastTick at 0, as a later test shows, so another value means that the
  // cancel was counted as use of the session.
  EXPECT_NE(FindSession(system.session, owner).entry->LastTick, 0u);
  // The old number is refused although the session itself is still open.
  EXPECT_EQ(site.Run(PutTextHandler, site.Post("/PutText", "Session=" + owner + "&CubbetNo=7&Message=late")).Content,
            site.CannotAccess());
}

TEST_F(CancelCubbet, TheAdministratorGivesUpAnyCubbetInUseEvenWithTheServiceClosedButNoFreeOne) {
  // This session is bound to cubbet 3 and gives up 7, which an owner could not do.
  const std::string administrator = site.SessionFor(kAdministrator, 3);
  const std::string owner = site.SessionFor(kOwner, 7);
  system.store.config.Update([](TConfig& c) { c.Status = false; });
  const std::string ini = testing::ReadFile(system.store.config.Get()->DataIniFile);
  // Cubbet 9 is not in use, so even the administrator is refused, and the settings file keeps its
  // bytes.
  EXPECT_EQ(Cancel(administrator, "9").Content, site.CannotAccess());
  EXPECT_EQ(testing::ReadFile(system.store.config.Get()->DataIniFile), ini);

  const Response response = Cancel(administrator, "7");
  ExpectReleased(7);
  EXPECT_EQ(response.Content, PlazaAfter(7, administrator));
  // The administrator ends up bound to no cubbet too, although the binding was to 3 and not to the
  // cubbet given up.
  EXPECT_EQ(Binding(administrator), (Bound{kAdministrator, -1}));
  // The owner's session of the cubbet given up is bound to nothing either; cubbet 3 stays.
  EXPECT_EQ(Binding(owner), (Bound{kOwner, -1}));
  EXPECT_NE(system.store.cubbets.Slot(3), nullptr);
}

// Cubbet 9 is claimed but not set up, so it has no entry in the list. The release must still clear
// its slot, section and folder, without taking anything off the count of 2.
TEST_F(CancelCubbet, ACubbetNotSetUpIsReleasedAndTheListStaysAsItWas) {
  site.Claim(9);
  const Entries list = List();
  const std::string owner = site.SessionFor(kOwner, 9);
  const Response response = Cancel(owner, "9");
  EXPECT_EQ(response.Content, PlazaAfter(9, owner));
  ExpectReleased(9);
  EXPECT_EQ(List(), list);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 2);
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 7);
}

// Giving up 3 leaves 7 as the highest and a count of 1. Giving up 7 then empties the list, and
// both values become 0.
TEST_F(CancelCubbet, TheHighestCubbetFallsOnlyWhenTheHighestGoesAndToZeroWithTheLast) {
  const std::string administrator = site.SessionFor(kAdministrator, 0);
  Cancel(administrator, "3");
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 7);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 1);
  Cancel(site.SessionFor(kOwner, 7), "7");
  ExpectReleased(7);
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 0);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 0);
  EXPECT_EQ(DataIni().SectionValues("_List_"), Entries{});
}

TEST_F(CancelCubbet, ASessionWithoutTheRightIsRefusedAndChangesNothing) {
  site.Claim(5);
  site.Claim(6);
  struct Case {
    const char* what;
    std::string session, number;
  };
  // Each row is meant to fail for one reason. The sessions for 0 and 101 have the right kind, so
  // the number alone decides, and "7x" comes from the owner of 7, so it must not be read as 7.
  const Case cases[] = {
      {"the owner of cubbet 5 for cubbet 6", site.SessionFor(kOwner, 5), "6"},
      {"the owner of another cubbet", site.SessionFor(kOwner, 3), "7"},
      {"a shared session", site.SessionFor(kShared, 7), "7"},
      {"a visitor", site.SessionFor(kVisitor, 7), "7"},
      {"a session not yet bound", site.SessionFor(kNotYetBound, 7), "7"},
      {"a session that gave up its cubbet", site.SessionFor(kOwner, -1), "7"},
      {"number 0", site.SessionFor(kAdministrator, 0), "0"},
      {"number 101", site.SessionFor(kAdministrator, 101), "101"},
      {"a number that is no number", site.SessionFor(kOwner, 7), "7x"},
      {"no session", "", "7"},
      {"an unknown session", "12345", "7"},
  };
  // The slots are kept as pointers, so the comparison after the loop also notices a slot that was
  // released and then replaced by a new one.
  const std::vector<std::shared_ptr<CubbetSlot>> slots = {system.store.cubbets.Slot(5), system.store.cubbets.Slot(6),
                                                          system.store.cubbets.Slot(7)};
  const Entries list = List();
  const std::string ini = testing::ReadFile(system.store.config.Get()->DataIniFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionRef session = FindSession(system.session, c.session);
    const Bound before = session ? BindingOf(session) : Bound{};
    const std::string log = site.Log();
    EXPECT_EQ(Cancel(c.session, c.number).Content, site.CannotAccess());
    // Cutting off what was logged before leaves the lines of this case: one refusal and nothing
    // else.
    EXPECT_EQ(site.Log().substr(log.size()), "11/20 09:05:33 : === Cannot Access ===\r\n");
    // The last two rows have no session, so there is no binding or tick to compare.
    if (!session) continue;
    EXPECT_EQ(BindingOf(session), before);
    EXPECT_EQ(session.entry->LastTick, 0u);
  }
  EXPECT_EQ((std::vector{system.store.cubbets.Slot(5), system.store.cubbets.Slot(6), system.store.cubbets.Slot(7)}),
            slots);
  EXPECT_EQ(List(), list);
  EXPECT_EQ(testing::ReadFile(system.store.config.Get()->DataIniFile), ini);
  for (int n : {5, 6, 7}) EXPECT_TRUE(std::filesystem::exists(Folder(n))) << n;
}

TEST_F(CancelCubbet, ACancelRacingASettingsPostNeverLeavesTheCubbetHalfListed) {
  constexpr int kRounds = 30;
  // The fixture has already set up cubbet 7. It is given up first, so that each round can claim it
  // afresh.
  ASSERT_TRUE(ReleaseCubbet(system.store, 7));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Every other round the post lists the cubbet the cancel gives up, the others take it out.
    const bool postSetsUp = round % 2 == 0;
    site.Claim(7);
    // In odd rounds the cubbet is already in the list and the post carries no name. In even rounds
    // it is only claimed, and the post brings the name that lists it.
    if (!postSetsUp) site.Configure(7);
    const std::string owner = site.SessionFor(kOwner, 7);
    // Holds both threads until the second one arrives, so that the two requests overlap as far as
    // possible.
    std::latch start(2);
    std::string cancelPage, settingsPage;
    std::thread settings([&] {
      start.arrive_and_wait();
      settingsPage = site.Run(CubbetCfgHandler, site.Post("/CubbetCfg", "Session=" + owner + "&CubbetNo=7&" +
                                                                            (postSetsUp ? "CubbetName=Box7" : "") +
                                                                            "&EMail=box%40example.com"))
                         .Content;
    });
    std::thread cancel([&] {
      start.arrive_and_wait();
      cancelPage = Cancel(owner, "7").Content;
    });
    settings.join();
    cancel.join();

    // The cancel has to succeed whichever request comes first. The settings post either gets its
    // page, if it was first, or is refused because the cubbet is gone.
    EXPECT_TRUE(cancelPage.starts_with("<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>"));
    EXPECT_TRUE(settingsPage.starts_with("<HTML><HEAD><TITLE>Cubbet Configuration</TITLE>") ||
                settingsPage == site.CannotAccess());
    ExpectReleased(7);
    EXPECT_EQ(List(), (Entries{{"3", "Box3"}}));
    // Each round opens a new owner session, so the old one is closed here and they do not pile up.
    CloseSession(system.session, FindSession(system.session, owner));
  }
}

// This thread plays a request that is at work on cubbet 7. While it holds the cubbet's lock, the
// cancel may start but must not take anything away.
TEST_F(CancelCubbet, ACancelWaitsForTheRequestThatHoldsTheCubbetAndFreesNothingUnderIt) {
  const std::string owner = site.SessionFor(kOwner, 7);
  // The shared pointer keeps the slot alive after the table has dropped it, so it can still be
  // examined at the end.
  const std::shared_ptr<CubbetSlot> held = system.store.cubbets.Slot(7);
  std::string page;
  std::atomic<bool> answered{false};
  // Declared outside the block because the join has to come after the lock is released. Joining
  // inside would wait forever for a cancel that waits for this thread.
  std::thread cancel;
  {
    std::unique_lock holding(held->CubbetLock());
    cancel = std::thread([&] {
      page = Cancel(owner, "7").Content;
      answered = true;
    });
    // Once the cancel holds the list's lock, it can only be waiting for the cubbet's; one that
    // answers without waiting fails below.
    while (!answered) {
      std::unique_lock list(system.store.cubbetListLock, std::try_to_lock);
      if (!list.owns_lock()) break;
      // Given back at once, since the cancel needs this lock to get as far as the cubbet's.
      list.unlock();
      std::this_thread::yield();
    }
    EXPECT_EQ(system.store.cubbets.Slot(7), held);
    EXPECT_FALSE(held->Released());
    EXPECT_EQ(OpenContentIndex(system.store, 7).Count(), 0);
    EXPECT_EQ(held->record.Get()->Name, "Box7");
    // DataIni takes the lock of the settings file, so this line would hang if the cancel held that
    // lock while it waits for the cubbet.
    EXPECT_TRUE(DataIni().SectionExists("###_7_###"));
    EXPECT_EQ(Binding(owner), (Bound{kOwner, 7}));
  }
  cancel.join();
  EXPECT_EQ(page, PlazaAfter(7, owner));
  ExpectReleased(7);
  std::lock_guard guard(held->CubbetLock());
  // A request that fetched the slot before the release can tell from this flag, under the cubbet's
  // lock, that the cubbet is gone. The record stays readable for as long as the slot is held.
  EXPECT_TRUE(held->Released());
  EXPECT_EQ(held->record.Get()->Name, "Box7");
}

}  // namespace
}  // namespace cubbet
