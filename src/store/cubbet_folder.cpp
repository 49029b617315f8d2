#include "store/cubbet_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/folder_helpers.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "platform/file_descriptor.h"
#include "store/content_file_name.h"
#include "store/content_index.h"
#include "store/cubbet_store.h"
#include "store/settings_file.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

using namespace literals;

// The name that a release gives a cubbet's folder before it deletes it.
constexpr std::string_view kReleasedSuffix = ".released";
// The folder into which a claim moves what an earlier use left.
constexpr std::string_view kOrphansName = "Orphans";

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool IsRealFolder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ThrowIoError(errno, "cannot create " + path);
}

std::string OrphansFolder(StoreState& store) {
  return store.config.Get()->DataDirectory + "/" + std::string(kOrphansName);
}

// Renames from to stem or, when that name is taken, to stem + "-" + a counter, never replacing
// anything; the new path, or nullopt with errno set when from cannot be renamed.
std::optional<std::string> RenameToFreeName(const std::string& from, const std::string& stem) {
  for (int counter = 1;; ++counter) {
    std::string target = counter == 1 ? stem : stem + "-" + std::to_string(counter);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) return std::nullopt;
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A cubbet folder's name followed by kReleasedSuffix and perhaps a counter of RenameToFreeName.
bool IsReleasedFolderName(std::string_view name) {
  const std::size_t at = name.find(kReleasedSuffix);
  if (at == std::string_view::npos || at < 3) return false;
  const std::string_view folder = name.substr(0, at);
  const std::string_view counter = name.substr(at + kReleasedSuffix.size());
  return folder.front() == '_' && folder.back() == '_' && AllDigits(folder.substr(1, folder.size() - 2)) &&
         (counter.empty() || (counter.front() == '-' && AllDigits(counter.substr(1))));
}

bool DeleteUnusedFolder(StoreState& store, const std::string& folder) {
  return HoldsNothingOfAVisitor(folder) && DeleteFolderTree(store.log, folder);
}

// An empty folder for cubbet n with a Content.dat of only the header.
void PrepareFolder(StoreState& store, int number) {
  const std::string folder = CubbetFolderPath(store, number);
  if (const std::optional<std::string> moved = ClearFolderPlace(store, number)) {
    store.log.Write("使用開始前のフォルダを退避しました : ID# "_sj + std::to_string(number) + " -> " + *moved);
  }
  if (::mkdir(folder.c_str(), 0700) != 0) ThrowIoError(errno, "cannot create " + folder);
  try {
    CreateContentIndex(folder, FormatDateTime("yyyy/mm/dd", store.Now()));
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
}

// The folder leaves its number in one rename, right after the list and the section: a crash in the
// deletion that follows leaves a folder under its released name, which the start-up deletes, and
// never part of a cubbet under its number. Anything at the number that is not a folder stays, as
// DeleteFolderTree leaves it.
void DeleteFolderOfRelease(StoreState& store, int number, const ReleaseStepHook& hook) {
  const std::string folder = CubbetFolderPath(store, number);
  // A folder that cannot be renamed is deleted where it is: the release does not fail for its folder.
  const std::optional<std::string> released =
      IsRealFolder(folder) ? RenameToFreeName(folder, folder + std::string(kReleasedSuffix)) : std::nullopt;
  if (hook) hook(ReleaseStep::FolderTakenAside);
  DeleteFolderTree(store.log, released.value_or(folder));
}

}  // namespace

std::optional<std::string> ClearFolderPlace(StoreState& store, int number) {
  const std::string folder = CubbetFolderPath(store, number);
  if (!Exists(folder) || DeleteUnusedFolder(store, folder)) return std::nullopt;
  const std::string orphans = OrphansFolder(store);
  MakeFolder(orphans);
  std::optional<std::string> moved = RenameToFreeName(
      folder, orphans + "/_" + std::to_string(number) + "_-" + FormatDateTime("yyyymmdd-hhnnss", store.Now()));
  if (!moved) ThrowIoError(errno, "cannot move " + folder + " into " + orphans);
  return moved;
}

std::vector<std::string> ReleasedFolders(StoreState& store) {
  std::vector<std::string> released;
  std::error_code error;
  for (std::filesystem::directory_iterator it(store.config.Get()->DataDirectory, error), end; !error && it != end;
       it.increment(error)) {
    if (IsReleasedFolderName(it->path().filename().string())) released.push_back(it->path().string());
  }
  return released;
}

void DeleteUnusedOrphans(StoreState& store) {
  std::vector<std::string> orphans;
  std::error_code error;
  for (std::filesystem::directory_iterator it(OrphansFolder(store), error), end; !error && it != end;
       it.increment(error)) {
    orphans.push_back(it->path().string());
  }
  // Deleted once the listing is done, so that the listing does not run over a folder that changes.
  for (const std::string& orphan : orphans) DeleteUnusedFolder(store, orphan);
}

bool IsCubbetFolderName(std::string_view name) {
  if (name.size() < 3 || name.front() != '_' || name.back() != '_') return false;
  const std::string_view digits = name.substr(1, name.size() - 2);
  if (!AllDigits(digits) || digits.front() == '0' || digits.size() > 3) return false;
  return IsCubbetNumber(std::stoi(std::string(digits)));
}

bool IsDataFolderEntryName(std::string_view name) {
  return IsCubbetFolderName(name) || IsReleasedFolderName(name) || name == kOrphansName;
}

std::string CubbetFolderPath(StoreState& store, int number) {
  return store.config.Get()->DataDirectory + "/_" + std::to_string(number) + "_";
}

std::string ContentFilePath(StoreState& store, int number, const ContentRecord& record) {
  return CubbetFolderPath(store, number) + "/" + ContentFileName(record);
}

ClaimedCubbet OpenCubbetFolder(StoreState& store, int number) {
  ClaimedCubbet claim;
  claim.slot = std::make_shared<CubbetSlot>();
  {
    // A change of the data folder holds cubbetListLock and then every CubbetLock: a claim either
    // has its slot in the table by then, and the change waits for its folder, or begins afterwards
    // and makes its folder in the new data folder.
    std::lock_guard listGuard(store.cubbetListLock);
    // Taken before the slot is published: a reader or a release that finds the slot in the table
    // must wait for the claimer and never see the zeroed record (an empty owner password).
    claim.lock = std::unique_lock(claim.slot->CubbetLock());
    if (!store.cubbets.InstallIfEmpty(number, claim.slot)) return {};
  }
  try {
    PrepareFolder(store, number);
  } catch (...) {
    // Whoever waits for the lock of the half-claimed slot finds it released.
    claim.slot->MarkReleased();
    store.cubbets.FreeIf(number, claim.slot);
    throw;
  }
  store.log.Write("使用開始  : ID# "_sj + std::to_string(number));
  return claim;
}

// Everything happens under the slot's CubbetLock and before the slot is emptied, so that a new claim
// of the number, which can only begin once the slot is empty, never meets the old folder or section.
// The list and the section go first, in one step: a crash after it and before the folder leaves its
// number leaves a whole folder that no section names, which the start-up moves aside.
bool ReleaseCubbet(StoreState& store, int number, const ReleaseCondition& condition, const ReleaseStepHook& hook) {
  const std::shared_ptr<CubbetSlot> slot = IsCubbetNumber(number) ? store.cubbets.Slot(number) : nullptr;
  // A slot once emptied never comes back, so the one found here is the caller's use or a newer one.
  if (!slot || (condition.slot && condition.slot != slot)) return false;
  bool erased = false;
  {
    const ListedCubbetChange release = EraseCubbetRecord(store, number, *slot, condition);
    if (!release.changed) return false;
    erased = release.written;
    if (hook) hook(ReleaseStep::RecordErased);
    DeleteFolderOfRelease(store, number, hook);
    // Before the number is free for a new claim.
    store.useEnded(number);
    store.cubbets.FreeIf(number, slot);
  }
  store.log.Write("使用解除  : ID# "_sj + std::to_string(number));
  if (!erased) throw std::runtime_error(IniUpdateFailedMessage(store.config.Get()->DataIniFile));
  return true;
}

}  // namespace cubbet
