#pragma once
// Whether a store that many clients have worked on still agrees with itself. Call it once the
// server and the timer have stopped.
#include <string>
#include <vector>

#include "system/cubbet_system.h"

namespace cubbet::testing {

// What disagrees, one line each; empty when everything agrees. For every cubbet in the table its
// counters in memory and in its section of _Cubbet.ini against its Content.dat (CurrentFiles the
// records, CurrentSize the sum of their sizes, FileNumber not below any record's number, numbers
// rising), every record's content file present with its size and no other file in the folder; the
// cubbet list in memory and in [_List_] against the records in use; no section and no folder of a
// number that holds no cubbet.
std::vector<std::string> StoreDisagreements(CubbetSystem& system);

}  // namespace cubbet::testing
