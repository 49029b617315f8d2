#include "platform/ranked_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace cubbet {
namespace {

// The order is checked in debug builds only, which the test build is.
#ifdef NDEBUG
#define SKIP_WITHOUT_ORDER_CHECK() GTEST_SKIP() << "a release build checks no lock order"
#else
#define SKIP_WITHOUT_ORDER_CHECK()
#endif

TEST(RankedMutex, LocksTakenOutermostFirstAreTakenAndGivenBack) {
  RankedMutex list(LockRank::kCubbetListLock), cubbet(LockRank::kCubbetLock), log(LockRank::kLogLock);
  {
    std::scoped_lock held(list, cubbet);
    std::lock_guard inner(log);
  }
  // Given back, the inner lock may be taken first again, and the outer one after it is left.
  { std::lock_guard inner(log); }
  std::lock_guard outer(list);
}

TEST(RankedMutex, SeveralCubbetLocksAreHeldTogether) {
  RankedMutex first(LockRank::kCubbetLock), second(LockRank::kCubbetLock);
  std::lock_guard one(first);
  std::lock_guard two(second);
  EXPECT_FALSE(second.try_lock());
}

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

using RankedMutexDeathTest = testing::Test;

void TakeOneUnderTheOther(LockRank held, LockRank taken) {
  RankedMutex outer(held);
  RankedMutex inner(taken);
  std::lock_guard first(outer);
  std::lock_guard second(inner);
}

// A lock of an earlier rank, or a second of a rank that allows one, is a fault of the order.
TEST_F(RankedMutexDeathTest, ALockTakenOutOfTheOrderAbortsNamingBoth) {
  SKIP_WITHOUT_ORDER_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
    EXPECT_DEATH(TakeOneUnderTheOther(c.held, c.taken), c.message);
  }
}

// A try_lock never waits, so it cannot close a cycle; what it takes still counts as held.
TEST_F(RankedMutexDeathTest, ATryLockIsNotCheckedButWhatItTakesIsHeld) {
  SKIP_WITHOUT_ORDER_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RankedMutex session(LockRank::kSessionLock), list(LockRank::kCubbetListLock), cubbet(LockRank::kCubbetLock);
  std::lock_guard inner(session);
  std::unique_lock outer(list, std::try_to_lock);
  EXPECT_TRUE(outer.owns_lock());
  EXPECT_DEATH({ std::lock_guard between(cubbet); }, "CubbetLock taken while sessionLock is held");
}

}  // namespace
}  // namespace cubbet
