/*
 * Builds the parts in the order the class declares them and joins them by callbacks: the log asks
 * the store for its directory, the store has sessions unbound when the use of a cubbet ends, and
 * the timer sweeps both.
 */
#include "system/cubbet_system.h"

#include <utility>

#include "timer/sweep_tick.h"

namespace cubbet {

// The log gets a copy of clock before the store takes it by move. The log's function reads
// store.config, which is constructed after the log, so it must not be called until the store
// stands.
CubbetSystem::CubbetSystem(Deployment deployment, Clock clock, ReverseResolver resolver, ServerHostSource serverHost,
                           SteadyClock steadyClock, std::shared_ptr<WaitClock> waitClock)
    : deployment_(std::move(deployment)),
      log([this] { return store.config.Get()->CgiDirectory; }, clock),
      store(log, deployment_.maskKey, deployment_.serverFolders, std::move(clock),
            [this](int cubbetNumber) { UnbindSessions(session, cubbetNumber); }),
      session(store.config, log, {deployment_.sessionsPerAddress, deployment_.failedLookupsPerAddress},
              std::move(steadyClock), std::move(resolver), std::move(serverHost)),
      timer(TimerHooks{[this](std::uint32_t tickCount) { SweepTick(store, session, tickCount); },
                       [this](const std::string& text) { return log.Write(text); },
                       [this](const std::string& text) { ReportInternalError(log, text); }},
            std::move(waitClock)) {}

}  // namespace cubbet
