#pragma once
// The sweep that the timer thread runs on each tick.
#include <cstdint>

namespace cubbet {

struct SessionState;
struct StoreState;

// While the service is open: ends the visitor sessions that have been idle for longer than
// TimeOut, as tickCount (the tick count of this moment) sees them, then releases the cubbets whose
// use has expired (numbers 1 to HighestCubbet) and the claims that were never set up (every
// number), logging each.
void SweepTick(StoreState& store, SessionState& sessions, std::uint32_t tickCount);

}  // namespace cubbet
