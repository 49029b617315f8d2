#pragma once
// What the store keeps in memory: the settings and page parameters read from _Cubbet.ini, the
// cubbet table and list, and the locks that order their changes and the writes of the INI files.
// The functions of store/ take this and nothing else of the system.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "log/system_log.h"
#include "platform/date_time.h"
#include "platform/ranked_mutex.h"
#include "platform/snapshot.h"
#include "store/cubbet_list.h"
#include "store/cubbet_table.h"
#include "store/server_folders.h"
#include "store/settings_types.h"

namespace cubbet {

struct StoreState {
  // Called when the use of a cubbet ends, before its number is free for a new claim: the sessions
  // bound to it are unbound then, which the store itself knows nothing of.
  using UseEndedHook = std::function<void(int cubbetNumber)>;

  StoreState(SystemLog& systemLog, std::uint8_t key, ServerFolders folders, Clock clock, UseEndedHook useEndedHook)
      : log(systemLog),
        maskKey(key),
        serverFolders(std::move(folders)),
        useEnded(std::move(useEndedHook)),
        clock_(std::move(clock)) {}
  StoreState(const StoreState&) = delete;
  StoreState& operator=(const StoreState&) = delete;

  TDateTime Now() const { return clock_(); }

  SystemLog& log;
  const std::uint8_t maskKey;  // K of MaskText
  const ServerFolders serverFolders;
  const UseEndedHook useEnded;

  Snapshot<TConfig> config;
  Snapshot<PageParameters> page{LockRank::kPageWriterLock};
  std::atomic<bool> scrambledPasswords{false};
  // True from the moment a start-up begins to load the store until it has read the records of the
  // listed cubbets. The timer runs from early in the start-up, and meanwhile the cubbet table holds
  // slots whose records are still zeroed (never set up, their last day long past): the sweep leaves
  // the cubbets alone until the table is whole. A start-up that fails on the way leaves it set.
  std::atomic<bool> cubbetTableLoading{false};

  CubbetTable cubbets;
  CubbetList cubbetList;
  // Guards cubbetList, NumOfCubbets, HighestCubbet and the UsedFlag changes; it is taken before a
  // CubbetLock and before sessionLock, and left before SaveCubbetList is called.
  RankedMutex cubbetListLock{LockRank::kCubbetListLock};
  // Held by every save of the list from before it copies the list until the file is written, so that
  // two savers do not interleave and the last to write has the newest list; a change of the list
  // with one cubbet's section (settings, release) holds it from the change on.
  RankedMutex listSaveLock{LockRank::kListSaveLock};
  // The locks of Cubbet.ini in the CGI directory and of _Cubbet.ini in the INI directory.
  RankedMutex cgiIniLock{LockRank::kIniFileLock};
  RankedMutex dataIniLock{LockRank::kIniFileLock};

 private:
  Clock clock_;
};

}  // namespace cubbet
