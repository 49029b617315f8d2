/*
 * Builds a listed cubbet in two steps: the folder is opened and claimed under the claim's lock,
 * then, with that lock given back, one update fills in the record and marks it used.
 */
#include "support/listed_cubbet.h"

#include <stdexcept>

#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"

namespace cubbet::testing {

std::shared_ptr<CubbetSlot> ClaimListedCubbet(StoreState& store, int number, const std::string& name) {
  ClaimedCubbet claim = OpenCubbetFolder(store, number);
  if (!claim) throw std::logic_error("cubbet " + std::to_string(number) + " is taken");
  ClaimCubbet(store, number, "OWNER");
  claim.lock.unlock();
  UpdateListedCubbet(store, number, *claim.slot, [&](CubbetRecord& r) {
    r.Name = name;
    r.EMail = "owner@example.test";
    r.UsedFlag = true;
  });
  return claim.slot;
}

}  // namespace cubbet::testing
