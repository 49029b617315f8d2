#include "store/overdue_cubbet.h"

#include <cstdint>
#include <memory>
#include <mutex>

#include "front/cubbet_system.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"

namespace cubbet {
namespace {

constexpr TDateTime kDaysToSetUp = 1.0;

// Called under CubbetListLock. The list holds exactly the cubbets that are set up (it changes with
// UsedFlag under that lock), so its highest number is the next listed cubbet; a slot that another
// release has marked but not yet emptied is no longer in it.
void TakeOffList(CubbetSystem& system, int number) {
  system.cubbetList.Remove(number);
  system.config.Update([&](TConfig& c) {
    c.NumOfCubbets = static_cast<std::int32_t>(system.cubbetList.Count());
    if (number >= c.HighestCubbet) c.HighestCubbet = system.cubbetList.Highest();
  });
}

}  // namespace

Overdue OverdueOf(const CubbetRecord& record, TDateTime now) {
  const TDateTime idle = now - record.LastDay;
  if (record.UsedFlag) return record.Maxdays > 0 && idle > record.Maxdays ? Overdue::Expired : Overdue::None;
  return idle > kDaysToSetUp ? Overdue::NeverSetUp : Overdue::None;
}

bool ReleaseOverdueCubbet(CubbetSystem& system, int number, Overdue reason, TDateTime now) {
  const std::shared_ptr<CubbetSlot> slot =
      IsCubbetNumber(number) && reason != Overdue::None ? system.cubbets.Slot(number) : nullptr;
  if (!slot) return false;
  const bool listed = reason == Overdue::Expired;
  {
    // The order of the settings post: what it changes between the sweep's look and this point is
    // seen here, and once the slot is marked it finds the cubbet gone and cannot list it again.
    std::lock_guard listGuard(system.cubbetListLock);
    // A request holding the lock is working in the cubbet; waiting for it here would hold up every
    // user of the list.
    std::unique_lock cubbetGuard(slot->Lock(), std::try_to_lock);
    if (!cubbetGuard.owns_lock() || slot->Released() || OverdueOf(*slot->record.Get(), now) != reason) {
      return false;
    }
    slot->MarkReleased();
    if (listed) TakeOffList(system, number);
  }
  try {
    if (listed) SaveCubbetList(system);
  } catch (...) {
    // A marked slot left in the table could never be claimed again.
    CompleteRelease(system, number, slot);
    throw;
  }
  CompleteRelease(system, number, slot);
  return true;
}

}  // namespace cubbet
