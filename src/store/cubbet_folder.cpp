#include "store/cubbet_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/folder_helpers.h"
#include "front/cubbet_system.h"
#include "front/system_log.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "platform/file_descriptor.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_store.h"
#include "store/settings_file.h"

namespace cubbet {
namespace {

using namespace literals;

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ThrowIoError(errno, "cannot create " + path);
}

std::string OrphansFolder(CubbetSystem& system) { return system.config.Get()->DataDirectory + "/Orphans"; }

// Moves the folder into the orphans' folder under its name, the time and, when that name is taken, a
// counter; returns the new path.
std::string MoveAside(CubbetSystem& system, int number, const std::string& folder) {
  const std::string orphans = OrphansFolder(system);
  MakeFolder(orphans);
  const std::string stem = orphans + "/_" + std::to_string(number) + "_-" +
                           FormatDateTime("yyyymmdd-hhnnss", system.Now());
  for (int counter = 1;; ++counter) {
    const std::string target = counter == 1 ? stem : stem + "-" + std::to_string(counter);
    if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) ThrowIoError(errno, "cannot move " + folder + " to " + target);
  }
}

// An empty folder for cubbet n with a Content.dat of only the header.
void PrepareFolder(CubbetSystem& system, int number) {
  const std::string folder = CubbetFolderPath(system, number);
  if (Exists(folder) && !DeleteUnusedFolder(system, folder)) {
    const std::string moved = MoveAside(system, number, folder);
    WriteSystemLog(system, "使用開始前のフォルダを退避しました : ID# "_sj + std::to_string(number) + " -> " + moved);
  }
  if (::mkdir(folder.c_str(), 0700) != 0) ThrowIoError(errno, "cannot create " + folder);
  try {
    CreateContentIndex(folder, FormatDateTime("yyyy/mm/dd", system.Now()));
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
}

}  // namespace

bool DeleteUnusedFolder(CubbetSystem& system, const std::string& folder) {
  return HoldsNothingOfAVisitor(folder) && DeleteFolderTree(system, folder);
}

void DeleteUnusedOrphans(CubbetSystem& system) {
  std::vector<std::string> orphans;
  std::error_code error;
  for (std::filesystem::directory_iterator it(OrphansFolder(system), error), end; !error && it != end;
       it.increment(error)) {
    orphans.push_back(it->path().string());
  }
  // Deleted once the listing is done, so that the listing does not run over a folder that changes.
  for (const std::string& orphan : orphans) DeleteUnusedFolder(system, orphan);
}

std::string CubbetFolderPath(CubbetSystem& system, int number) {
  return system.config.Get()->DataDirectory + "/_" + std::to_string(number) + "_";
}

std::string ContentFilePath(CubbetSystem& system, int number, const ContentRecord& record) {
  const std::string name =
      std::to_string(record.Number) + (record.IsFile ? "_" + record.FileName : std::string(".txt"));
  return CubbetFolderPath(system, number) + "/" + name;
}

ClaimedCubbet OpenCubbetFolder(CubbetSystem& system, int number) {
  ClaimedCubbet claim;
  claim.slot = std::make_shared<CubbetSlot>();
  {
    // A change of the data folder holds CubbetListLock and then every CubbetLock: a claim either
    // has its slot in the table by then, and the change waits for its folder, or begins afterwards
    // and makes its folder in the new data folder.
    std::lock_guard listGuard(system.cubbetListLock);
    // Taken before the slot is published: a reader or a release that finds the slot in the table
    // must wait for the claimer and never see the zeroed record (an empty owner password).
    claim.lock = std::unique_lock(claim.slot->Lock());
    if (!system.cubbets.InstallIfEmpty(number, claim.slot)) return {};
  }
  try {
    PrepareFolder(system, number);
  } catch (...) {
    // Whoever waits for the lock of the half-claimed slot finds it released.
    claim.slot->MarkReleased();
    system.cubbets.FreeIf(number, claim.slot);
    throw;
  }
  WriteSystemLog(system, "使用開始  : ID# "_sj + std::to_string(number));
  return claim;
}

// Everything happens under the slot's CubbetLock and before the slot is emptied, so that a new claim
// of the number, which can only begin once the slot is empty, never meets the old folder or section.
// The list and the section go first, in one step: a crash after it leaves at most a folder that no
// record names, which the start-up or the next claim deals with.
bool ReleaseCubbet(CubbetSystem& system, int number, const ReleaseCondition& condition) {
  const std::shared_ptr<CubbetSlot> slot = IsCubbetNumber(number) ? system.cubbets.Slot(number) : nullptr;
  // A slot once emptied never comes back, so the one found here is the caller's use or a newer one.
  if (!slot || (condition.slot && condition.slot != slot)) return false;
  bool erased = false;
  {
    const ListedCubbetChange release = EraseCubbetRecord(system, number, *slot, condition);
    if (!release.changed) return false;
    erased = release.written;
    DeleteFolderTree(system, CubbetFolderPath(system, number));
    // Before the number is free for a new claim.
    UnbindSessions(system, number);
    system.cubbets.FreeIf(number, slot);
  }
  WriteSystemLog(system, "使用解除  : ID# "_sj + std::to_string(number));
  if (!erased) throw std::runtime_error(IniUpdateFailedMessage(system.config.Get()->DataIniFile));
  return true;
}

}  // namespace cubbet
