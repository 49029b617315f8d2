/*
 * Turns a session's two marks into a test result, through one check that both public functions
 * share.
 */
#include "support/session_marks.h"

#include <cstdint>

namespace cubbet::testing {
namespace {

::testing::AssertionResult MarksAre(const SessionEntry& entry, bool stamped) {
  // Each mark is read once, so the failure message shows the very values that were tested.
  const std::uint32_t lastTick = entry.LastTick;
  const bool busy = entry.Busy;
  // With a stamp expected, LastTick 120 passes and 0 fails; a busy session fails either way.
  if ((lastTick != 0) == stamped && !busy) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "LastTick " << lastTick
                                       << (stamped ? " (a stamp expected)" : " (none expected)") << ", Busy "
                                       << (busy ? "true" : "false");
}

}  // namespace

::testing::AssertionResult StampedAndNotBusy(const SessionEntry& entry) { return MarksAre(entry, true); }

::testing::AssertionResult UnstampedAndNotBusy(const SessionEntry& entry) { return MarksAre(entry, false); }

}  // namespace cubbet::testing
