/*
 * Puts both mutex types under the standard lock guards and checks two things: that they exclude as
 * a plain or a shared mutex does, and that a blocking lock taken against the order of ranks aborts
 * with a message naming both locks. Held locks are tracked for each thread, a try_lock skips the
 * check but is recorded, and an unranked lock stands outside the order. The death tests take the
 * forbidden lock in a child process, so the abort does not end the test run.
 */
#include "platform/ranked_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace cubbet {
namespace {

// The order is checked in debug builds only, which the test build is.
#ifdef NDEBUG
#define SKIP_WITHOUT_ORDER_CHECK() GTEST_SKIP() << "a release build checks no lock order"
#else
// Empty here, so the test goes on. It has to be a macro: GTEST_SKIP returns only from the function
// it stands in, and from a helper the test body would run on.
#define SKIP_WITHOUT_ORDER_CHECK()
#endif

TEST(RankedMutex, LocksTakenOutermostFirstAreTakenAndGivenBack) {
  RankedMutex list(LockRank::kCubbetListLock), cubbet(LockRank::kCubbetLock), log(LockRank::kLogLock);
  {
    // With two mutexes scoped_lock goes through std::lock, which works by lock, try_lock and
    // unlock, so that path is covered as well.
    std::scoped_lock held(list, cubbet);
    std::lock_guard inner(log);
  }
  // Given back, the inner lock may be taken first again, and the outer one after it is left.
  { std::lock_guard inner(log); }
  // The list rank comes before the log rank, so this would abort if the log lock were still
  // recorded as held.
  std::lock_guard outer(list);
}

// The Cubbet rank lets one thread hold several of its locks, unlike the ini file rank in the death
// tests below.
TEST(RankedMutex, SeveralCubbetLocksAreHeldTogether) {
  RankedMutex first(LockRank::kCubbetLock), second(LockRank::kCubbetLock);
  std::lock_guard one(first);
  std::lock_guard two(second);
  EXPECT_FALSE(second.try_lock());
}

// On one thread the list lock under the session lock would abort. Here it is taken on another
// thread, which holds nothing, and the test passes by simply getting to its end.
TEST(RankedMutex, EachThreadHasItsOwnHeldLocks) {
  RankedMutex session(LockRank::kSessionLock), list(LockRank::kCubbetListLock);
  std::lock_guard inner(session);
  std::thread([&] { std::lock_guard outer(list); }).join();
}

// Taken under the innermost lock, and the outermost taken under it.
TEST(RankedMutex, AnUnrankedLockIsCheckedAgainstNothing) {
  RankedMutex log(LockRank::kLogLock), unranked(LockRank::kUnranked), startup(LockRank::kStartupLock);
  {
    std::lock_guard inner(log);
    std::lock_guard free(unranked);
  }
  std::lock_guard free(unranked);
  std::lock_guard outer(startup);
}

TEST(RankedSharedMutex, ReadersHoldItTogetherAndAWriterAlone) {
  RankedSharedMutex cubbet(LockRank::kCubbetLock);
  {
    std::shared_lock reader(cubbet);
    // Both flags start as the opposite of what is expected, so a try that never ran would fail the
    // test.
    bool beside = false;
    bool alone = true;
    // The tries come from a second thread, since for a standard shared mutex a try by a thread
    // that already holds it is undefined.
    std::thread([&] {
      std::shared_lock other(cubbet, std::try_to_lock);
      beside = other.owns_lock();
      alone = cubbet.try_lock();
    }).join();
    EXPECT_TRUE(beside) << "a second reader is kept out";
    EXPECT_FALSE(alone) << "a writer gets in beside a reader";
  }
  std::unique_lock writer(cubbet);
  bool reading = true;
  bool writing = true;
  std::thread([&] {
    reading = cubbet.try_lock_shared();
    writing = cubbet.try_lock();
  }).join();
  EXPECT_FALSE(reading) << "a reader gets in beside a writer";
  EXPECT_FALSE(writing) << "a second writer gets in";
}

// A reader that comes while a writer waits for the readers inside waits after it: a stream of
// readers cannot keep the writer out.
TEST(RankedSharedMutex, AWaitingWriterHoldsBackTheReadersAfterIt) {
  RankedSharedMutex cubbet(LockRank::kCubbetLock);
  std::shared_lock inside(cubbet);
  // Atomic because the writer may set it while the test thread reads it. The plain heldBack needs
  // no such care, as each thread that writes it is joined before it is read.
  std::atomic<bool> written = false;
  std::thread writer([&] {
    std::lock_guard alone(cubbet);
    written = true;
  });
  bool heldBack = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The writer may not have reached its lock yet, so the first late readers can still get in. Each
  // gives the lock back before its thread ends, and the next one tries until it is refused or 30
  // seconds have passed.
  while (!heldBack && std::chrono::steady_clock::now() < deadline) {
    std::thread([&] {
      std::shared_lock late(cubbet, std::try_to_lock);
      heldBack = !late.owns_lock();
    }).join();
  }
  EXPECT_TRUE(heldBack) << "readers still get in while the writer waits";
  EXPECT_FALSE(written) << "the writer got in beside a reader";
  // The writer waits for this reader, so joining it before the unlock would never return.
  inside.unlock();
  writer.join();
  EXPECT_TRUE(written);
}

// Shared and exclusive holds of the Cubbet rank mix in any order, and the later session rank may
// still be taken under them.
TEST(RankedSharedMutex, SeveralCubbetLocksAreHeldTogetherEitherWay) {
  RankedSharedMutex first(LockRank::kCubbetLock), second(LockRank::kCubbetLock), third(LockRank::kCubbetLock);
  RankedMutex session(LockRank::kSessionLock);
  std::shared_lock one(first);
  std::lock_guard two(second);
  std::shared_lock three(third);
  std::lock_guard inner(session);
}

using RankedMutexDeathTest = testing::Test;

// Aborts at the second guard when taken may not follow held. Otherwise it returns as usual, which
// EXPECT_DEATH reports as a failure.
void TakeOneUnderTheOther(LockRank held, LockRank taken) {
  RankedMutex outer(held);
  RankedMutex inner(taken);
  std::lock_guard first(outer);
  std::lock_guard second(inner);
}

// A lock of an earlier rank, or a second of a rank that allows one, is a fault of the order.
TEST_F(RankedMutexDeathTest, ALockTakenOutOfTheOrderAbortsNamingBoth) {
  SKIP_WITHOUT_ORDER_CHECK();
  // In this style the child runs the test binary anew up to the death statement instead of going
  // on from a bare fork, which matters once a process has had threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A mutex is given only its rank, so where two locks share one, as the ini files do, the message
  // names both.
  const struct {
    LockRank held, taken;
    const char* message;
  } cases[] = {
      {LockRank::kSessionLock, LockRank::kCubbetListLock, "cubbetListLock taken while sessionLock is held"},
      {LockRank::kLogLock, LockRank::kCubbetLock, "CubbetLock taken while logLock is held"},
      {LockRank::kIniFileLock, LockRank::kIniFileLock,
       "cgiIniLock or dataIniLock taken while cgiIniLock or dataIniLock is held"},
      {LockRank::kCubbetLock, LockRank::kListSaveLock, "listSaveLock taken while CubbetLock is held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The message is matched as a regular expression against the child's stderr. These hold only
    // letters and spaces, so they match as they stand.
    EXPECT_DEATH(TakeOneUnderTheOther(c.held, c.taken), c.message);
  }
}

// Shared or alone, a lock is taken in its place of the order, and one held shared is held.
TEST_F(RankedMutexDeathTest, ASharedLockTakenOrHeldOutOfTheOrderAbortsNamingBoth) {
  SKIP_WITHOUT_ORDER_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each function makes its own mutexes and runs only in the child, so no lock is left held in the
  // test process.
  const struct {
    const char* message;
    void (*take)();
  } cases[] = {
      {"CubbetLock taken while sessionLock is held",
       [] {
         RankedMutex session(LockRank::kSessionLock);
         RankedSharedMutex cubbet(LockRank::kCubbetLock);
         std::lock_guard held(session);
         std::shared_lock reading(cubbet);
       }},
      {"CubbetLock taken while logLock is held",
       [] {
         RankedMutex log(LockRank::kLogLock);
         RankedSharedMutex cubbet(LockRank::kCubbetLock);
         std::lock_guard held(log);
         std::lock_guard writing(cubbet);
       }},
      {"cubbetListLock taken while CubbetLock is held",
       [] {
         RankedSharedMutex cubbet(LockRank::kCubbetLock);
         RankedMutex list(LockRank::kCubbetListLock);
         // A reader's hold has to be recorded like a writer's, or the list lock after it would go
         // through.
         std::shared_lock reading(cubbet);
         std::lock_guard taken(list);
       }},
      {"listSaveLock taken while CubbetLock is held",
       [] {
         RankedSharedMutex cubbet(LockRank::kCubbetLock);
         RankedMutex save(LockRank::kListSaveLock);
         std::lock_guard writing(cubbet);
         std::lock_guard taken(save);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_DEATH(c.take(), c.message);
  }
}

// A try_lock never waits, so it cannot close a cycle; what it takes still counts as held.
TEST_F(RankedMutexDeathTest, ATryLockIsNotCheckedButWhatItTakesIsHeld) {
  SKIP_WITHOUT_ORDER_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RankedMutex session(LockRank::kSessionLock), list(LockRank::kCubbetListLock), cubbet(LockRank::kCubbetLock);
  std::lock_guard inner(session);
  // A blocking lock of the list under the session lock would abort here.
  std::unique_lock outer(list, std::try_to_lock);
  EXPECT_TRUE(outer.owns_lock());
  // The Cubbet rank lies between the two held: it may follow the list lock but not the session
  // lock. The message names the session lock, though the list lock was taken last.
  EXPECT_DEATH({ std::lock_guard between(cubbet); }, "CubbetLock taken while sessionLock is held");
}

TEST_F(RankedMutexDeathTest, ASharedTryLockIsNotCheckedButWhatItTakesIsHeld) {
  SKIP_WITHOUT_ORDER_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RankedMutex session(LockRank::kSessionLock), list(LockRank::kCubbetListLock);
  RankedSharedMutex cubbet(LockRank::kCubbetLock);
  std::unique_lock inner(session);
  std::shared_lock reading(cubbet, std::try_to_lock);  // under a later rank, and not refused
  EXPECT_TRUE(reading.owns_lock());
  // With the session lock given back, only the shared hold is left, so the message below can come
  // from nothing but what try_lock_shared recorded.
  inner.unlock();
  EXPECT_DEATH({ std::lock_guard outer(list); }, "cubbetListLock taken while CubbetLock is held");
}

}  // namespace
}  // namespace cubbet
