#include "timer/timer_state_log.h"

#include <cstdint>
#include <string>

#include "system/cubbet_system.h"
#include "log/system_log.h"

namespace cubbet {

void LogTimerState(CubbetSystem& system, std::string_view indent) {
  const std::string prefix(indent);
  const std::uint32_t timerId = system.timer.TimerId();
  if (timerId == 0) {
    WriteSystemLog(system, prefix + "Timer Stop");
    return;
  }
  const auto config = system.config.Get();
  WriteSystemLog(system, prefix + "Timer ID       = " + std::to_string(timerId) +
                             " ;   Timer Handle   = " + std::to_string(system.timer.Handle()));
  WriteSystemLog(system, prefix + "Timer Interval = " + std::to_string(config->TimerInterval) +
                             " ;   Sleep Interval = " + std::to_string(config->SleepInterval));
}

}  // namespace cubbet
