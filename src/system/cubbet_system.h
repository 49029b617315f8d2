#pragma once
// The one object that owns the system's state: settings, page parameters, locks and the services
// that handlers use. Everything that would be global lives here, so a test builds a fresh system in
// a temporary directory.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "session/halt_ticket.h"
#include "system/pending_password.h"
#include "platform/date_time.h"
#include "platform/snapshot.h"
#include "platform/stop_request.h"
#include "platform/wait_clock.h"
#include "session/host_lookup.h"
#include "session/lookup_throttle.h"
#include "session/session_table.h"
#include "store/cubbet_list.h"
#include "store/cubbet_table.h"
#include "store/settings_types.h"
#include "timer/timer_thread.h"

namespace cubbet {

inline constexpr std::uint8_t kDefaultMaskKey = 0xA7;

// A virtual directory of the web server: its alias (lower case, without slashes) and physical path.
struct VirtualRoot {
  std::string alias;
  std::string physicalDirectory;
};

// Settings of the deployment that do not live in the INI files.
struct Deployment {
  // Where discovery finds the module's directory. A server started with --dir names it: its mount
  // table stands for the web server's registry of virtual roots. One started without --dir cannot:
  // the metabase file (if one is named), the probe file and the Configuration page find it then.
  bool namesDirectory = true;
  std::vector<VirtualRoot> virtualRoots;
  std::string metabaseFile;                // --server-config; empty when none is named
  std::string inetsrvDirectory;            // --state-dir: holds the probe files
  std::uint8_t maskKey = kDefaultMaskKey;  // K of MaskText
  std::string verboseCode;                 // empty matches no password
  // What one client (IPv6: one /64) may take of the shared session table: live visitor sessions,
  // and unknown session texts a minute before its look-ups are suspended for a minute.
  int sessionsPerAddress = 10;
  int failedLookupsPerAddress = 100;
};

class CubbetSystem {
 public:
  // clock gives the date and time, steadyClock the time the look-up throttle counts by, waitClock
  // the steady time that the timer waits by.
  explicit CubbetSystem(Deployment deployment, Clock clock = LocalNow,
                        ReverseResolver resolver = SystemReverseResolver(),
                        ServerHostSource serverHost = SystemServerHost,
                        SteadyClock steadyClock = std::chrono::steady_clock::now,
                        std::shared_ptr<WaitClock> waitClock = SteadyWaitClock());
  CubbetSystem(const CubbetSystem&) = delete;
  CubbetSystem& operator=(const CubbetSystem&) = delete;

  TDateTime Now() const { return clock_(); }
  const Deployment& deployment() const { return deployment_; }
  const ReverseResolver& resolver() const { return resolver_; }
  const ServerHostSource& serverHost() const { return serverHost_; }

  Snapshot<TConfig> config;
  Snapshot<PageParameters> page;
  std::atomic<bool> scrambledPasswords{false};
  std::atomic<bool> verboseMode{false};
  // True from the moment a start-up begins to load the store until it has read the records of the
  // listed cubbets. The timer runs from early in the start-up, and meanwhile the cubbet table holds
  // slots whose records are still zeroed (never set up, their last day long past): the sweep leaves
  // the cubbets alone until the table is whole. A start-up that fails on the way leaves it set.
  std::atomic<bool> cubbetTableLoading{false};

  // Lock order, outermost first: startupLock, settingsUpdateLock, the timer's control lock,
  // listSaveLock, cubbetListLock, a slot's CubbetLock, sessionLock, the lock of lookupThrottle, the
  // writer lock of page (held while [_HTML_] is written), cgiIniLock or dataIniLock, the lock of
  // pendingPassword, logLock. A thread holding one never waits for one listed before it. The timer's
  // control lock is held while the timer thread is joined, and a sweep takes every lock after it.
  // Only a change of the data folder holds several CubbetLocks, under CubbetListLock.
  //
  // The locks of the INI files and of the system log; LogLock is always the innermost.
  std::mutex cgiIniLock;
  std::mutex dataIniLock;
  std::mutex logLock;
  // Serialises the first-request start-up and SetCgiDir.
  std::mutex startupLock;
  // Serialises the settings updates from their first change to their save, the restart of the timer
  // with the interval they leave included.
  std::mutex settingsUpdateLock;
  // Guarded by startupLock: a discovery has taken AliasName from a script name, so SetCgiDir knows
  // the alias whose directory it is given.
  bool aliasDiscovered = false;
  // The administrator password of an entry made before the CGI directory was known.
  PendingPassword pendingPassword;

  CubbetTable cubbets;
  CubbetList cubbetList;
  // Guards cubbetList, NumOfCubbets, HighestCubbet and the UsedFlag changes; it is taken before a
  // CubbetLock and before SessionLock, and left before SaveCubbetList is called.
  std::mutex cubbetListLock;
  // Held by every save of the list from before it copies the list until the file is written, so that
  // two savers do not interleave and the last to write has the newest list; a change of the list
  // with one cubbet's section (settings, release) holds it from the change on.
  std::mutex listSaveLock;

  SessionTable sessions;
  // Guards the session table (which slots are occupied, the administrator slot), SessionCount and
  // the halt ticket. No other lock is taken while it is held (the settings snapshot's own locks
  // excepted), and it is never held across a host lookup.
  std::mutex sessionLock;
  HaltTicket haltTicket;
  // The failed session look-ups per client, under a lock of its own.
  LookupThrottle lookupThrottle;
  // Raised by the Halt once its page has been sent; the process then stops as on SIGTERM.
  StopRequest stopRequest;

 private:
  Deployment deployment_;
  Clock clock_;
  ReverseResolver resolver_;
  ServerHostSource serverHost_;

 public:
  // Runs SweepTick on its own thread. Declared last, so that it is destroyed first: the sweep
  // ends before anything it uses goes.
  TTimerThread timer;
};

}  // namespace cubbet
