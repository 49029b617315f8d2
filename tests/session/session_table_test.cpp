/*
 * Exercises the session table and the functions that open, find, check and close its sessions.
 * Slot 0 belongs to the administrator and keeps an entry even when nobody is signed in; visitors
 * take slots 1 to kSessionSlots, and SessionCount in the configuration counts the visitors alone.
 * A SessionRef pairs a slot number with a shared entry, so its holder can go on using the entry
 * after the slot was closed or refilled. Most tests go through a TestSystem; a few drive a bare
 * SessionTable to choose its draws, its ticks or its listener.
 */
#include "session/session_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/request.h"
#include "platform/tick_count.h"
#include "support/test_system.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using testing::TestSystem;

// Sets the client address alone; the host name goes to OpenSession as an argument of its own.
Request From(const std::string& address) {
  Request request;
  request.RemoteAddr = address;
  return request;
}

// Reads the count kept in the configuration rather than counting slots, so a test can hold the two
// against each other.
std::int32_t SessionCount(CubbetSystem& system) { return system.store.config.Get()->SessionCount; }

// Look-ups take the id as text. The ref must not be empty, because its entry is read without a
// check.
std::string IdText(const SessionRef& ref) { return std::to_string(ref.entry->SessionId); }

// The ids of slots 0 to 50, 0 for an empty slot.
std::vector<std::int32_t> TableIds(CubbetSystem& system) {
  std::vector<std::int32_t> ids;
  for (int slot = 0; slot <= kSessionSlots; ++slot) {
    const SessionRef ref = SessionAt(system.session, slot);
    // A 0 for slot 0 can also come from the zeroed administrator entry, which is there but has the
    // id 0.
    ids.push_back(ref ? ref.entry->SessionId : 0);
  }
  return ids;
}

// A request of client n, each client with an address of its own, so that the limit per client
// does not come into play.
Request FromClient(int n) { return From("10.1.0." + std::to_string(n + 1)); }

// These sessions share one address, so the count must stay within the limit per client. A failed
// ASSERT leaves this helper but not the test that called it.
void OpenSessions(CubbetSystem& system, int count) {
  for (int i = 0; i < count; ++i) ASSERT_NE(-1, OpenSession(system.session, From("10.0.0.5"), "pc1.example.jp"));
}

void OpenSessionsOfClients(CubbetSystem& system, int count) {
  for (int n = 0; n < count; ++n) ASSERT_NE(-1, OpenSession(system.session, FromClient(n), "pc1.example.jp"));
}

TEST(SessionTable, AtLoadOnlyTheZeroedAdministratorSlotIsThere) {
  TestSystem t;
  const SessionRef administrator = SessionAt(t.system->session, 0);
  ASSERT_TRUE(administrator);
  EXPECT_EQ(0, administrator.entry->SessionId);
  EXPECT_EQ(0, administrator.entry->Binding.load().AccessKind);
  EXPECT_EQ("", administrator.entry->ClientAddr);
  EXPECT_EQ(0u, administrator.entry->LastTick);
  for (int slot = 1; slot <= kSessionSlots; ++slot) EXPECT_FALSE(SessionAt(t.system->session, slot));
  // The zeroed entry has the id 0, so a plain comparison of ids would hand the administrator slot
  // to a request that sends "0".
  EXPECT_FALSE(FindSession(t.system->session, "0"));
}

TEST(SessionTable, OpenSessionFillsSlotsInOrderWithUnboundEntries) {
  TestSystem t;
  EXPECT_EQ(1, OpenSession(t.system->session, From("10.0.0.5"), "pc1.sales.example.jp"));
  EXPECT_EQ(2, OpenSession(t.system->session, From("10.0.0.6"), "pc2.sales.example.jp"));
  EXPECT_EQ(2, SessionCount(*t.system));

  const SessionRef first = SessionAt(t.system->session, 1);
  ASSERT_TRUE(first);
  EXPECT_GE(first.entry->SessionId, 1);
  EXPECT_LE(first.entry->SessionId, kHighestSessionId);
  EXPECT_EQ(kNotYetBound, first.entry->Binding.load().AccessKind);
  EXPECT_FALSE(first.entry->ViaBbs);
  EXPECT_EQ("10.0.0.5", first.entry->ClientAddr);
  EXPECT_EQ("pc1.sales.example.jp", first.entry->ClientHost);
  EXPECT_EQ(0, first.entry->Binding.load().CurrentCubbet);
  // A tick of 0 marks a session that has not completed a request yet.
  EXPECT_EQ(0u, first.entry->LastTick);
  EXPECT_FALSE(first.entry->Busy);

  const SessionRef found = FindSession(t.system->session, IdText(first));
  EXPECT_EQ(1, found.slot);
  // Compares the pointers: both refs share one entry, so what one holder writes the other sees.
  EXPECT_EQ(first.entry, found.entry);
}

TEST(SessionTable, TheFiftyFirstSessionIsRefusedAndChangesNothing) {
  TestSystem t;
  OpenSessionsOfClients(*t.system, kSessionSlots);
  const std::vector<std::int32_t> full = TableIds(*t.system);
  // Starts at 1 because nobody has signed in and slot 0 therefore reads 0.
  for (std::size_t slot = 1; slot < full.size(); ++slot) EXPECT_NE(0, full[slot]) << slot;
  EXPECT_EQ(kSessionSlots, SessionCount(*t.system));

  // This client holds no session that could be ended in favour of the new one, so the full table
  // refuses it.
  EXPECT_EQ(-1, OpenSession(t.system->session, From("10.0.0.7"), "other.example.jp"));
  EXPECT_EQ(full, TableIds(*t.system));
  EXPECT_EQ(kSessionSlots, SessionCount(*t.system));
}

TEST(SessionTable, TheLowestEmptySlotIsReused) {
  TestSystem t;
  OpenSessions(*t.system, 5);
  CloseSession(t.system->session, 3);
  EXPECT_FALSE(SessionAt(t.system->session, 3));
  EXPECT_EQ(4, SessionCount(*t.system));

  // Slots 4 and 5 are still taken, so this is the gap being filled, not the next number after the
  // last one.
  EXPECT_EQ(3, OpenSession(t.system->session, From("10.0.0.9"), "pc9.example.jp"));
  EXPECT_EQ(5, SessionCount(*t.system));
  EXPECT_EQ("10.0.0.9", SessionAt(t.system->session, 3).entry->ClientAddr);
  EXPECT_EQ(6, OpenSession(t.system->session, From("10.0.0.9"), "pc9.example.jp"));
}

TEST(SessionTable, MaxSessionLowersTheBoundAndValuesOutsideItsRangeMeanFifty) {
  const struct {
    std::int32_t maxSession;
    int bound;
  } cases[] = {{1, 1}, {3, 3}, {49, 49}, {50, 50}, {0, 50}, {-7, 50}, {51, 50}, {1000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxSession);
    TestSystem t;
    // The system is already running when the value changes, so OpenSession has to go by the
    // configuration as it is now.
    t.system->store.config.Update([&](TConfig& config) { config.MaxSession = c.maxSession; });
    // Counts up to the first refusal. With a MaxSession of 3 the calls return 1, 2, 3 and then -1,
    // which leaves 3.
    int opened = 0;
    while (OpenSession(t.system->session, FromClient(opened), "pc1.example.jp") != -1) ++opened;
    EXPECT_EQ(c.bound, opened);
    EXPECT_EQ(c.bound, SessionCount(*t.system));

    // Closing one below the bound lets the next session into the freed slot.
    CloseSession(t.system->session, 1);
    EXPECT_EQ(1, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
  }
}

// The limit is part of the deployment handed to TestSystem when it is built, unlike MaxSession,
// which the tests change afterwards.
Deployment SessionsPerClient(int limit) {
  Deployment deployment;
  deployment.sessionsPerAddress = limit;
  return deployment;
}

TEST(SessionsPerClient, OneMoreSessionEndsTheClientsLongestIdleOneAndTakesItsSlot) {
  TestSystem t(SessionsPerClient(3));
  t.SetCgiDirectory();
  ASSERT_EQ(1, OpenSession(t.system->session, From("10.0.0.9"), "other.example.jp"));
  OpenSessions(*t.system, 3);  // slots 2 to 4
  // The ticks below are set back from the present one. If the tick count is still under 9000 the
  // unsigned subtraction wraps, and the elapsed time comes out right all the same.
  const std::uint32_t now = GetTickCount();
  SessionAt(t.system->session, 1).entry->LastTick = now - 9000;  // idle longest, but another client's
  SessionAt(t.system->session, 2).entry->LastTick = now - 1000;
  SessionAt(t.system->session, 3).entry->LastTick = now - 5000;
  SessionAt(t.system->session, 4).entry->LastTick = now - 2000;
  const std::vector<std::int32_t> before = TableIds(*t.system);
  // Keeps the ended entry alive, so that its id can still be read after the slot has passed to the
  // new session.
  const SessionRef ended = SessionAt(t.system->session, 3);

  // The client holds slots 2, 3 and 4, idle for 1000, 5000 and 2000 ms. At the limit of 3 the one
  // idle for 5000 ms ends, and its slot is filled at once.
  EXPECT_EQ(3, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
  std::vector<std::int32_t> expected = before;
  // Slot 3 is the one place where the table may differ from before.
  expected[3] = SessionAt(t.system->session, 3).entry->SessionId;
  EXPECT_NE(before[3], expected[3]);
  EXPECT_EQ(expected, TableIds(*t.system));
  EXPECT_EQ(0u, SessionAt(t.system->session, 3).entry->LastTick);
  EXPECT_EQ(4, SessionCount(*t.system));
  EXPECT_FALSE(FindSession(t.system->session, IdText(ended)));
  EXPECT_EQ(testing::LogAfter({"*** Session[3] ended for a new one; (10.0.0.5) holds 3 sessions"}), t.Log());

  // The new session has not completed a request yet, so it goes first the next time.
  EXPECT_EQ(3, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
  // Another client still gets a slot of its own.
  EXPECT_EQ(5, OpenSession(t.system->session, From("10.0.0.6"), "pc6.example.jp"));
  EXPECT_EQ(5, SessionCount(*t.system));
}

TEST(SessionsPerClient, AClientWhoseSessionsAreAllBusyIsRefusedAsByAFullTable) {
  TestSystem t(SessionsPerClient(2));
  OpenSessions(*t.system, 2);
  const std::vector<std::int32_t> before = TableIds(*t.system);
  {
    // A BusyMark keeps Busy set for its own lifetime, so both sessions are idle again after the
    // closing brace.
    BusyMark first(SessionAt(t.system->session, 1).entry);
    BusyMark second(SessionAt(t.system->session, 2).entry);
    EXPECT_EQ(-1, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
    EXPECT_EQ(before, TableIds(*t.system));
    EXPECT_EQ(2, SessionCount(*t.system));
  }
  // A busy session is never the one that ends, however long it has been idle.
  SessionAt(t.system->session, 1).entry->LastTick = GetTickCount() - 9000;
  BusyMark first(SessionAt(t.system->session, 1).entry);
  // Slot 1 has the longer known idle time but is marked busy, which leaves slot 2 as the one that
  // can end.
  EXPECT_EQ(2, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
  EXPECT_EQ(before[1], SessionAt(t.system->session, 1).entry->SessionId);
}

TEST(SessionsPerClient, TheAddressesOfOneIpv6Slash64CountAsOneClient) {
  TestSystem t(SessionsPerClient(2));
  // This address and the next share their first four groups, 2001:db8:0:1, and so fill the limit
  // of 2 together.
  ASSERT_EQ(1, OpenSession(t.system->session, From("2001:db8:0:1::5"), "pc1"));
  ASSERT_EQ(2, OpenSession(t.system->session, From("2001:db8:0:1::6"), "pc1"));
  const std::int32_t second = SessionAt(t.system->session, 2).entry->SessionId;
  SessionAt(t.system->session, 1).entry->LastTick = GetTickCount() - 5000;
  SessionAt(t.system->session, 2).entry->LastTick = GetTickCount() - 1000;

  // Upper case and a different lower half still mean the same client, so its session idle for 5 s,
  // in slot 1, gives way to this one.
  EXPECT_EQ(1, OpenSession(t.system->session, From("2001:DB8:0:1:ffff:ffff:ffff:ffff"), "pc1"));
  EXPECT_EQ(second, SessionAt(t.system->session, 2).entry->SessionId);
  // The fourth group differs, so this is a new client with a slot of its own.
  EXPECT_EQ(3, OpenSession(t.system->session, From("2001:db8:0:2::5"), "pc2"));
  EXPECT_EQ(3, SessionCount(*t.system));
}

TEST(SessionsPerClient, TheLongestIdleSessionIsFoundByElapsedTimeAcrossTheTickWrap) {
  // A bare table lets the test choose both the ticks and the present moment, which a running
  // system takes from the clock.
  SessionTable table;
  // Returns the entry the table shares, so a caller can still change it after Put, as slot 4 does
  // with Busy.
  const auto put = [&table](int slot, const char* address, std::uint32_t lastTick) {
    auto entry = std::make_shared<SessionEntry>(slot, address, "pc", kOwner);
    entry->LastTick = lastTick;
    table.Put(slot, entry);
    return entry;
  };
  const std::uint32_t now = 0x100;  // the count wrapped a moment ago
  put(1, "10.0.0.5", 0x50);         // idle for 0xB0
  put(2, "10.0.0.5", 0xFFFFFF00);   // idle for 0x200, from before the wrap
  put(3, "10.0.0.6", 0xF0000000);   // another client's
  put(4, "10.0.0.5", 0x80000000)->Busy = true;
  // Slots 1, 2 and 4: a busy session counts towards the limit although it cannot be ended.
  EXPECT_EQ(3, table.SessionsOf("10.0.0.5"));
  EXPECT_EQ(1, table.SessionsOf("10.0.0.6"));
  EXPECT_EQ(0, table.SessionsOf("10.0.0.7"));
  // Idle time is now - lastTick in 32 bits: 0x100 - 0xFFFFFF00 is 0x200, more than the 0xB0 of
  // slot 1. Comparing the ticks themselves would pick slot 1, whose 0x50 is the smaller number.
  // Slot 4 has been idle for 0x80000100 but is busy.
  EXPECT_EQ(2, table.LongestIdleSlotOf("10.0.0.5", now));
  EXPECT_EQ(-1, table.LongestIdleSlotOf("10.0.0.7", now));

  put(5, "10.0.0.5", 0);  // has not completed a request yet
  // By subtraction slot 5 would be idle for just 0x100, less than slot 2, so a tick of 0 has to be
  // treated as a case of its own.
  EXPECT_EQ(5, table.LongestIdleSlotOf("10.0.0.5", now));
}

TEST(SessionTable, IdsOfLiveSessionsAreUniqueAndNeverZero) {
  TestSystem t;
  // Puts a real id into slot 0. Without it TableIds would report 0 there and the range check below
  // would fail.
  SignInAdministrator(t.system->session, From("10.0.0.1"), "admin.example.jp");
  for (int round = 0; round < 40; ++round) {
    for (int n = 0; OpenSession(t.system->session, FromClient(n), "pc1.example.jp") != -1; ++n) {
    }
    const std::vector<std::int32_t> ids = TableIds(*t.system);
    const std::set<std::int32_t> distinct(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), distinct.size());
    for (const std::int32_t id : ids) {
      ASSERT_GE(id, 1);
      ASSERT_LE(id, kHighestSessionId);
    }
    // Frees the 25 odd slots, so the next round draws its ids while 25 visitor sessions and the
    // administrator are still live.
    for (int slot = 1; slot <= kSessionSlots; slot += 2) CloseSession(t.system->session, slot);
  }
}

// A generator that answers the given draws in turn and records the bounds it was asked for.
struct ScriptedDraws {
  std::vector<std::uint32_t> answers;
  std::vector<std::uint32_t> bounds;
  std::size_t next = 0;

  // The generator keeps a pointer to this object, so the object must outlive the table and must
  // not move.
  SessionTable::RandomBelow Generator() {
    return [this](std::uint32_t bound) {
      bounds.push_back(bound);
      // A draw beyond the script throws from at() instead of reading past the end.
      return answers.at(next++);
    };
  }
};

TEST(SessionTable, ADrawThatCollidesWithALiveIdIsDrawnAgain) {
  ScriptedDraws draws;
  // An id is the draw plus 1. The first call uses 0 for id 1; the second uses 0, 0, 41 for 42; the
  // third uses 6, 99'999'998 for 99'999'999; the last uses 6, 6, 2 for 3.
  draws.answers = {0, 0, 0, 41, 6, 99'999'998, 6, 6, 2};
  SessionTable table(draws.Generator());

  EXPECT_EQ(1, table.NewSessionId());  // a draw of 0 is id 1: no id is ever 0
  table.Put(1, std::make_shared<SessionEntry>(1, "10.0.0.5", "pc1", kNotYetBound));
  EXPECT_EQ(42, table.NewSessionId());  // 1 is live twice over, then 42
  table.Put(0, std::make_shared<SessionEntry>(7, "10.0.0.1", "admin", kAdministrator));
  EXPECT_EQ(kHighestSessionId, table.NewSessionId());  // 7 is the administrator's
  // Moves id 7 to the last slot before slot 0 is zeroed, so the check for live ids has to reach
  // the end of the table.
  table.Put(50, std::make_shared<SessionEntry>(7, "10.0.0.1", "admin", kAdministrator));
  table.Put(0, std::make_shared<SessionEntry>());
  EXPECT_EQ(3, table.NewSessionId());  // 7 is still live in slot 50

  // The nine answers are used up exactly: no collision was missed and no draw was wasted.
  EXPECT_EQ(draws.answers.size(), draws.next);
  // With this bound the draws run from 0 to kHighestSessionId - 1, which makes the ids 1 to
  // kHighestSessionId.
  for (const std::uint32_t bound : draws.bounds) EXPECT_EQ(std::uint32_t{kHighestSessionId}, bound);
}

TEST(SessionTable, FindSessionLooksAtTheAdministratorSlotFirstThenTheLowestSlot) {
  TestSystem t;
  {
    // OpenSession would draw different ids, so the test writes the duplicates into the table
    // directly and takes the lock for it. The block gives the lock back before FindSession is
    // called.
    std::lock_guard guard(t.system->session.sessionLock);
    t.system->session.sessions.Put(4, std::make_shared<SessionEntry>(77, "10.0.0.4", "pc4", kOwner));
    t.system->session.sessions.Put(2, std::make_shared<SessionEntry>(77, "10.0.0.2", "pc2", kOwner));
    t.system->session.sessions.Put(3, std::make_shared<SessionEntry>(88, "10.0.0.3", "pc3", kOwner));
    t.system->session.sessions.Put(0, std::make_shared<SessionEntry>(88, "10.0.0.1", "admin", kAdministrator));
  }
  // Slot 4 was filled before slot 2, so the order of slots decides and not the order of arrival.
  EXPECT_EQ(2, FindSession(t.system->session, "77").slot);
  EXPECT_EQ(0, FindSession(t.system->session, "88").slot);
  EXPECT_FALSE(FindSession(t.system->session, "99"));
}

TEST(SessionTable, ClosingAnEmptySlotOrANumberOutsideTheTableChangesNothing) {
  TestSystem t;
  OpenSessions(*t.system, 2);
  const std::vector<std::int32_t> before = TableIds(*t.system);
  // Slots 3 and 50 are empty, 51 and -1 lie outside the table; none of them may lower the count.
  for (const int slot : {3, 50, 51, -1}) CloseSession(t.system->session, slot);
  EXPECT_EQ(before, TableIds(*t.system));
  EXPECT_EQ(2, SessionCount(*t.system));
}

TEST(SessionTable, AStaleRefDoesNotCloseTheSessionThatTookItsSlot) {
  TestSystem t;
  OpenSessions(*t.system, 1);
  const SessionRef stale = SessionAt(t.system->session, 1);
  CloseSession(t.system->session, 1);
  ASSERT_EQ(1, OpenSession(t.system->session, From("10.0.0.8"), "pc8.example.jp"));
  const SessionRef current = SessionAt(t.system->session, 1);

  // Closing by ref compares the entry, not just the slot number. Slot 1 is occupied again, so
  // going by the number alone would end the session of 10.0.0.8.
  CloseSession(t.system->session, stale);
  EXPECT_EQ(current.entry, SessionAt(t.system->session, 1).entry);
  EXPECT_EQ(1, SessionCount(*t.system));
  CloseSession(t.system->session, current);
  EXPECT_FALSE(SessionAt(t.system->session, 1));
  EXPECT_EQ(0, SessionCount(*t.system));
}

TEST(SessionTable, ARefusedCheckEndsAVisitorSession) {
  TestSystem t;
  // At this level a visitor session can be used from its own address alone.
  t.system->store.config.Update([](TConfig& config) { config.UserSecurity = 2; });
  OpenSessions(*t.system, 2);
  const SessionRef session = SessionAt(t.system->session, 2);

  EXPECT_EQ(2, CheckSession(t.system->session, IdText(session), From("10.0.0.5")).slot);
  EXPECT_FALSE(CheckSession(t.system->session, IdText(session), From("10.0.0.6")));
  EXPECT_FALSE(SessionAt(t.system->session, 2));
  EXPECT_EQ(1, SessionCount(*t.system));
  // The right address no longer helps, because the refused check before it has ended the session.
  EXPECT_FALSE(CheckSession(t.system->session, IdText(session), From("10.0.0.5")));
}

TEST(SessionTable, ARefusedCheckEmptiesTheAdministratorSlotAndKeepsSessionCount) {
  TestSystem t;
  t.system->store.config.Update([](TConfig& config) { config.ConfigSecurity = 2; });
  OpenSessions(*t.system, 3);
  const std::int32_t id = SignInAdministrator(t.system->session, From("10.0.0.1"), "admin.example.jp");

  EXPECT_FALSE(CheckSession(t.system->session, std::to_string(id), From("10.0.0.2")));
  const SessionRef emptied = SessionAt(t.system->session, 0);
  // Unlike a visitor slot, slot 0 is not left empty: a fresh zeroed entry takes the place of the
  // old one.
  ASSERT_TRUE(emptied);
  EXPECT_EQ(0, emptied.entry->SessionId);
  EXPECT_EQ("", emptied.entry->ClientAddr);
  EXPECT_EQ("", emptied.entry->ClientHost);
  EXPECT_EQ(0u, emptied.entry->LastTick);
  // The administrator was never part of this count, so ending that session must not take one off
  // the three visitors.
  EXPECT_EQ(3, SessionCount(*t.system));
  EXPECT_FALSE(FindSession(t.system->session, std::to_string(id)));

  const std::int32_t again = SignInAdministrator(t.system->session, From("10.0.0.1"), "admin.example.jp");
  EXPECT_EQ(0, CheckSession(t.system->session, std::to_string(again), From("10.0.0.1")).slot);
}

TEST(SessionTable, SignInReplacesAnEarlierAdministratorSession) {
  TestSystem t;
  const std::int32_t first = SignInAdministrator(t.system->session, From("10.0.0.1"), "admin1.example.jp");
  const SessionRef earlier = FindSession(t.system->session, std::to_string(first));
  ASSERT_TRUE(earlier);
  const std::int32_t second = SignInAdministrator(t.system->session, From("10.0.0.2"), "admin2.example.jp");

  EXPECT_NE(first, second);
  EXPECT_FALSE(FindSession(t.system->session, std::to_string(first)));
  const SessionRef administrator = FindSession(t.system->session, std::to_string(second));
  EXPECT_EQ(0, administrator.slot);
  EXPECT_EQ(kAdministrator, administrator.entry->Binding.load().AccessKind);
  EXPECT_EQ(0, administrator.entry->Binding.load().CurrentCubbet);
  EXPECT_EQ("10.0.0.2", administrator.entry->ClientAddr);
  EXPECT_EQ("admin2.example.jp", administrator.entry->ClientHost);
  // Signing in sets the tick at once, whereas a session from OpenSession starts at 0.
  EXPECT_NE(0u, administrator.entry->LastTick);
  EXPECT_EQ(0, SessionCount(*t.system));
  EXPECT_EQ("10.0.0.1", earlier.entry->ClientAddr);  // the replaced entry stays valid for its holder
}

TEST(SessionTable, ClosingAllVisitorSessionsLeavesTheAdministratorWorking) {
  TestSystem t;
  const std::int32_t administrator = SignInAdministrator(t.system->session, From("10.0.0.1"), "admin.example.jp");
  OpenSessions(*t.system, 4);
  // Read before the sessions are closed, since the ids cannot be had from the table afterwards.
  // The index is the slot number.
  const std::vector<std::int32_t> visitors = TableIds(*t.system);

  CloseAllVisitorSessions(t.system->session);
  EXPECT_EQ(0, SessionCount(*t.system));
  for (std::size_t slot = 1; slot <= 4; ++slot) {
    // Asks from the address the sessions were opened from, so a refusal means the session is gone
    // and not that the address is wrong.
    EXPECT_FALSE(CheckSession(t.system->session, std::to_string(visitors[slot]), From("10.0.0.5")));
  }
  EXPECT_EQ(0, CheckSession(t.system->session, std::to_string(administrator), From("10.0.0.1")).slot);
  EXPECT_EQ(1, OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp"));
  EXPECT_EQ(1, SessionCount(*t.system));
}

TEST(SessionTable, AHandlerWritesIntoItsOwnEntryWhileItsSlotIsClosedAndRefilled) {
  TestSystem t;
  OpenSessions(*t.system, 1);
  const std::string id = IdText(SessionAt(t.system->session, 1));

  // Only the handler holds the closed entry, so a write into a freed entry would show under ASan.
  std::promise<bool> found;
  // The two promises fix the order of the threads: found says that the handler holds its entry,
  // refilled that the slot already belongs to another session.
  std::promise<void> refilled;
  std::uint32_t ownLastTick = 0;
  std::int32_t ownCubbet = 0;
  bool ownBusy = true;
  std::thread handler([&] {
    const SessionRef session = CheckSession(t.system->session, id, From("10.0.0.5"));
    if (!session) {
      // The main thread waits on this promise, so it has to be set on the failing path too or the
      // test would hang.
      found.set_value(false);
      return;
    }
    {
      // Set before found is signalled, so the main thread is sure to see the session busy.
      BusyMark busy(session.entry);
      found.set_value(true);
      refilled.get_future().wait();
      // Written after the slot has changed hands; it must land in the closed entry and not in that
      // of the successor.
      session.entry->Binding = {kOwner, 7};
    }
    session.entry->LastTick = 12345;
    ownLastTick = session.entry->LastTick;
    ownCubbet = session.entry->Binding.load().CurrentCubbet;
    ownBusy = session.entry->Busy;
  });

  if (!found.get_future().get()) {
    // The handler has to be joined before FAIL returns, because destroying a joinable std::thread
    // ends the program.
    handler.join();
    FAIL() << "the handler did not find its session";
  }
  EXPECT_TRUE(SessionAt(t.system->session, 1).entry->Busy);
  // Closes the session although it is busy. Busy protects it from being ended for a new session,
  // not from being closed.
  CloseSession(t.system->session, 1);
  EXPECT_EQ(1, OpenSession(t.system->session, From("10.0.0.9"), "pc9.example.jp"));
  const SessionRef successor = SessionAt(t.system->session, 1);
  refilled.set_value();
  // After the join the handler's plain variables can be read without a race.
  handler.join();

  EXPECT_EQ(12345u, ownLastTick);
  EXPECT_EQ(7, ownCubbet);
  EXPECT_FALSE(ownBusy);
  ASSERT_TRUE(successor);
  EXPECT_EQ("10.0.0.9", successor.entry->ClientAddr);
  EXPECT_EQ(0u, successor.entry->LastTick);
  EXPECT_EQ(0, successor.entry->Binding.load().CurrentCubbet);
  EXPECT_FALSE(successor.entry->Busy);
  EXPECT_EQ(1, SessionCount(*t.system));
}

TEST(SessionTable, SessionCountFollowsTheTableWhileThreadsOpenUseAndCloseSessions) {
  TestSystem t;
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&t, n] {
      for (int i = 0; i < 300; ++i) {
        const int slot = OpenSession(t.system->session, From("10.0.0.5"), "pc1.example.jp");
        // Walks over slots that other threads may be using: with i = 10 and n = 3 it is 1 + 63 %
        // 50, which is slot 14.
        const SessionRef any = SessionAt(t.system->session, 1 + (i * kThreads + n) % kSessionSlots);
        if (any) {
          BusyMark busy(any.entry);
          // The added 1 keeps the tick away from 0, which stands for a session without a completed
          // request.
          any.entry->LastTick = static_cast<std::uint32_t>(i + 1);
        }
        // With i = 0, 3, 6 and so on the session stays open, so the threads meet a table that is
        // partly filled.
        if (slot != -1 && i % 3 != 0) CloseSession(t.system->session, slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Counted after all threads have ended, when the slots and the stored count must agree again.
  int occupied = 0;
  for (int slot = 1; slot <= kSessionSlots; ++slot) occupied += SessionAt(t.system->session, slot) ? 1 : 0;
  EXPECT_EQ(occupied, SessionCount(*t.system));
}

// A guesser at 10.0.0.66 with a session of its own; a victim's session from 10.0.0.5. Level 2, so a
// look-up of the victim's id from the guesser's address would end the victim's session.
struct GuessedSessions {
  GuessedSessions() {
    t.SetCgiDirectory();
    t.system->store.config.Update([](TConfig& config) { config.UserSecurity = 2; });
    victim = SessionAt(t.system->session, OpenSession(t.system->session, From("10.0.0.5"), "pc5.example.jp"));
    own = SessionAt(t.system->session, OpenSession(t.system->session, guesser, "pc66.example.jp"));
  }

  // Session texts that name no session.
  void Fail(int times) {
    // Not a number, zero, negative, and one above the highest id: no live session can have these,
    // so a miss is certain whatever ids were drawn.
    const std::string misses[] = {"abc", "0", "-7", std::to_string(kHighestSessionId + 1)};
    for (int i = 0; i < times; ++i) ASSERT_FALSE(CheckSession(t.system->session, misses[i % 4], guesser));
  }

  TestSystem t;
  Request guesser = From("10.0.0.66");
  SessionRef victim;
  SessionRef own;
};

TEST(FailedLookups, AGuesserIsSuspendedAndItsHitsAreNeitherFoundNorEndedUntilTheCoolDownHasPassed) {
  GuessedSessions g;
  const int limit = g.t.system->deployment().failedLookupsPerAddress;
  g.Fail(limit - 1);
  // One failure below the limit the client is still served. This hit does not clear its count
  // either, as the single failure that follows is enough to suspend it.
  EXPECT_EQ(g.own.entry, CheckSession(g.t.system->session, IdText(g.own), g.guesser).entry);
  EXPECT_EQ("", g.t.Log());
  g.Fail(1);
  EXPECT_EQ(testing::LogAfter({"*** Session look-ups of (10.0.0.66) suspended for a minute"}), g.t.Log());

  EXPECT_FALSE(CheckSession(g.t.system->session, IdText(g.victim), g.guesser));
  EXPECT_FALSE(CheckSession(g.t.system->session, IdText(g.own), g.guesser));
  // At this level the guesser's request would have ended the victim's session had the id been
  // looked up. The entry is still in its slot, so the suspension comes before the look-up.
  EXPECT_EQ(g.victim.entry, SessionAt(g.t.system->session, g.victim.slot).entry);
  EXPECT_TRUE(SessionLookupsSuspended(g.t.system->session, IdText(g.own), g.guesser));
  // Another client, and the victim itself, are not affected.
  EXPECT_EQ(g.victim.entry, CheckSession(g.t.system->session, IdText(g.victim), From("10.0.0.5")).entry);
  EXPECT_FALSE(SessionLookupsSuspended(g.t.system->session, IdText(g.own), From("10.0.0.67")));

  *g.t.steadyNow = g.t.steadyNow->load() + LookupThrottle::kCoolDown - std::chrono::milliseconds(1);
  EXPECT_FALSE(CheckSession(g.t.system->session, IdText(g.own), g.guesser));
  *g.t.steadyNow = g.t.steadyNow->load() + std::chrono::milliseconds(1);
  // The requests refused during the cool-down did not prolong it, and the guesser's own session
  // has survived.
  EXPECT_EQ(g.own.entry, CheckSession(g.t.system->session, IdText(g.own), g.guesser).entry);
  EXPECT_EQ(2, SessionCount(*g.t.system));
}

TEST(FailedLookups, AnEmptySessionTextIsNoGuessAndNeverCounts) {
  GuessedSessions g;
  const int limit = g.t.system->deployment().failedLookupsPerAddress;
  for (int i = 0; i < 3 * limit; ++i) EXPECT_FALSE(CheckSession(g.t.system->session, "", g.guesser));
  // Had even one of the empty texts counted, these failures would reach the limit.
  g.Fail(limit - 1);
  EXPECT_FALSE(SessionLookupsSuspended(g.t.system->session, IdText(g.own), g.guesser));
  EXPECT_FALSE(SessionLookupsSuspended(g.t.system->session, "", g.guesser));
  EXPECT_EQ(g.own.entry, CheckSession(g.t.system->session, IdText(g.own), g.guesser).entry);
}

TEST(FailedLookups, TheAddressesOfOneIpv6Slash64AreSuspendedTogether) {
  GuessedSessions g;
  const int limit = g.t.system->deployment().failedLookupsPerAddress;
  for (int i = 0; i < limit; ++i) {
    // Each address alone makes about half of the failures, so the limit is reached only if they
    // are counted together.
    CheckSession(g.t.system->session, "abc", From(i % 2 == 0 ? "2001:db8:0:1::5" : "2001:db8:0:1:ffff::9"));
  }
  // This address has not failed itself; it is suspended because it shares the first 64 bits with
  // the two that did.
  EXPECT_TRUE(SessionLookupsSuspended(g.t.system->session, "1", From("2001:db8:0:1::77")));
  EXPECT_FALSE(SessionLookupsSuspended(g.t.system->session, "1", From("2001:db8:0:2::5")));
}

TEST(SessionTable, EachSessionThatLeavesTheTableIsToldOnce) {
  std::vector<std::int32_t> ended;
  // The listener writes into ended, which is declared first so that it outlives the table.
  SessionTable table(CryptoRandomBelow, [&ended](const SessionEntry& entry) { ended.push_back(entry.SessionId); });
  const auto session = [](std::int32_t id) { return std::make_shared<SessionEntry>(id, "10.0.0.5", "pc", kOwner); };
  const auto a = session(11), b = session(12), administrator = session(13), outside = session(14);
  const struct {
    const char* what;
    std::function<void()> step;
    std::vector<std::int32_t> endedSoFar;
  } steps[] = {
      {"an empty slot filled", [&] { table.Put(1, a); }, {}},
      {"a slot given its own session again", [&] { table.Put(1, a); }, {}},
      {"a session replaced", [&] { table.Put(1, b); }, {11}},
      {"a slot released", [&] { table.Release(1); }, {11, 12}},
      {"an empty slot released", [&] { table.Release(1); }, {11, 12}},
      {"the zeroed administrator slot signed in", [&] { table.Put(0, administrator); }, {11, 12, 0}},
      {"the administrator slot, never empty", [&] { table.Release(0); }, {11, 12, 0}},
      {"a number outside the table", [&] { table.Put(kSessionSlots + 1, outside); }, {11, 12, 0}},
  };
  // The steps build on one table, so their order matters and each expected list repeats what ended
  // before. The 0 in the later lists is the zeroed administrator entry, which also counts as
  // replaced at the sign-in.
  for (const auto& s : steps) {
    s.step();
    EXPECT_EQ(ended, s.endedSoFar) << s.what;
  }
}

}  // namespace
}  // namespace cubbet
