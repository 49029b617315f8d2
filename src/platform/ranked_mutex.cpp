/*
 * Wraps a mutex and a read-write lock so that a debug build tracks, per thread, how many locks of
 * each rank are held. A blocking take checks the order, waits, then counts; a try counts only on
 * success; a release counts down.
 */
#include "platform/ranked_mutex.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace cubbet {
namespace {

#ifndef NDEBUG
// How many locks of each rank the thread holds.
thread_local std::array<int, kLockRanks> heldOfRank{};

int& HeldOf(LockRank rank) { return heldOfRank[static_cast<std::size_t>(rank)]; }

bool AllowsSeveral(LockRank rank) { return rank == LockRank::kCubbetLock; }

void CheckOrder(LockRank rank) {
  if (rank == LockRank::kUnranked) return;
  const int taken = static_cast<int>(rank);
  // Looks from the innermost rank down to the one being taken. Taking kCubbetLock (6) while
  // kSessionLock (7) is held stops at 7 and aborts; a held kCubbetListLock (5) is never looked at.
  for (int held = kLockRanks - 1; held >= taken; --held) {
    const auto heldRank = static_cast<LockRank>(held);
    if (HeldOf(heldRank) == 0 || (held == taken && AllowsSeveral(rank))) continue;
    std::fprintf(stderr, "lock order violated: %s taken while %s is held\n", LockRankName(rank),
                 LockRankName(heldRank));
    std::abort();
  }
}

void CountHeld(LockRank rank, int change) {
  if (rank != LockRank::kUnranked) HeldOf(rank) += change;
}
#else
void CheckOrder(LockRank) {}
void CountHeld(LockRank, int) {}
#endif

void ThrowUnlessTaken(int error, const char* what) {
  if (error != 0) throw std::system_error(error, std::system_category(), what);
}

}  // namespace

void RankedMutex::lock() {
  // The check comes before the wait, since a thread caught in a deadlock would never reach a later
  // one.
  CheckOrder(rank_);
  mutex_.lock();
  CountHeld(rank_, 1);
}

bool RankedMutex::try_lock() {
  if (!mutex_.try_lock()) return false;
  CountHeld(rank_, 1);
  return true;
}

void RankedMutex::unlock() {
  // rank_ is read before the release, because another thread may destroy the mutex once it is
  // free.
  CountHeld(rank_, -1);
  mutex_.unlock();
}

RankedSharedMutex::~RankedSharedMutex() { ::pthread_rwlock_destroy(&lock_); }

void RankedSharedMutex::lock() {
  CheckOrder(rank_);
  // pthread calls return the error instead of setting errno; throwing here keeps a lock that was
  // not taken from being counted.
  ThrowUnlessTaken(::pthread_rwlock_wrlock(&lock_), "cannot take a shared lock alone");
  CountHeld(rank_, 1);
}

bool RankedSharedMutex::try_lock() {
  if (::pthread_rwlock_trywrlock(&lock_) != 0) return false;
  CountHeld(rank_, 1);
  return true;
}

void RankedSharedMutex::unlock() {
  CountHeld(rank_, -1);
  ::pthread_rwlock_unlock(&lock_);
}

void RankedSharedMutex::lock_shared() {
  CheckOrder(rank_);
  ThrowUnlessTaken(::pthread_rwlock_rdlock(&lock_), "cannot take a shared lock");
  CountHeld(rank_, 1);
}

bool RankedSharedMutex::try_lock_shared() {
  if (::pthread_rwlock_tryrdlock(&lock_) != 0) return false;
  CountHeld(rank_, 1);
  return true;
}

// One release serves both ways of taking it.
void RankedSharedMutex::unlock_shared() { unlock(); }

}  // namespace cubbet
