/*
 * Turns a lock rank into the words that the lock-order check prints before it aborts. The names
 * are string literals, so the call allocates nothing, takes no lock and can run while any lock is
 * held.
 */
#include "platform/lock_order.h"

namespace cubbet {

const char* LockRankName(LockRank rank) {
  // There is no default case, so a compiler that warns of unhandled enumerators points to a rank
  // added without a name.
  switch (rank) {
    case LockRank::kUnranked:
      return "an unranked lock";
    case LockRank::kStartupLock:
      return "startupLock";
    case LockRank::kSettingsUpdateLock:
      return "settingsUpdateLock";
    case LockRank::kTimerControlLock:
      return "the timer's control lock";
    case LockRank::kListSaveLock:
      return "listSaveLock";
    case LockRank::kCubbetListLock:
      return "cubbetListLock";
    case LockRank::kCubbetLock:
      return "CubbetLock";
    case LockRank::kSessionLock:
      return "sessionLock";
    case LockRank::kUploadTableLock:
      return "the lock of uploads";
    case LockRank::kLookupThrottleLock:
      return "the lock of lookupThrottle";
    case LockRank::kHostNameCacheLock:
      return "the lock of hostNames";
    case LockRank::kHostLookupQueueLock:
      return "the lock of hostLookups";
    case LockRank::kPageWriterLock:
      return "the writer lock of page";
    case LockRank::kIniFileLock:
      return "cgiIniLock or dataIniLock";
    case LockRank::kPendingPasswordLock:
      return "the lock of pendingPassword";
    case LockRank::kLogLock:
      return "logLock";
  }
  // Reached only by a value that is no enumerator.
  return "an unranked lock";
}

}  // namespace cubbet
