#include "store/cubbet_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cubbet {
namespace {

TEST(CubbetTable, SlotZeroIsAlwaysThereAndNeverACubbet) {
  CubbetTable table;
  const auto zero = table.Slot(0);
  ASSERT_NE(nullptr, zero);
  EXPECT_EQ(CubbetRecord{}, *zero->record.Get());

  // Neither Free nor Clear removes slot 0, and the refused Install leaves the same object in
  // place.
  table.Free(0);
  table.Clear();
  EXPECT_EQ(zero, table.Slot(0));
  EXPECT_THROW(table.Install(0), std::out_of_range);
  EXPECT_EQ(zero, table.Slot(0));
}

TEST(CubbetTable, OnlyNumbersOneToHundredHoldCubbets) {
  CubbetTable table;
  for (int n = 1; n <= kHighestCubbetNumber; ++n) EXPECT_EQ(nullptr, table.Slot(n)) << n;
  EXPECT_NE(nullptr, table.Install(1));
  EXPECT_NE(nullptr, table.Install(100));
  EXPECT_THROW(table.Install(101), std::out_of_range);
  EXPECT_THROW(table.Install(-1), std::out_of_range);
  // Looking up a number outside the range gives null, whereas installing there throws.
  EXPECT_EQ(nullptr, table.Slot(101));
  EXPECT_EQ(nullptr, table.Slot(-1));

  EXPECT_FALSE(IsCubbetNumber(0));
  EXPECT_TRUE(IsCubbetNumber(1));
  EXPECT_TRUE(IsCubbetNumber(100));
  EXPECT_FALSE(IsCubbetNumber(101));
}

TEST(CubbetTable, InstallReplacesTheSlotWithAFreshOneAndItsOwnLock) {
  CubbetTable table;
  const auto first = table.Install(5);
  first->record.Update([](CubbetRecord& r) { r.Name = "old"; });
  EXPECT_EQ(first, table.Slot(5));

  const auto second = table.Install(5);
  EXPECT_NE(first, second);
  EXPECT_EQ(second, table.Slot(5));
  EXPECT_EQ(CubbetRecord{}, *second->record.Get());
  EXPECT_NE(&first->CubbetLock(), &second->CubbetLock());
  EXPECT_EQ("old", first->record.Get()->Name);
}

// A claimer locks its slot before it is published, so whoever finds it in the table waits.
TEST(CubbetTable, InstallIfEmptyPublishesTheGivenSlotWithTheLockItsCallerHolds) {
  CubbetTable table;
  const auto claimed = std::make_shared<CubbetSlot>();
  std::unique_lock claimerLock(claimed->CubbetLock());
  ASSERT_TRUE(table.InstallIfEmpty(4, claimed));

  const auto found = table.Slot(4);
  EXPECT_EQ(claimed, found);
  bool taken = true;
  std::thread([&] { taken = found->CubbetLock().try_lock(); }).join();
  EXPECT_FALSE(taken);

  EXPECT_FALSE(table.InstallIfEmpty(4, std::make_shared<CubbetSlot>()));
  EXPECT_EQ(claimed, table.Slot(4));
  EXPECT_THROW(table.InstallIfEmpty(0, std::make_shared<CubbetSlot>()), std::out_of_range);
  EXPECT_THROW(table.InstallIfEmpty(101, std::make_shared<CubbetSlot>()), std::out_of_range);
}

TEST(CubbetTable, FreedSlotStaysUsableForWhoeverStillHoldsIt) {
  CubbetTable table;
  const auto held = table.Install(9);
  const auto other = table.Install(10);
  table.Free(9);
  EXPECT_EQ(nullptr, table.Slot(9));
  EXPECT_EQ(other, table.Slot(10));

  // A handler that found the slot before it was freed finishes its work on it.
  {
    std::lock_guard guard(held->CubbetLock());
    held->record.Update([](CubbetRecord& r) { r.CurrentFiles = 3; });
  }
  EXPECT_EQ(3, held->record.Get()->CurrentFiles);

  table.Clear();
  EXPECT_EQ(nullptr, table.Slot(10));
  EXPECT_NE(nullptr, table.Slot(0));
  std::lock_guard guard(other->CubbetLock());
  EXPECT_EQ(CubbetRecord{}, *other->record.Get());
}

TEST(CubbetTable, ReadersSeeWholeRecordsWhileTheLockHolderChangesThem) {
  CubbetTable table;
  const auto slot = table.Install(1);
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::atomic<int> torn{0};

  const auto reader = [&] {
    ++started;
    while (!done) {
      const auto record = slot->record.Get();
      // The writer gives Name and EMail the same round number; a mix of two rounds would differ.
      const std::string nameRound = record->Name.empty() ? "" : record->Name.substr(5);
      const std::string mailRound = record->EMail.empty() ? "" : record->EMail.substr(5);
      if (nameRound != mailRound) ++torn;
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) readers.emplace_back(reader);
  while (started < 2) std::this_thread::yield();
  for (int round = 0; round < 2000; ++round) {
    std::lock_guard guard(slot->CubbetLock());
    slot->record.Update([round](CubbetRecord& r) {
      r.Name = "name " + std::to_string(round);
      r.EMail = "mail " + std::to_string(round);
    });
  }
  done = true;
  for (auto& t : readers) t.join();

  EXPECT_EQ(0, torn.load());
  EXPECT_EQ("name 1999", slot->record.Get()->Name);
}

}  // namespace
}  // namespace cubbet
