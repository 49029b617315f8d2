#pragma once
// Who may read the contents of a cubbet: the rule of the pages that show or send them.
#include <memory>

#include "session/session_entry.h"
#include "store/cubbet_table.h"

namespace cubbet {

class CubbetSystem;

// The slot of cubbet n when a session bound as binding may read its contents, else nullptr: an
// administrator any cubbet in use, every other session only the cubbet it is bound to. The caller
// reads the session's binding once and decides everything else it needs from the same value.
std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, SessionBinding binding, int cubbetNumber);

}  // namespace cubbet
