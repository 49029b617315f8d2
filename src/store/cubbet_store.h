#pragma once
// The INI side of the cubbets: the [_List_] section and one [###_n_###] section per cubbet in
// _Cubbet.ini, all read and written under dataIniLock.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/ranked_mutex.h"
#include "store/cubbet_record.h"

namespace cubbet {

struct StoreState;
class CubbetSlot;

// "###_" + n + "_###".
std::string CubbetSectionName(int number);

// Replaces the cubbet list by the key=value entries of [_List_] of dataIni, as ReadDataIni gave it;
// the start-up checks and counts them afterwards. Start-up only.
void LoadCubbetList(StoreState& store, const IniFile& dataIni);

// Writes the first NumOfCubbets entries of the cubbet list to [_List_] in list order, replacing the
// section, after the changes before, applied first in their order: all in one rewrite of
// _Cubbet.ini, which is left out when it would change no byte of the file. Call it after leaving
// cubbetListLock. Throws std::runtime_error when the file cannot be written.
void SaveCubbetList(StoreState& store, const std::vector<IniChange>& before = {});

// A change of the list together with one cubbet: the slot's CubbetLock, still held when the change
// was made and not owned when the slot had been released before; and whether _Cubbet.ini was written.
struct ListedCubbetChange {
  std::unique_lock<RankedSharedMutex> lock;  // the slot's CubbetLock, held while changed
  bool changed = false;
  bool written = false;
};

// What a release that is not unconditional (the sweep's) checks before it goes ahead.
struct ReleaseCondition {
  // Looked at under cubbetListLock and the CubbetLock, on the record as it is then: a settings post
  // between the caller's look and the release is seen. Empty: always.
  std::function<bool(const CubbetRecord&)> stillDue{};
  // A request holding the CubbetLock works in the cubbet: give up rather than wait for it while
  // holding cubbetListLock, which every logon and settings post needs.
  bool giveUpWhenBusy = false;
  // The slot in which the caller found the cubbet. Once that use has ended, the number may have
  // been claimed anew by someone else, and that slot is not the caller's to release. Empty: the
  // slot that the table holds.
  std::shared_ptr<const CubbetSlot> slot{};
};

// Changes the record of cubbet number, whose slot is slot; the cubbet is then listed under its Name
// exactly while its UsedFlag is set (NumOfCubbets follows; HighestCubbet rises to a number listed).
// The list and the record are saved in one rewrite of _Cubbet.ini, so that a crash leaves both as
// they were or both changed. False, changing nothing, when the slot had been released. Takes
// listSaveLock, cubbetListLock and the slot's CubbetLock: call it holding none of them. Throws
// std::runtime_error when the file cannot be written.
bool UpdateListedCubbet(StoreState& store, int number, CubbetSlot& slot,
                        const std::function<void(CubbetRecord&)>& change);

// The INI side of a release: marks slot released, takes cubbet number out of the list (NumOfCubbets
// follows; HighestCubbet, when not above the number, falls to the highest number still listed) and
// erases its section, in one rewrite of _Cubbet.ini. A slot released before, or one that condition
// turns down, is left alone. The caller finishes the release under the returned lock. Takes
// listSaveLock, cubbetListLock and the slot's CubbetLock: call it holding none of them.
ListedCubbetChange EraseCubbetRecord(StoreState& store, int number, CubbetSlot& slot,
                                     const ReleaseCondition& condition = {});

// Start-up only, on dataIni as ReadDataIni gave it. 0: slot number holds a record, now loaded from
// its section (missing or unreadable keys take their defaults); 1: the slot is empty and a stale
// section was found, whose erasure is added to changes; 2: the slot is empty and there is no section.
// A password not in the stored form while the passwords are scrambled throws std::invalid_argument
// and leaves the record as it was. Numbers outside 1 to 100 throw std::out_of_range.
int LoadCubbetRecord(StoreState& store, int number, const IniFile& dataIni, std::vector<IniChange>& changes);

// Start-up only, for a listed cubbet whose record LoadCubbetRecord has just loaded: the section,
// which holds the whole record, decides over the list entry, which a crash may have left newer or
// older than it. A record in use (UsedFlag and a Name) stays listed under its own Name; any other
// leaves the list, and its slot is emptied. True when it stays listed.
bool ListLoadedRecord(StoreState& store, int number);

// Writes the record of slot number, as it is now, to its section, the sixteen keys in their fixed
// order. Throws std::logic_error when slot number holds no record.
IniChange CubbetRecordChange(StoreState& store, int number);

// Writes CubbetRecordChange to the file. Throws std::logic_error when slot number holds no record and
// std::runtime_error when the file cannot be written. Takes no CubbetLock: callers that changed the
// record hold it already.
void SaveCubbetRecord(StoreState& store, int number);

// Gives the fresh record of slot number its owner password (in-memory form), equal StartDay and
// LastDay of now and the three limits of the settings, and saves it. Takes no lock of its own.
void ClaimCubbet(StoreState& store, int number, const std::string& ownerPassword);

}  // namespace cubbet
