#pragma once
// The log lines that say whether the timer runs, as the start-up summary and the settings update
// write them.
#include <string_view>

#include "log/system_log.h"
#include "store/settings_types.h"
#include "timer/timer_thread.h"

namespace cubbet {

// "Timer ID       = " with the timer's id and thread, then "Timer Interval = " with the interval and
// the sleep value of config, while the timer runs; else the one line "Timer Stop". Every line begins
// with indent.
void LogTimerState(const TTimerThread& timer, const TConfig& config, SystemLog& log, std::string_view indent);

}  // namespace cubbet
