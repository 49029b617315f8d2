#pragma once
// The system's lock order, written once: the locks that it names, outermost first. A thread that
// holds one never waits for one listed before it. Several locks of one rank are held together only
// where the rank says so. Each RankedMutex, and the RankedSharedMutex of each CubbetLock, is given its
// rank here, and a debug build checks the order at every lock taken, shared or alone
// (platform/ranked_mutex.h).
//
// The timer's control lock is held while the timer thread is joined, and a sweep takes every lock
// after it. Only a change of the data folder holds several CubbetLocks, under cubbetListLock. The
// internal locks of a snapshot's readers and of the cubbet table guard a pointer each, take nothing
// inside and are not ranked.
#include <cstdint>

namespace cubbet {

enum class LockRank : std::uint8_t {
  kUnranked,             // a lock outside the order, such as the writer lock of a snapshot that takes nothing inside
  kStartupLock,          // CubbetSystem: the first-request start-up and SetCgiDir
  kSettingsUpdateLock,   // CubbetSystem: a settings update from its first change to its save
  kTimerControlLock,     // TTimerThread: Start and Stop
  kListSaveLock,         // StoreState: a save of the cubbet list
  kCubbetListLock,       // StoreState: the cubbet list and the UsedFlag changes
  kCubbetLock,           // CubbetSlot: one cubbet's record and Content.dat, shared by its readers; several only for a
                         // data folder change
  kSessionLock,          // SessionState: the session table and the halt ticket
  kUploadTableLock,      // UploadTable: the resumable uploads and their outcomes; under sessionLock as a session ends
  kLookupThrottleLock,   // LookupThrottle: the failed look-ups per client
  kHostNameCacheLock,    // HostNameCache: the hosts of client addresses found lately
  kHostLookupQueueLock,  // HostLookupWorkers: the queue of host lookups and their answers
  kPageWriterLock,       // StoreState::page: held while [_HTML_] is written
  kIniFileLock,          // StoreState: cgiIniLock or dataIniLock, never both
  kPendingPasswordLock,  // PendingPassword
  kLogLock,              // SystemLog: always the innermost
};
inline constexpr int kLockRanks = static_cast<int>(LockRank::kLogLock) + 1;

// The rank's name as the code spells the lock: "cubbetListLock", "CubbetLock", ...
const char* LockRankName(LockRank rank);

}  // namespace cubbet
