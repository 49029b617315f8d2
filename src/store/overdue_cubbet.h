#pragma once
// Cubbets whose use is over by age: set up but left unused for longer than their Maxdays, or claimed
// and not set up within a day. The sweep finds them; their release happens here, where the records
// and the cubbet list are kept.
#include "platform/date_time.h"
#include "store/cubbet_record.h"

namespace cubbet {

struct StoreState;

enum class Overdue {
  None,
  Expired,     // set up, and LastDay more than Maxdays (above 0) days before now
  NeverSetUp,  // not set up, and LastDay more than one day before now
};

Overdue OverdueOf(const CubbetRecord& record, TDateTime now);

// Releases cubbet n (ReleaseCubbet) when, looked at again under cubbetListLock and its CubbetLock,
// it is still overdue for the same reason at now; an expired cubbet leaves the list with its
// section. False, changing nothing, when the cubbet is not overdue for that reason any more, is
// gone, or its CubbetLock is held by a request (the next sweep looks again). Throws as
// ReleaseCubbet does, once the cubbet is released all the same.
bool ReleaseOverdueCubbet(StoreState& store, int number, Overdue reason, TDateTime now);

}  // namespace cubbet
