#pragma once
// A mutex that knows its rank in the system's lock order (platform/lock_order.h). In a debug build
// every lock() checks that the calling thread holds no lock of a later rank, nor one of its own rank
// unless the rank allows several, and aborts naming both locks when it does: a fault of the order
// shows in the first test that takes the two locks in the wrong order, however rarely the deadlock
// it makes would strike. try_lock() never waits, so it cannot deadlock and is not checked, but what
// it takes counts as held. A release build checks nothing. It is a standard Lockable: lock_guard,
// unique_lock and scoped_lock take it as they take std::mutex.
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

}  // namespace cubbet
