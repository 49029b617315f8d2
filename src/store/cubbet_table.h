#pragma once
// The cubbet table: slots 0 to 100, each empty or holding one claimed cubbet with its lock. Slot 0
// always holds a zeroed slot and never stands for a cubbet.
#include <array>
#include <memory>
#include <mutex>

#include "platform/ranked_mutex.h"
#include "platform/snapshot.h"
#include "store/cubbet_record.h"

namespace cubbet {

// No number above this is a cubbet, whatever MaxCubbet says.
inline constexpr int kHighestCubbetNumber = 100;

constexpr bool IsCubbetNumber(int n) { return n >= 1 && n <= kHighestCubbetNumber; }
// Throws std::out_of_range unless IsCubbetNumber(n).
void CheckCubbetNumber(int n);

// One claimed cubbet. Readers take record.Get() without the lock and see a whole record; writers
// hold its CubbetLock alone while they change the record through record.Update. The same lock guards
// the cubbet's Content.dat and content files: a reader of them (the contents list, a display, a
// download) takes it shared, beside the other readers, and whatever changes them takes it alone.
class CubbetSlot {
 public:
  RankedSharedMutex& CubbetLock() { return lock_; }

  // Set once the cubbet is released, under CubbetLock() held alone; read under CubbetLock(). A handler that finds its
  // slot released after taking the lock treats the cubbet as gone.
  bool Released() const { return released_; }
  void MarkReleased() { released_ = true; }

  Snapshot<CubbetRecord> record;

 private:
  RankedSharedMutex lock_{LockRank::kCubbetLock};
  bool released_ = false;
};

// A handler that found a slot keeps the shared_ptr for as long as it uses it: a slot freed meanwhile
// stays valid, lock included, until its last holder lets go.
class CubbetTable {
 public:
  CubbetTable();
  CubbetTable(const CubbetTable&) = delete;
  CubbetTable& operator=(const CubbetTable&) = delete;

  // nullptr for an empty slot or a number outside 0 to 100.
  std::shared_ptr<CubbetSlot> Slot(int n) const;
  // The slot of cubbet n (1 to 100), which its caller knows to own a record; std::logic_error when
  // it does not.
  std::shared_ptr<CubbetSlot> SlotWithRecord(int n) const;
  // Puts a fresh zeroed slot with a new lock into slot n (1 to 100), replacing what was there.
  // Throws std::out_of_range for any other number.
  std::shared_ptr<CubbetSlot> Install(int n);
  // In one step: when slot n (1 to 100) is empty, puts slot there and returns true; otherwise
  // returns false. The caller may hold the slot's lock already, so that nobody who finds the slot
  // can take the lock before the caller. Throws std::out_of_range for any other number.
  bool InstallIfEmpty(int n, std::shared_ptr<CubbetSlot> slot);
  // Empties slot n; numbers outside 1 to 100 leave the table as it is.
  void Free(int n);
  // Empties slot n only while it still holds slot; false when it holds something else.
  bool FreeIf(int n, const std::shared_ptr<CubbetSlot>& slot);
  // Empties slots 1 to 100.
  void Clear();

 private:
  // Guards only the pointers; a slot is never created or destroyed while it is held.
  mutable std::mutex lock_;
  std::array<std::shared_ptr<CubbetSlot>, kHighestCubbetNumber + 1> slots_;
};

}  // namespace cubbet
