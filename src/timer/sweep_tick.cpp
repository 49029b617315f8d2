#include "timer/sweep_tick.h"

#include <memory>
#include <string>

#include "platform/cp932.h"
#include "session/session_state.h"
#include "store/cubbet_table.h"
#include "store/overdue_cubbet.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

using namespace literals;

// A busy session has a long request working in it, and one never stamped has not yet completed
// its first; neither is idle. The difference is unsigned, so the wrap of the tick count is harmless.
// A request may stamp its session after the sweep read the tick count: that stamp lies ahead of the
// count (its difference past half the range), and the session was just used, not idle for weeks.
void EndIdleSessions(SessionState& sessions, std::uint32_t timeOut, std::uint32_t tickCount) {
  if (timeOut == 0) return;
  constexpr std::uint32_t kAhead = 0x80000000u;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    const SessionRef session = SessionAt(sessions, slot);
    if (!session || session.entry->Busy) continue;
    const std::uint32_t lastTick = session.entry->LastTick;
    const auto idle = static_cast<std::uint32_t>(tickCount - lastTick);
    if (lastTick == 0 || idle <= timeOut || idle >= kAhead) continue;
    if (CloseSession(sessions, session)) {
      sessions.log.Write("*** TimeOut Logoff ; Session[" + std::to_string(slot) + "]");
    }
  }
}

// A claim that was never set up may lie above the highest listed number, so every slot is looked
// at; expiry concerns listed cubbets only. Nothing is released while a start-up loads the table.
void ReleaseOverdueCubbets(StoreState& store) {
  if (store.cubbetTableLoading) return;
  const int highest = store.config.Get()->HighestCubbet;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    const std::shared_ptr<CubbetSlot> slot = store.cubbets.Slot(number);
    if (!slot) continue;
    const TDateTime now = store.Now();
    const Overdue reason = OverdueOf(*slot->record.Get(), now);
    if (reason == Overdue::None || (reason == Overdue::Expired && number > highest)) continue;
    if (!ReleaseOverdueCubbet(store, number, reason, now)) continue;
    const std::string line = reason == Overdue::Expired ? "*** 使用期限切れカベットの解放 ; Cubbet["_sj
                                                        : "*** 未設定カベットの解放 ; Cubbet["_sj;
    store.log.Write(line + std::to_string(number) + "]");
  }
}

}  // namespace

void SweepTick(StoreState& store, SessionState& sessions, std::uint32_t tickCount) {
  const auto config = store.config.Get();
  if (!config->Status) return;
  EndIdleSessions(sessions, config->TimeOut, tickCount);
  ReleaseOverdueCubbets(store);
}

}  // namespace cubbet
