#include "store/overdue_cubbet.h"

#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"

namespace cubbet {
namespace {

constexpr TDateTime kDaysToSetUp = 1.0;

}  // namespace

Overdue OverdueOf(const CubbetRecord& record, TDateTime now) {
  const TDateTime idle = now - record.LastDay;
  // The limit itself is not yet overdue: with Maxdays 10, an idle time of 10.0 gives None and 10.5
  // gives Expired. Maxdays of 0 or less never expires.
  if (record.UsedFlag) return record.Maxdays > 0 && idle > record.Maxdays ? Overdue::Expired : Overdue::None;
  return idle > kDaysToSetUp ? Overdue::NeverSetUp : Overdue::None;
}

bool ReleaseOverdueCubbet(StoreState& store, int number, Overdue reason, TDateTime now) {
  if (reason == Overdue::None) return false;
  return ReleaseCubbet(store, number,
                       {[&](const CubbetRecord& record) { return OverdueOf(record, now) == reason; }, true});
}

}  // namespace cubbet
