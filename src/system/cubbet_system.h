#pragma once
// The composition of the system's state: the log, the store's part, the sessions' part and what the
// start-up, the administrator pages and the timer keep. It holds no logic of its own; each module
// takes the narrowest part it needs, and the layers above the store and the sessions take this
// whole. Everything that would be global lives here, so a test builds a fresh system in a
// temporary directory.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "log/system_log.h"
#include "platform/date_time.h"
#include "platform/ranked_mutex.h"
#include "platform/stop_request.h"
#include "platform/wait_clock.h"
#include "session/session_state.h"
#include "store/store_state.h"
#include "system/deployment.h"
#include "system/pending_password.h"
#include "system/request_figures.h"
#include "timer/timer_thread.h"

namespace cubbet {

class CubbetSystem {
 public:
  // clock gives the date and time, steadyClock the time the look-up throttle and the age of the
  // client hosts kept count by, waitClock the steady time that the timer waits by.
  explicit CubbetSystem(Deployment deployment, Clock clock = LocalNow,
                        ReverseResolver resolver = SystemReverseResolver(),
                        ServerHostSource serverHost = SystemServerHost,
                        SteadyClock steadyClock = std::chrono::steady_clock::now,
                        std::shared_ptr<WaitClock> waitClock = SteadyWaitClock());
  CubbetSystem(const CubbetSystem&) = delete;
  CubbetSystem& operator=(const CubbetSystem&) = delete;

  TDateTime Now() const { return store.Now(); }
  const Deployment& deployment() const { return deployment_; }

 private:
  Deployment deployment_;

 public:
  // The locks of the parts and of this composition take their places in platform/lock_order.h.
  SystemLog log;
  StoreState store;
  SessionState session;

  std::atomic<bool> verboseMode{false};
  // Serialises the first-request start-up and SetCgiDir.
  RankedMutex startupLock{LockRank::kStartupLock};
  // Serialises the settings updates from their first change to their save, the restart of the timer
  // with the interval they leave included.
  RankedMutex settingsUpdateLock{LockRank::kSettingsUpdateLock};
  // Raised once the start-up has opened the store; the health check answers by it.
  std::atomic<bool> storeOpen{false};
  // Guarded by startupLock: a discovery has taken AliasName from a script name, so SetCgiDir knows
  // the alias whose directory it is given.
  bool aliasDiscovered = false;
  // The administrator password of an entry made before the CGI directory was known.
  PendingPassword pendingPassword;
  // Raised by the Halt once its page has been sent; the process then stops as on SIGTERM.
  StopRequest stopRequest;
  RequestFigures figures;

  // Runs SweepTick on its own thread. Declared last, so that it is destroyed first: the sweep
  // ends before anything it uses goes.
  TTimerThread timer;
};

}  // namespace cubbet
