#pragma once
// The steady time that the session layer counts by: the windows of the look-up throttle and the age
// of the host names kept. Injected, so that a test moves it.
#include <chrono>
#include <functional>

namespace cubbet {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

}  // namespace cubbet
