/*
 * Reports the timer from its atomic id and handle, without taking the lock that Start and Stop
 * hold.
 */
#include "timer/timer_state_log.h"

#include <cstdint>
#include <string>

namespace cubbet {

void LogTimerState(const TTimerThread& timer, const TConfig& config, SystemLog& log, std::string_view indent) {
  const std::string prefix(indent);
  // Read once, so that the test and the line agree even when the timer stops in between; the
  // handle is read later and may be 0 by then.
  const std::uint32_t timerId = timer.TimerId();
  if (timerId == 0) {
    log.Write(prefix + "Timer Stop");
    return;
  }
  log.Write(prefix + "Timer ID       = " + std::to_string(timerId) +
            " ;   Timer Handle   = " + std::to_string(timer.Handle()));
  log.Write(prefix + "Timer Interval = " + std::to_string(config.TimerInterval) +
            " ;   Sleep Interval = " + std::to_string(config.SleepInterval));
}

}  // namespace cubbet
