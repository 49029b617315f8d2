#include "store/cubbet_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "store/cubbet_data_site.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_ini_site.h"
#include "store/cubbet_record.h"
#include "store/settings_file.h"
#include "store/store_state.h"
#include "support/list_in_step.h"

namespace cubbet {

// Readable failures for whole-record comparisons; found by argument-dependent lookup.
static void PrintTo(const CubbetRecord& r, std::ostream* out) {
  *out << "{Name=" << ::testing::PrintToString(r.Name) << " OwnerPW=" << ::testing::PrintToString(r.OwnerPW)
       << " PublicPW=" << ::testing::PrintToString(r.PublicPW) << " EMail=" << r.EMail << " UsedFlag=" << r.UsedFlag
       << " PublicFlag=" << r.PublicFlag << " PublicWrite=" << r.PublicWrite << " ObjectTag=" << r.ObjectTag
       << " StartDay=" << DateTimeToText(r.StartDay) << " LastDay=" << DateTimeToText(r.LastDay)
       << " Maxdays=" << r.Maxdays << " CurrentFiles=" << r.CurrentFiles << " MaxFiles=" << r.MaxFiles
       << " FileNumber=" << r.FileNumber << " CurrentSize=" << r.CurrentSize << " MaxSize=" << r.MaxSize << "}";
}

namespace {

using namespace cubbet::literals;
using testing::CubbetIniSite;

// The test system's clock stands at kClaimed unless a test sets it, so a claim is expected to
// carry this date. In the file the hour has no leading zero ("9:05:33"), and kMidnight is written
// as a date without a time.
const TDateTime kClaimed = EncodeDateTime({2003, 11, 20, 9, 5, 33, 0});
const TDateTime kMidnight = EncodeDateTime({2003, 12, 1, 0, 0, 0, 0});

// The values differ from those of a fresh record in most fields, and include a negative MaxFiles
// and a name in code page 932, so that a lost or swapped field shows. The passwords are in their
// in-memory form, made with the system's mask key, not in the form the file holds.
CubbetRecord SampleRecord(CubbetSystem& system) {
  const std::uint8_t key = system.deployment().maskKey;
  CubbetRecord r;
  r.Name = "わたしの箱"_sj;
  r.OwnerPW = PasswordInMemory("Secret1", key);
  r.PublicPW = PasswordInMemory("share", key);
  r.EMail = "owner@example.test";
  r.UsedFlag = true;
  r.PublicWrite = true;
  r.StartDay = kClaimed;
  r.LastDay = kMidnight;
  r.CurrentFiles = 3;
  r.MaxFiles = -1;
  r.FileNumber = 17;
  r.CurrentSize = 123456;
  r.MaxSize = 5;
  return r;
}

// LoadCubbetRecord over the file as it stands, the erasure that it asks for written at once.
int LoadRecordAndErase(StoreState& store, int number) {
  std::vector<IniChange> changes;
  const int result = LoadCubbetRecord(store, number, ReadDataIni(store), changes);
  for (const IniChange& change : changes) EXPECT_TRUE(UpdateIniFile(store.config.Get()->DataIniFile, change));
  return result;
}

void PutRecord(CubbetSystem& system, int number, const CubbetRecord& record) {
  system.store.cubbets.Install(number)->record.Set(record);
}

// Checks that the OwnerPW and PublicPW values of text hold the given passwords in stored form (40
// digits, or empty for an empty password) and returns text with each stored value as "<stored>".
std::string CheckStoredPasswords(const std::string& text, const std::string& ownerPW, const std::string& publicPW) {
  std::string rest = text;
  std::string result;
  // The value may be empty, so the line of an empty password is still found and counted.
  const std::regex line("(OwnerPW|PublicPW)=([^\r]*)\r\n");
  std::smatch match;
  int found = 0;
  while (std::regex_search(rest, match, line)) {
    const std::string stored = match[2];
    const std::string& expected = match[1] == "OwnerPW" ? ownerPW : publicPW;
    SCOPED_TRACE(match[1].str());
    if (expected.empty()) {
      EXPECT_EQ("", stored);
    } else {
      EXPECT_TRUE(std::regex_match(stored, std::regex("[0-9A-F]{40}"))) << stored;
      // The digits are turned back into the in-memory form, because that is the form in which the
      // caller's record holds the password.
      EXPECT_EQ(expected, PasswordFromStored(stored, true));
    }
    // Copies the text before the match unchanged and goes on behind it, so rest gets shorter with
    // each round and the loop ends.
    result += match.prefix().str() + match[1].str() + "=" + (stored.empty() ? "" : "<stored>") + "\r\n";
    rest = match.suffix();
    ++found;
  }
  // One line for each of the two keys: the text may hold the passwords of one cubbet only.
  EXPECT_EQ(2, found);
  return result + rest;
}

TEST(CubbetStore, SectionNames) {
  EXPECT_EQ("###_7_###", CubbetSectionName(7));
  EXPECT_EQ("###_100_###", CubbetSectionName(100));
}

TEST(CubbetStore, SaveWritesTheSixteenKeysInOrderAndLeavesTheRestOfTheFile) {
  CubbetIniSite s;
  s.StoreDataIni(
      "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
      "[###_7_###]\r\nmaxsize=1\r\nExtra=kept\r\nNAME=old\r\n\r\n"
      "[_List_]\r\n7=old\r\n");
  const CubbetRecord record = SampleRecord(s.system());
  PutRecord(s.system(), 7, record);
  SaveCubbetRecord(s.system().store, 7);

  EXPECT_EQ(
      "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
      "[###_7_###]\r\n"
      "Name=" +
          "わたしの箱"_sj +
          "\r\n"
          "OwnerPW=<stored>\r\n"
          "PublicPW=<stored>\r\n"
          "EMail=owner@example.test\r\n"
          "UsedFlag=1\r\n"
          "PublicFlag=0\r\n"
          "PublicWrite=1\r\n"
          "ObjectTag=0\r\n"
          "StartDay=2003/11/20 9:05:33\r\n"
          "LastDay=2003/12/01\r\n"
          "Maxdays=0\r\n"
          "CurrentFiles=3\r\n"
          "MaxFiles=-1\r\n"
          "FileNumber=17\r\n"
          "CurrentSize=123456\r\n"
          "MaxSize=5\r\n"
          "Extra=kept\r\n\r\n"
          "[_List_]\r\n7=old\r\n",
      CheckStoredPasswords(s.DataIniText(), record.OwnerPW, record.PublicPW));
}

TEST(CubbetStore, SavedRecordLoadsBackFieldByField) {
  CubbetIniSite base;
  CubbetRecord shared = SampleRecord(base.system());
  CubbetRecord unshared = shared;
  unshared.PublicPW.clear();
  unshared.UsedFlag = false;
  unshared.PublicFlag = true;
  unshared.ObjectTag = true;
  unshared.Maxdays = 30;
  for (const CubbetRecord& record : {shared, unshared}) {
    SCOPED_TRACE(record.PublicPW.empty() ? "empty PublicPW" : "with PublicPW");
    CubbetIniSite s;
    s.system().store.scrambledPasswords = true;
    PutRecord(s.system(), 42, record);
    SaveCubbetRecord(s.system().store, 42);
    CheckStoredPasswords(s.DataIniText(), record.OwnerPW, record.PublicPW);

    const auto fresh = s.system().store.cubbets.Install(42);
    EXPECT_EQ(0, LoadRecordAndErase(s.system().store, 42));
    EXPECT_EQ(record, *fresh->record.Get());
  }
}

TEST(CubbetStore, MissingOrUnreadableKeysLoadTheirDefaultsAtLoadTime) {
  struct Case {
    std::string name;
    std::string section;
    CubbetRecord expected;
  };
  // The defaults that the settings give at the time of loading, not when the file was written.
  const TDateTime loadTime = EncodeDateTime({2004, 2, 29, 23, 59, 58, 0});
  CubbetRecord defaults;
  defaults.StartDay = loadTime;
  defaults.LastDay = loadTime;
  defaults.Maxdays = 17;
  defaults.MaxFiles = 30;
  defaults.MaxSize = 9;

  CubbetRecord irregular = defaults;
  irregular.Name = "box";
  irregular.UsedFlag = true;
  irregular.PublicFlag = true;
  irregular.LastDay = kClaimed;
  irregular.CurrentSize = -4;

  const std::vector<Case> cases = {
      {"no section", "", defaults},
      {"empty section", "[###_3_###]\r\n", defaults},
      {"irregular values",
       "[###_3_###]\r\nName=box\r\nUsedFlag=2\r\nPublicFlag=-1\r\nPublicWrite=yes\r\nObjectTag=\r\n"
       "StartDay=not a date\r\nLastDay=2003/11/20 9:05:33\r\nMaxdays=ten\r\nCurrentFiles=1.5\r\n"
       "FileNumber=99999999999\r\nCurrentSize=-4\r\n",
       irregular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubbetIniSite s;
    s.system().store.scrambledPasswords = true;
    s.StoreDataIni("[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n" + c.section);
    const auto slot = s.system().store.cubbets.Install(3);
    s.system().store.config.Update([](TConfig& config) {
      config.MaxDays = 17;
      config.MaxFiles = 30;
      config.MaxSize = 9;
    });
    *s.t.now = loadTime;
    EXPECT_EQ(0, LoadRecordAndErase(s.system().store, 3));
    EXPECT_EQ(c.expected, *slot->record.Get());
  }
}

TEST(CubbetStore, PasswordsOfAnUnscrambledFileAreTakenUnchanged) {
  CubbetIniSite s;
  s.StoreDataIni("[###_4_###]\r\nOwnerPW=plain\r\nPublicPW=other\r\n");
  const auto slot = s.system().store.cubbets.Install(4);
  EXPECT_EQ(0, LoadRecordAndErase(s.system().store, 4));
  EXPECT_EQ("plain", slot->record.Get()->OwnerPW);
  EXPECT_EQ("other", slot->record.Get()->PublicPW);
}

TEST(CubbetStore, PasswordNotInStoredFormWhileScrambledThrowsAndChangesNothing) {
  for (const std::string key : {"OwnerPW", "PublicPW"}) {
    SCOPED_TRACE(key);
    CubbetIniSite s;
    s.system().store.scrambledPasswords = true;
    s.StoreDataIni("[###_4_###]\r\nName=new\r\n" + key + "=secret\r\n");
    const auto slot = s.system().store.cubbets.Install(4);
    slot->record.Update([](CubbetRecord& r) { r.Name = "before"; });
    EXPECT_THROW(LoadRecordAndErase(s.system().store, 4), std::invalid_argument);
    EXPECT_EQ("before", slot->record.Get()->Name);
  }
}

TEST(CubbetStore, StaleSectionOfAnEmptySlotIsErasedOnce) {
  CubbetIniSite s;
  s.StoreDataIni(
      "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
      "[###_5_###]\r\nName=stale\r\nUsedFlag=0\r\n\r\n"
      "[###_6_###]\r\nName=listed\r\n");
  EXPECT_EQ(1, LoadRecordAndErase(s.system().store, 5));
  const std::string erased =
      "[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n"
      "[###_6_###]\r\nName=listed\r\n";
  EXPECT_EQ(erased, s.DataIniText());
  EXPECT_EQ(2, LoadRecordAndErase(s.system().store, 5));
  EXPECT_EQ(2, LoadRecordAndErase(s.system().store, 8));
  EXPECT_EQ(erased, s.DataIniText());
  EXPECT_EQ(nullptr, s.system().store.cubbets.Slot(5));
}

TEST(CubbetStore, ClaimGivesTheFreshRecordItsPasswordDatesAndLimits) {
  CubbetIniSite s;
  s.system().store.config.Update([](TConfig& config) {
    config.MaxDays = 12;
    config.MaxFiles = 30;
    config.MaxSize = 7;
  });
  const auto slot = s.system().store.cubbets.Install(4);
  const std::string password = PasswordInMemory("Pass", s.system().deployment().maskKey);
  ClaimCubbet(s.system().store, 4, password);

  CubbetRecord expected;
  expected.OwnerPW = password;
  expected.StartDay = kClaimed;
  expected.LastDay = kClaimed;
  expected.Maxdays = 12;
  expected.MaxFiles = 30;
  expected.MaxSize = 7;
  EXPECT_EQ(expected, *slot->record.Get());
  EXPECT_EQ(
      "[###_4_###]\r\n"
      "Name=\r\n"
      "OwnerPW=<stored>\r\n"
      "PublicPW=\r\n"
      "EMail=\r\n"
      "UsedFlag=0\r\n"
      "PublicFlag=0\r\n"
      "PublicWrite=0\r\n"
      "ObjectTag=0\r\n"
      "StartDay=2003/11/20 9:05:33\r\n"
      "LastDay=2003/11/20 9:05:33\r\n"
      "Maxdays=12\r\n"
      "CurrentFiles=0\r\n"
      "MaxFiles=30\r\n"
      "FileNumber=0\r\n"
      "CurrentSize=0\r\n"
      "MaxSize=7\r\n",
      CheckStoredPasswords(s.DataIniText(), password, ""));
}

TEST(CubbetStore, ASavedChangeListsTheCubbetExactlyWhileItIsInUse) {
  using Entries = std::vector<IniFile::Entry>;
  CubbetIniSite s;
  const auto slot = s.system().store.cubbets.Install(5);
  const auto change = [&](const std::string& name, bool used) {
    EXPECT_TRUE(UpdateListedCubbet(s.system().store, 5, *slot, [&](CubbetRecord& r) {
      r.Name = name;
      r.UsedFlag = used;
    }));
  };
  change("Five", true);
  EXPECT_EQ((Entries{{"5", "Five"}}), s.system().store.cubbetList.Entries());
  EXPECT_EQ(5, s.system().store.config.Get()->HighestCubbet);
  change("Renamed", true);
  EXPECT_EQ((Entries{{"5", "Renamed"}}), ReadIniFile(s.DataIni()).SectionValues("_List_"));
  EXPECT_EQ("Renamed", ReadIniFile(s.DataIni()).ReadString("###_5_###", "Name", ""));
  EXPECT_EQ(1, s.system().store.config.Get()->NumOfCubbets);
  change("Renamed", false);
  EXPECT_EQ(0u, s.system().store.cubbetList.Count());
  EXPECT_EQ(0, s.system().store.config.Get()->NumOfCubbets);
  EXPECT_EQ("0", ReadIniFile(s.DataIni()).ReadString("###_5_###", "UsedFlag", ""));
  EXPECT_EQ(std::vector<std::string>{}, testing::ListDisagreements(ReadIniFile(s.DataIni())));

  // A released slot is neither changed nor saved.
  {
    std::lock_guard guard(slot->CubbetLock());
    slot->MarkReleased();
  }
  const std::string before = s.DataIniText();
  EXPECT_FALSE(UpdateListedCubbet(s.system().store, 5, *slot, [](CubbetRecord& r) { r.Name = "late"; }));
  EXPECT_EQ("Renamed", slot->record.Get()->Name);
  EXPECT_EQ(before, s.DataIniText());
}

TEST(CubbetStore, SavesAndReleasesAtOnceLeaveEveryStateOfTheFileInStep) {
  testing::CubbetDataSite s;
  CubbetSystem& system = s.system();
  constexpr int kRounds = 30;
  const auto claim = [&](int n) {
    const ClaimedCubbet claimed = OpenCubbetFolder(system.store, n);
    if (claimed) ClaimCubbet(system.store, n, "OWNER");
  };
  for (int n = 1; n <= 3; ++n) claim(n);

  // Whatever moment a crash picks, the file it leaves is one that a reader under dataIniLock sees.
  std::atomic<bool> done{false};
  std::vector<std::string> disagreements;
  std::thread reader([&] {
    while (!done) {
      {
        std::lock_guard guard(system.store.dataIniLock);
        for (std::string& found : testing::ListDisagreements(ReadIniFile(s.DataIni()))) disagreements.push_back(found);
      }
      // Leaves the writers the lock between two looks.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> writers;
  for (int n = 1; n <= 3; ++n) {
    writers.emplace_back([&, n] {
      for (int round = 0; round < kRounds; ++round) {
        const auto slot = system.store.cubbets.Slot(n);
        if (!slot) continue;
        UpdateListedCubbet(system.store, n, *slot, [&](CubbetRecord& r) {
          r.Name = "box " + std::to_string(n) + "-" + std::to_string(round % 4);
          r.EMail = round % 3 == 2 ? "" : "owner@example.test";
          r.UsedFlag = !r.EMail.empty();
        });
      }
    });
  }
  for (const int n : {1, 3}) {
    writers.emplace_back([&, n] {
      for (int round = 0; round < kRounds / 3; ++round) {
        ReleaseCubbet(system.store, n);
        claim(n);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  done = true;
  reader.join();

  EXPECT_EQ(std::vector<std::string>{}, disagreements);
  const IniFile ini = ReadIniFile(s.DataIni());
  EXPECT_EQ(system.store.cubbetList.Entries(), ini.SectionValues("_List_"));
  EXPECT_EQ(static_cast<int>(system.store.cubbetList.Count()), system.store.config.Get()->NumOfCubbets);
  for (int n = 1; n <= 3; ++n) {
    const auto slot = system.store.cubbets.Slot(n);
    ASSERT_NE(nullptr, slot) << n;
    EXPECT_EQ(slot->record.Get()->UsedFlag, ini.ReadBool(CubbetSectionName(n), "UsedFlag", false)) << n;
    EXPECT_EQ(slot->record.Get()->Name, ini.ReadString(CubbetSectionName(n), "Name", "")) << n;
  }
}

TEST(CubbetStore, OnlySlotsThatHoldACubbetAreSavedOrLoaded) {
  CubbetIniSite s;
  for (const int number : {0, 5, 101, -1}) {
    SCOPED_TRACE(number);
    EXPECT_THROW(SaveCubbetRecord(s.system().store, number), std::logic_error);
    EXPECT_THROW(ClaimCubbet(s.system().store, number, "pw"), std::logic_error);
  }
  EXPECT_THROW(LoadRecordAndErase(s.system().store, 0), std::out_of_range);
  EXPECT_THROW(LoadRecordAndErase(s.system().store, 101), std::out_of_range);
  EXPECT_EQ(CubbetRecord{}, *s.system().store.cubbets.Slot(0)->record.Get());
  EXPECT_FALSE(std::filesystem::exists(s.DataIni()));
}

TEST(CubbetStore, SaveThatCannotWriteThrowsWithTheFileNamed) {
  CubbetIniSite s;
  const std::string unwritable = (s.t.site.path() / "missing" / "_Cubbet.ini").string();
  s.system().store.config.Update([&](TConfig& config) { config.DataIniFile = unwritable; });
  PutRecord(s.system(), 2, SampleRecord(s.system()));
  try {
    SaveCubbetRecord(s.system().store, 2);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(IniUpdateFailedMessage(unwritable), error.what());
  }
}

}  // namespace
}  // namespace cubbet
