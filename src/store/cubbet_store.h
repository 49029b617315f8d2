#pragma once
// The INI side of the cubbets: the [_List_] section and one [###_n_###] section per cubbet in
// _Cubbet.ini, all read and written under DataIniLock.
#include <string>

namespace cubbet {

class CubbetSystem;

// "###_" + n + "_###".
std::string CubbetSectionName(int number);

// Replaces the cubbet list by the key=value entries of [_List_], as they stand; the start-up checks
// and counts them afterwards. Start-up only.
void LoadCubbetList(CubbetSystem& system);

// Writes the first NumOfCubbets entries of the cubbet list to [_List_] in list order, replacing the
// section. Call it after leaving CubbetListLock. Throws std::runtime_error when the file cannot be
// written.
void SaveCubbetList(CubbetSystem& system);

// Start-up only. 0: slot number holds a record, now loaded from its section (missing or unreadable
// keys take their defaults); 1: the slot is empty and a stale section was erased; 2: the slot is
// empty and there is no section. A password not in the stored form while the passwords are
// scrambled throws std::invalid_argument and leaves the record as it was. Numbers outside 1 to 100
// throw std::out_of_range.
int LoadCubbetRecord(CubbetSystem& system, int number);

// Writes the slot's record to its section, the sixteen keys in their fixed order. Throws
// std::logic_error when slot number holds no record and std::runtime_error when the file cannot be
// written. Takes no CubbetLock: callers that changed the record hold it already.
void SaveCubbetRecord(CubbetSystem& system, int number);

// Gives the fresh record of slot number its owner password (in-memory form), equal StartDay and
// LastDay of now and the three limits of the settings, and saves it. Takes no lock of its own.
void ClaimCubbet(CubbetSystem& system, int number, const std::string& ownerPassword);

}  // namespace cubbet
