/*
 * Keeps the slot pointers of the table under one short lock, in which they are only copied,
 * compared or swapped. Lookups hand out a shared_ptr copy, so a slot swapped out lives on with its
 * holders. Install replaces whatever stands in a slot, while InstallIfEmpty and FreeIf look and
 * change under the same lock, so that nobody can step in between.
 */
#include "store/cubbet_table.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace cubbet {

// A slot taken out of the table is let go only after the lock is left, so that its destruction
// never runs under the lock.

void CheckCubbetNumber(int n) {
  if (!IsCubbetNumber(n)) throw std::out_of_range("no cubbet number: " + std::to_string(n));
}

CubbetTable::CubbetTable() { slots_[0] = std::make_shared<CubbetSlot>(); }

std::shared_ptr<CubbetSlot> CubbetTable::Slot(int n) const {
  if (n < 0 || n > kHighestCubbetNumber) return nullptr;
  std::lock_guard guard(lock_);
  return slots_[static_cast<std::size_t>(n)];
}

std::shared_ptr<CubbetSlot> CubbetTable::SlotWithRecord(int n) const {
  // Slot 0 is filled but is no cubbet, so the number is checked before the pointer is.
  std::shared_ptr<CubbetSlot> slot = IsCubbetNumber(n) ? Slot(n) : nullptr;
  if (!slot) throw std::logic_error("cubbet " + std::to_string(n) + " has no record");
  return slot;
}

std::shared_ptr<CubbetSlot> CubbetTable::Install(int n) {
  CheckCubbetNumber(n);
  auto fresh = std::make_shared<CubbetSlot>();
  // Starts as the new slot and comes out of the swap holding the old one, while fresh keeps a
  // second reference to return.
  std::shared_ptr<CubbetSlot> previous = fresh;
  {
    std::lock_guard guard(lock_);
    std::swap(slots_[static_cast<std::size_t>(n)], previous);
  }
  return fresh;
}

bool CubbetTable::InstallIfEmpty(int n, std::shared_ptr<CubbetSlot> slot) {
  CheckCubbetNumber(n);
  std::lock_guard guard(lock_);
  auto& current = slots_[static_cast<std::size_t>(n)];
  if (current) return false;
  current = std::move(slot);
  return true;
}

void CubbetTable::Free(int n) {
  if (!IsCubbetNumber(n)) return;
  std::shared_ptr<CubbetSlot> previous;
  {
    std::lock_guard guard(lock_);
    std::swap(slots_[static_cast<std::size_t>(n)], previous);
  }
}

bool CubbetTable::FreeIf(int n, const std::shared_ptr<CubbetSlot>& slot) {
  if (!IsCubbetNumber(n)) return false;
  std::shared_ptr<CubbetSlot> previous;
  {
    std::lock_guard guard(lock_);
    auto& current = slots_[static_cast<std::size_t>(n)];
    // Compares the objects, not the number: after a release and a new claim, slot n holds another
    // object, which a late caller must not empty.
    if (current != slot) return false;
    std::swap(current, previous);
  }
  return true;
}

void CubbetTable::Clear() {
  std::array<std::shared_ptr<CubbetSlot>, kHighestCubbetNumber + 1> previous;
  {
    std::lock_guard guard(lock_);
    // Starts at 1, as slot 0 keeps its zeroed slot.
    for (int n = 1; n <= kHighestCubbetNumber; ++n) {
      std::swap(slots_[static_cast<std::size_t>(n)], previous[static_cast<std::size_t>(n)]);
    }
  }
}

}  // namespace cubbet
