#include "system/cubbet_system.h"

#include <utility>

#include "log/system_log.h"
#include "router/web_module.h"
#include "timer/sweep_tick.h"

namespace cubbet {

CubbetSystem::CubbetSystem(Deployment deployment, Clock clock, ReverseResolver resolver, ServerHostSource serverHost,
                           SteadyClock steadyClock, std::shared_ptr<WaitClock> waitClock)
    : lookupThrottle(deployment.failedLookupsPerAddress, std::move(steadyClock)),
      deployment_(std::move(deployment)),
      clock_(std::move(clock)),
      resolver_(std::move(resolver)),
      serverHost_(std::move(serverHost)),
      timer(TimerHooks{[this](std::uint32_t tickCount) { SweepTick(*this, tickCount); },
                       [this](const std::string& text) { return WriteSystemLog(*this, text); },
                       [this](const std::string& text) { ReportInternalError(*this, text); }},
            std::move(waitClock)) {}

}  // namespace cubbet
