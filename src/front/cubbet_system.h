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

#include "admin/halt_ticket.h"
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
  std::vector<VirtualRoot> virtualRoots;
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

  // Lock order, outermost first: startupLock, the timer's control lock, listSaveLock,
  // cubbetListLock, a slot's CubbetLock, sessionLock, the lock of lookupThrottle, cgiIniLock or
  // dataIniLock, logLock. A thread holding one never waits for one listed before it. The timer's
  // control lock is held while the timer thread is joined, and a sweep takes every lock after it.
  //
  // The locks of the INI files and of the system log; LogLock is always the innermost.
  std::mutex cgiIniLock;
  std::mutex dataIniLock;
  std::mutex logLock;
  // Serialises the first-request start-up.
  std::mutex startupLock;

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
