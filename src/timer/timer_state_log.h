#pragma once
// The log lines that say whether the timer runs, as the start-up summary and the settings update
// write them.
#include <string_view>

namespace cubbet {

class CubbetSystem;

// "Timer ID       = " with the timer's id and thread, then "Timer Interval = " with the interval and
// the sleep value, while the timer runs; else the one line "Timer Stop". Every line begins with indent.
void LogTimerState(CubbetSystem& system, std::string_view indent);

}  // namespace cubbet
