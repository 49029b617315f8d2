#pragma once
// A mutex that knows its rank in the system's lock order (platform/lock_order.h). In a debug build
// every lock() checks that the calling thread holds no lock of a later rank, nor one of its own rank
// unless the rank allows several, and aborts naming both locks when it does: a fault of the order
// shows in the first test that takes the two locks in the wrong order, however rarely the deadlock
// it makes would strike. try_lock() never waits, so it cannot deadlock and is not checked, but what
// it takes counts as held. A release build checks nothing. It is a standard Lockable: lock_guard,
// unique_lock and scoped_lock take it as they take std::mutex.
#include <pthread.h>

#include <mutex>

#include "platform/lock_order.h"

namespace cubbet {

class RankedMutex {
 public:
  explicit RankedMutex(LockRank rank) : rank_(rank) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  LockRank rank() const { return rank_; }

 private:
  std::mutex mutex_;
  const LockRank rank_;
};

// The same for a lock that readers share: lock() takes it alone, lock_shared() beside other readers,
// and both ways are checked against the order alike (a lock held shared is held). A writer that
// waits holds back the readers that come after it, so that a stream of readers never keeps a writer
// out; a thread therefore takes it once, never shared again while it holds it. It is a standard
// SharedLockable: std::shared_lock takes it shared, lock_guard and unique_lock alone.
class RankedSharedMutex {
 public:
  explicit RankedSharedMutex(LockRank rank) : rank_(rank) {}
  ~RankedSharedMutex();
  RankedSharedMutex(const RankedSharedMutex&) = delete;
  RankedSharedMutex& operator=(const RankedSharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

  LockRank rank() const { return rank_; }

 private:
  pthread_rwlock_t lock_ = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
  const LockRank rank_;
};

}  // namespace cubbet
