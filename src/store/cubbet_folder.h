#pragma once
// The folders of the cubbets in the data directory, and the claim and release of a cubbet in memory
// and on disk.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ranked_mutex.h"
#include "store/content_record.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"

namespace cubbet {

struct StoreState;

// DataDirectory + "/_" + n + "_".
std::string CubbetFolderPath(StoreState& store, int number);

// Whether name is that of cubbet n's folder, "_" + n + "_", for a cubbet number n written as
// CubbetFolderPath writes it (no sign, no leading zero).
bool IsCubbetFolderName(std::string_view name);

// Whether the store gives a folder in the data folder this name: a cubbet's folder, one that a
// release has renamed (see ReleaseCubbet), or Orphans (see ClearFolderPlace).
bool IsDataFolderEntryName(std::string_view name);

// CubbetFolderPath(n) + "/" + ContentFileName(record).
std::string ContentFilePath(StoreState& store, int number, const ContentRecord& record);

// A cubbet just claimed: its fresh slot with the slot's CubbetLock held, so that whoever reads the
// record under that lock waits until the claimer has filled it in. Empty when the claim failed.
struct ClaimedCubbet {
  std::shared_ptr<CubbetSlot> slot;
  std::unique_lock<RankedSharedMutex> lock;

  explicit operator bool() const { return slot != nullptr; }
};

// Starts the use of cubbet n: when slot n is empty, takes it with a fresh record (the test and the
// taking are one step, so of two claims exactly one succeeds) and gives it an empty folder holding a
// Content.dat with only the header of today's date, after clearing the folder's place
// (ClearFolderPlace), so that what an earlier use left is neither overwritten nor shown to the new
// owner. Logs the start of use. Returns an empty claim, changing and logging nothing, when slot n
// already holds a record. A failure on disk frees the slot again and throws std::system_error.
// Takes cubbetListLock while it installs the slot: call it holding no lock.
ClaimedCubbet OpenCubbetFolder(StoreState& store, int number);

// Clears the place of cubbet n's folder for a new use: a folder there that holds nothing of a
// visitor's (HoldsNothingOfAVisitor) is deleted, logged as DeleteFolderTree does, and any other is
// moved whole into DataDirectory + "/Orphans" under its name and the time. Returns the path it was
// moved to; nullopt when the place was free or the folder is deleted. Throws std::system_error when
// the folder cannot be moved.
std::optional<std::string> ClearFolderPlace(StoreState& store, int number);

// Deletes the folders in DataDirectory + "/Orphans" that hold nothing of a visitor's, as earlier
// claims moved aside what a claim cut short had left.
void DeleteUnusedOrphans(StoreState& store);

// The paths of the folders in the data directory that releases took from their numbers (see
// ReleaseCubbet) and that are not yet deleted: what a crash in the deletion leaves.
std::vector<std::string> ReleasedFolders(StoreState& store);

// The points between the steps of ReleaseCubbet, where a test stops it as a crash would.
enum class ReleaseStep {
  RecordErased,      // the list and the section are written; the folder is still under its number
  FolderTakenAside,  // the folder has its released name; nothing of it is deleted yet
};
using ReleaseStepHook = std::function<void(ReleaseStep)>;

// Ends the use of cubbet n: waits for its CubbetLock, marks the slot released, takes the cubbet out
// of the list and erases its section of _Cubbet.ini in one step (EraseCubbetRecord), renames the
// folder to CubbetFolderPath(n) + ".released" (or that and "-2", "-3" ... when the name is taken)
// and deletes it, empties the slot and logs the release; the memory of the slot goes with its last
// holder. An empty slot, one released meanwhile, another use than condition's slot, or one that
// condition turns down is left alone; true when the cubbet was released. Call it holding no lock.
// Throws std::runtime_error, after all the rest is done, when _Cubbet.ini cannot be written.
bool ReleaseCubbet(StoreState& store, int number, const ReleaseCondition& condition = {},
                   const ReleaseStepHook& hook = {});

}  // namespace cubbet
