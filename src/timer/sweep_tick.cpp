#include "timer/sweep_tick.h"

#include <memory>
#include <string>

#include "system/cubbet_system.h"
#include "log/system_log.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"
#include "store/overdue_cubbet.h"

namespace cubbet {
namespace {

using namespace literals;

// A busy session has a long request working in it, and one never stamped has not yet completed
// its first; neither is idle. The difference is unsigned, so the wrap of the tick count is harmless.
void EndIdleSessions(CubbetSystem& system, std::uint32_t timeOut, std::uint32_t tickCount) {
  if (timeOut == 0) return;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    const SessionRef session = SessionAt(system, slot);
    if (!session || session.entry->Busy) continue;
    const std::uint32_t lastTick = session.entry->LastTick;
    if (lastTick == 0 || static_cast<std::uint32_t>(tickCount - lastTick) <= timeOut) continue;
    if (CloseSession(system, session)) {
      WriteSystemLog(system, "*** TimeOut Logoff ; Session[" + std::to_string(slot) + "]");
    }
  }
}

// A claim that was never set up may lie above the highest listed number, so every slot is looked
// at; expiry concerns listed cubbets only. Nothing is released while a start-up loads the table.
void ReleaseOverdueCubbets(CubbetSystem& system) {
  if (system.cubbetTableLoading) return;
  const int highest = system.config.Get()->HighestCubbet;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    const std::shared_ptr<CubbetSlot> slot = system.cubbets.Slot(number);
    if (!slot) continue;
    const TDateTime now = system.Now();
    const Overdue reason = OverdueOf(*slot->record.Get(), now);
    if (reason == Overdue::None || (reason == Overdue::Expired && number > highest)) continue;
    if (!ReleaseOverdueCubbet(system, number, reason, now)) continue;
    const std::string line = reason == Overdue::Expired ? "*** 使用期限切れカベットの解放 ; Cubbet["_sj
                                                        : "*** 未設定カベットの解放 ; Cubbet["_sj;
    WriteSystemLog(system, line + std::to_string(number) + "]");
  }
}

}  // namespace

void SweepTick(CubbetSystem& system, std::uint32_t tickCount) {
  const auto config = system.config.Get();
  if (!config->Status) return;
  EndIdleSessions(system, config->TimeOut, tickCount);
  ReleaseOverdueCubbets(system);
}

}  // namespace cubbet
