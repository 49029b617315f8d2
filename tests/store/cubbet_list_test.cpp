#include "store/cubbet_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "store/cubbet_ini_site.h"
#include "store/cubbet_store.h"
#include "store/settings_file.h"

namespace cubbet {
namespace {

using Entries = std::vector<CubbetList::Entry>;
using testing::CubbetIniSite;

TEST(CubbetList, SortsByEntryTextWithoutRegardToCaseAndKeepsEqualTextsInOrder) {
  CubbetList list;
  // A case-sensitive order would put "3=Beta" before "3=alpha" and "GAMMA" before "gamma".
  list.Replace({{"5", "gamma"}, {"3", "Beta"}, {"5", "GAMMA"}, {"10", "zeta"}, {"3", "alpha"}, {"5", "Gamma"}});
  // The texts compared are "key=name": "10=zeta" comes first because '1' is below '3'. The three
  // gammas compare equal and keep the order in which Replace received them.
  EXPECT_EQ((Entries{{"10", "zeta"}, {"3", "alpha"}, {"3", "Beta"}, {"5", "gamma"}, {"5", "GAMMA"}, {"5", "Gamma"}}),
            list.Entries());
  EXPECT_EQ(6u, list.Count());
}

TEST(CubbetList, FindsAndRanksByTheKeyReadAsANumber) {
  CubbetList list;
  EXPECT_EQ(0, list.Highest());
  // "07" counts as 7, while "x" and "10x" are not numbers: they neither answer Find(0) nor count
  // towards Highest.
  list.Replace({{"07", "seven"}, {"x", "no number"}, {"9", "nine"}, {"10", "ten"}, {"10x", "no number"}});
  EXPECT_EQ("seven", list.Find(7));
  EXPECT_EQ("ten", list.Find(10));
  EXPECT_EQ(std::nullopt, list.Find(8));
  EXPECT_EQ(std::nullopt, list.Find(0));
  EXPECT_EQ(10, list.Highest());
}

TEST(CubbetList, SetAddsOrRenamesKeepingOneEntryPerNumberInSortedPlace) {
  CubbetList list;
  list.Set(2, "Beta");
  list.Set(10, "alpha");
  list.Set(3, "beta");
  list.Set(1, "first");
  // "10=" sorts before "1=": the text decides, not the number.
  EXPECT_EQ((Entries{{"10", "alpha"}, {"1", "first"}, {"2", "Beta"}, {"3", "beta"}}), list.Entries());

  list.Set(2, "renamed");
  EXPECT_EQ((Entries{{"10", "alpha"}, {"1", "first"}, {"2", "renamed"}, {"3", "beta"}}), list.Entries());

  // Entries read from a file may name a number twice; setting it leaves one.
  list.Replace({{"03", "b"}, {"3", "a"}, {"4", "d"}});
  // "03" and "3" both read as 3, so Set drops both and leaves one entry with the plain key "3".
  list.Set(3, "c");
  EXPECT_EQ((Entries{{"3", "c"}, {"4", "d"}}), list.Entries());
  EXPECT_EQ(4, list.Highest());
}

TEST(CubbetList, RemovesByNumberOrByPlace) {
  CubbetList list;
  list.Replace({{"2", "b"}, {"30", "c"}, {"02", "again"}, {"1", "a"}});
  // Takes out "2" and "02" in one call, which is why the second Remove(2) finds nothing.
  EXPECT_TRUE(list.Remove(2));
  EXPECT_EQ((Entries{{"1", "a"}, {"30", "c"}}), list.Entries());
  EXPECT_FALSE(list.Remove(2));

  // The place is an index into the sorted order, so 1 means "30=c" here, and an index equal to the
  // count throws.
  list.RemoveAt(1);
  EXPECT_EQ((Entries{{"1", "a"}}), list.Entries());
  EXPECT_EQ(1, list.Highest());
  EXPECT_THROW(list.RemoveAt(1), std::out_of_range);
  list.RemoveAt(0);
  EXPECT_EQ(0u, list.Count());
  EXPECT_EQ(0, list.Highest());
}

TEST(CubbetListFile, LoadTakesEveryEntryOfTheSectionInListOrder) {
  CubbetIniSite s;
  s.system().store.cubbetList.Set(50, "before the load");
  s.StoreDataIni(
      "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
      "[_List_]\r\n3=Beta\r\n10=alpha\r\njunk=x\r\n3=alpha\r\n\r\n"
      "[###_3_###]\r\nName=Beta\r\n");
  LoadCubbetList(s.system().store, ReadDataIni(s.system().store));
  EXPECT_EQ((Entries{{"10", "alpha"}, {"3", "alpha"}, {"3", "Beta"}, {"junk", "x"}}),
            s.system().store.cubbetList.Entries());

  s.StoreDataIni("[_Cubbet_]\r\nVersion=QZKW304\r\n");
  LoadCubbetList(s.system().store, ReadDataIni(s.system().store));
  EXPECT_EQ(0u, s.system().store.cubbetList.Count());
}

TEST(CubbetListFile, SaveWritesTheFirstNumOfCubbetsEntriesInListOrder) {
  struct Case {
    std::int32_t numOfCubbets;
    std::string listSection;
  };
  const std::vector<Case> cases = {
      {3, "\r\n[_List_]\r\n10=alpha\r\n2=Beta\r\n3=beta\r\n"},
      {4, "\r\n[_List_]\r\n10=alpha\r\n2=Beta\r\n3=beta\r\n7=gamma\r\n"},
      {9, "\r\n[_List_]\r\n10=alpha\r\n2=Beta\r\n3=beta\r\n7=gamma\r\n"},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numOfCubbets);
    CubbetIniSite s;
    s.StoreDataIni(
        "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
        "[_List_]\r\n99=stale\r\n2=Beta\r\n\r\n"
        "[###_2_###]\r\nName=Beta\r\n");
    s.system().store.cubbetList.Replace({{"2", "Beta"}, {"7", "gamma"}, {"10", "alpha"}, {"3", "beta"}});
    s.system().store.config.Update([&](TConfig& config) { config.NumOfCubbets = c.numOfCubbets; });
    SaveCubbetList(s.system().store);
    EXPECT_EQ(
        "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
        "[###_2_###]\r\nName=Beta\r\n" +
            c.listSection,
        s.DataIniText());
  }
}

TEST(CubbetListFile, SaveThatCannotWriteThrows) {
  CubbetIniSite s;
  s.system().store.config.Update(
      [&](TConfig& config) { config.DataIniFile = (s.t.site.path() / "missing" / "_Cubbet.ini").string(); });
  EXPECT_THROW(SaveCubbetList(s.system().store), std::runtime_error);
}

TEST(CubbetListFile, RacingSaversLeaveTheFileAsTheListEndsUp) {
  CubbetIniSite s;
  CubbetSystem& system = s.system();
  constexpr int kRounds = 200;
  // Each thread changes the list as the settings update and the sweep do: under cubbetListLock,
  // keeping NumOfCubbets equal to the count, and saves after leaving the lock.
  const auto changer = [&](int firstNumber) {
    for (int round = 0; round < kRounds; ++round) {
      {
        std::lock_guard guard(system.store.cubbetListLock);
        const int number = firstNumber + round % 7;
        if (round % 3 == 2) {
          system.store.cubbetList.Remove(number);
        } else {
          system.store.cubbetList.Set(number, "round " + std::to_string(round));
        }
        const auto count = static_cast<std::int32_t>(system.store.cubbetList.Count());
        system.store.config.Update([count](TConfig& config) { config.NumOfCubbets = count; });
      }
      SaveCubbetList(system.store);
    }
  };
  std::vector<std::thread> threads;
  for (const int firstNumber : {1, 11, 21, 31}) threads.emplace_back(changer, firstNumber);
  for (auto& thread : threads) thread.join();

  std::lock_guard guard(system.store.cubbetListLock);
  EXPECT_EQ(system.store.cubbetList.Entries(), ReadIniFile(s.DataIni()).SectionValues("_List_"));
}

}  // namespace
}  // namespace cubbet
