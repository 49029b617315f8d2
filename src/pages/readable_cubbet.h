#pragma once
// Who may read the contents of a cubbet, and so who may add to it at all.
#include <memory>

#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"

namespace cubbet {

class CubbetSystem;

// The slot of cubbet n when a session of this binding may read its contents, else nullptr: an
// administrator session any cubbet in use, any other session only the cubbet it is bound to. The
// caller reads the session's binding once for the whole decision, so that the rights and the
// cubbet they hold for are one pair.
std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, SessionBinding binding, int cubbetNumber);

// The same for a session that CheckSession found; nullptr for none.
std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, const SessionRef& session, int cubbetNumber);

}  // namespace cubbet
