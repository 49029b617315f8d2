#pragma once
// A cubbet claimed and set up straight through the store, as a logon and a settings post leave it:
// for the tests of the store and the start-up, which need a listed cubbet without the pages.
#include <memory>
#include <string>

#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet::testing {

// Claims cubbet number with the owner password "OWNER", names it name with an owner's mail address
// and lists it; its slot, with no lock held. Throws when the number is taken.
std::shared_ptr<CubbetSlot> ClaimListedCubbet(StoreState& store, int number, const std::string& name);

}  // namespace cubbet::testing
