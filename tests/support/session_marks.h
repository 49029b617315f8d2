#pragma once
// What a handler leaves on the session that it ran for: the stamp of its use (LastTick) only when
// it served the request, and no busy mark, however the request ended.
#include <gtest/gtest.h>

#include "session/session_entry.h"

namespace cubbet::testing {

// The session was used: stamped, and no longer busy.
::testing::AssertionResult StampedAndNotBusy(const SessionEntry& entry);
// The request was refused or failed: no stamp, and no longer busy.
::testing::AssertionResult UnstampedAndNotBusy(const SessionEntry& entry);

}  // namespace cubbet::testing
