#include "store/cubbet_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/codecs.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "store/cubbet_record.h"
#include "store/cubbet_table.h"
#include "store/ordered_section.h"
#include "store/settings_file.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

constexpr std::string_view kListSection = "_List_";

void WriteDataIni(const std::string& path, const IniChange& change) {
  if (!UpdateIniFile(path, change)) throw std::runtime_error(IniUpdateFailedMessage(path));
}

// The section as it is to be written over the file as it stands: a password that the file holds in
// the stored form keeps it.
std::vector<IniFile::Entry> RecordEntries(const CubbetRecord& record, const IniFile& file, std::string_view section,
                                          bool scrambled) {
  const auto number = [](std::int32_t value) { return std::to_string(value); };
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  const auto password = [&](std::string_view key, const std::string& inMemory) {
    return StoredPasswordKept(scrambled ? file.ReadString(section, key, "") : "", inMemory);
  };
  return {
      {"Name", record.Name},
      {"OwnerPW", password("OwnerPW", record.OwnerPW)},
      {"PublicPW", password("PublicPW", record.PublicPW)},
      {"EMail", record.EMail},
      {"UsedFlag", flag(record.UsedFlag)},
      {"PublicFlag", flag(record.PublicFlag)},
      {"PublicWrite", flag(record.PublicWrite)},
      {"ObjectTag", flag(record.ObjectTag)},
      {"StartDay", DateTimeToText(record.StartDay)},
      {"LastDay", DateTimeToText(record.LastDay)},
      {"Maxdays", number(record.Maxdays)},
      {"CurrentFiles", number(record.CurrentFiles)},
      {"MaxFiles", number(record.MaxFiles)},
      {"FileNumber", number(record.FileNumber)},
      {"CurrentSize", number(record.CurrentSize)},
      {"MaxSize", number(record.MaxSize)},
  };
}

// The defaults of the limits are the settings' at the time of reading; a date that is missing or
// no date is now.
CubbetRecord ReadRecord(const IniFile& ini, std::string_view section, const TConfig& config, TDateTime now,
                        bool scrambled) {
  CubbetRecord record;
  record.Name = ini.ReadString(section, "Name", "");
  record.OwnerPW = PasswordFromStored(ini.ReadString(section, "OwnerPW", ""), scrambled);
  record.PublicPW = PasswordFromStored(ini.ReadString(section, "PublicPW", ""), scrambled);
  record.EMail = ini.ReadString(section, "EMail", "");
  record.UsedFlag = ini.ReadBool(section, "UsedFlag", false);
  record.PublicFlag = ini.ReadBool(section, "PublicFlag", false);
  record.PublicWrite = ini.ReadBool(section, "PublicWrite", false);
  record.ObjectTag = ini.ReadBool(section, "ObjectTag", false);
  record.StartDay = ini.ReadDateTime(section, "StartDay", now);
  record.LastDay = ini.ReadDateTime(section, "LastDay", now);
  record.Maxdays = ini.ReadInteger(section, "Maxdays", config.MaxDays);
  record.CurrentFiles = ini.ReadInteger(section, "CurrentFiles", 0);
  record.MaxFiles = ini.ReadInteger(section, "MaxFiles", config.MaxFiles);
  record.FileNumber = ini.ReadInteger(section, "FileNumber", 0);
  record.CurrentSize = ini.ReadInteger(section, "CurrentSize", 0);
  record.MaxSize = ini.ReadInteger(section, "MaxSize", config.MaxSize);
  return record;
}

// The record of slot as it is now, for its section.
IniChange RecordChange(const StoreState& store, int number, const CubbetSlot& slot) {
  return [record = *slot.record.Get(), section = CubbetSectionName(number),
          scrambled = store.scrambledPasswords.load()](IniFile& ini) {
    WriteSectionInOrder(ini, section, RecordEntries(record, ini, section, scrambled));
  };
}

// The entries that a save writes: the first NumOfCubbets of the list. The caller holds
// cubbetListLock.
std::vector<IniFile::Entry> ListToSave(StoreState& store) {
  std::vector<IniFile::Entry> entries = store.cubbetList.Entries();
  const auto count = static_cast<std::size_t>(std::max(store.config.Get()->NumOfCubbets, 0));
  if (entries.size() > count) entries.resize(count);
  return entries;
}

void WriteList(IniFile& ini, const std::vector<IniFile::Entry>& entries) {
  ini.EraseSection(kListSection);
  for (const auto& [key, name] : entries) ini.WriteString(kListSection, key, name);
}

// Lists cubbet number under its name while its record is in use and not released, unlists it
// otherwise; NumOfCubbets follows. A cubbet listed raises HighestCubbet to its number; the release
// of a listed one lowers HighestCubbet, when it was not above the number, to the highest number
// still listed. The caller holds cubbetListLock.
void ListAsRecorded(StoreState& store, int number, const CubbetSlot& slot) {
  const auto record = slot.record.Get();
  const bool listed = record->UsedFlag && !slot.Released();
  const bool wasListed = store.cubbetList.Remove(number);
  if (listed) store.cubbetList.Set(number, record->Name);
  const auto count = static_cast<std::int32_t>(store.cubbetList.Count());
  const int highestListed = store.cubbetList.Highest();
  store.config.Update([&](TConfig& c) {
    c.NumOfCubbets = count;
    if (listed) c.HighestCubbet = std::max(c.HighestCubbet, number);
    if (wasListed && slot.Released() && c.HighestCubbet <= number) c.HighestCubbet = highestListed;
  });
}

// The one way in which the list changes together with one cubbet. Lock order: listSaveLock,
// cubbetListLock, the slot's CubbetLock, then dataIniLock. Unless the slot was released before,
// change runs on the slot (and may release it), the list follows the slot, and once cubbetListLock
// is left the list and the cubbet's section (its record, or erased once the slot is released) are
// saved in one rewrite of _Cubbet.ini: a crash leaves both as they were or both changed. Holding
// listSaveLock from the change to the save, no other saver writes in between or writes an older list
// afterwards; holding the CubbetLock, no other save of the record comes in between, and a save never
// brings back the section of a released cubbet, which its release erases under that lock.
// change runs under the locks and answers false to change nothing.
ListedCubbetChange ChangeWithList(StoreState& store, int number, CubbetSlot& slot, const std::function<bool()>& change,
                                  bool giveUpWhenBusy = false) {
  std::lock_guard saveGuard(store.listSaveLock);
  std::unique_lock listGuard(store.cubbetListLock);
  ListedCubbetChange result;
  result.lock =
      giveUpWhenBusy ? std::unique_lock(slot.CubbetLock(), std::try_to_lock) : std::unique_lock(slot.CubbetLock());
  if (!result.lock.owns_lock()) return result;
  if (slot.Released() || !change()) {
    result.lock.unlock();
    return result;
  }
  result.changed = true;
  ListAsRecorded(store, number, slot);
  const std::vector<IniFile::Entry> list = ListToSave(store);
  listGuard.unlock();

  const std::string section = CubbetSectionName(number);
  const IniChange record = slot.Released() ? IniChange{} : RecordChange(store, number, slot);
  std::lock_guard iniGuard(store.dataIniLock);
  const std::string path = DataIniPath(store);
  try {
    result.written = UpdateIniFile(path, [&](IniFile& ini) {
      WriteList(ini, list);
      if (slot.Released()) {
        ini.EraseSection(section);
      } else {
        record(ini);
      }
    });
  } catch (const std::runtime_error&) {
    // An existing file that cannot be read is not written either.
  }
  return result;
}

}  // namespace

std::string CubbetSectionName(int number) { return "###_" + std::to_string(number) + "_###"; }

void LoadCubbetList(StoreState& store, const IniFile& dataIni) {
  std::vector<IniFile::Entry> entries = dataIni.SectionValues(kListSection);
  std::lock_guard listGuard(store.cubbetListLock);
  store.cubbetList.Replace(std::move(entries));
}

// Lock order: listSaveLock, then cubbetListLock (only while the entries are copied), then
// dataIniLock. listSaveLock keeps two savers from interleaving, and because each saver copies the
// list only once it holds it, the saver that writes last has copied the list after every change that
// preceded it: the file ends up as the list ends up. Callers leave cubbetListLock before calling.
void SaveCubbetList(StoreState& store, const std::vector<IniChange>& before) {
  std::lock_guard saveGuard(store.listSaveLock);
  std::vector<IniFile::Entry> entries;
  {
    std::lock_guard listGuard(store.cubbetListLock);
    entries = ListToSave(store);
  }
  std::lock_guard iniGuard(store.dataIniLock);
  const std::string path = DataIniPath(store);
  const bool written = UpdateIniFileWhenChanged(path, [&](IniFile& ini) {
    for (const IniChange& change : before) change(ini);
    WriteList(ini, entries);
  });
  if (!written) throw std::runtime_error(IniUpdateFailedMessage(path));
}

bool UpdateListedCubbet(StoreState& store, int number, CubbetSlot& slot,
                        const std::function<void(CubbetRecord&)>& change) {
  const ListedCubbetChange changed = ChangeWithList(store, number, slot, [&] {
    slot.record.Update(change);
    return true;
  });
  if (!changed.changed) return false;
  if (!changed.written) throw std::runtime_error(IniUpdateFailedMessage(store.config.Get()->DataIniFile));
  return true;
}

ListedCubbetChange EraseCubbetRecord(StoreState& store, int number, CubbetSlot& slot,
                                     const ReleaseCondition& condition) {
  return ChangeWithList(
      store, number, slot,
      [&] {
        if (condition.stillDue && !condition.stillDue(*slot.record.Get())) return false;
        slot.MarkReleased();
        return true;
      },
      condition.giveUpWhenBusy);
}

int LoadCubbetRecord(StoreState& store, int number, const IniFile& dataIni, std::vector<IniChange>& changes) {
  CheckCubbetNumber(number);
  std::string section = CubbetSectionName(number);
  if (const std::shared_ptr<CubbetSlot> slot = store.cubbets.Slot(number)) {
    // Read whole before it is published, so that a password in the wrong form changes nothing.
    slot->record.Set(ReadRecord(dataIni, section, *store.config.Get(), store.Now(), store.scrambledPasswords));
    return 0;
  }
  if (!dataIni.SectionExists(section)) return 2;
  // The stale section is only dead weight; a file that cannot be written keeps it.
  changes.emplace_back([section = std::move(section)](IniFile& ini) { ini.EraseSection(section); });
  return 1;
}

bool ListLoadedRecord(StoreState& store, int number) {
  const std::shared_ptr<CubbetSlot> slot = store.cubbets.SlotWithRecord(number);
  const auto record = slot->record.Get();
  const bool inUse = record->UsedFlag && !record->Name.empty();
  std::lock_guard listGuard(store.cubbetListLock);
  if (inUse) {
    store.cubbetList.Set(number, record->Name);
  } else {
    store.cubbetList.Remove(number);
    store.cubbets.Free(number);
  }
  return inUse;
}

IniChange CubbetRecordChange(StoreState& store, int number) {
  return RecordChange(store, number, *store.cubbets.SlotWithRecord(number));
}

void SaveCubbetRecord(StoreState& store, int number) {
  const IniChange change = CubbetRecordChange(store, number);
  std::lock_guard iniGuard(store.dataIniLock);
  WriteDataIni(DataIniPath(store), change);
}

void ClaimCubbet(StoreState& store, int number, const std::string& ownerPassword) {
  const std::shared_ptr<CubbetSlot> slot = store.cubbets.SlotWithRecord(number);
  const auto config = store.config.Get();
  const TDateTime now = store.Now();
  slot->record.Update([&](CubbetRecord& record) {
    record.OwnerPW = ownerPassword;
    record.StartDay = now;
    record.LastDay = now;
    record.Maxdays = config->MaxDays;
    record.MaxFiles = config->MaxFiles;
    record.MaxSize = config->MaxSize;
  });
  SaveCubbetRecord(store, number);
}

}  // namespace cubbet
