/*
 * Sets up one claimed cubbet with a known record, then lets a test alter that record and read back
 * what a handler stored. Change and Contents work under the cubbet's lock. State joins the index
 * bytes, file names and record into one value, so snapshots from before and after a request
 * compare with ==.
 */
#include "pages/cubbet_in_use.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_table.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet::testing {

CubbetInUse::CubbetInUse(Deployment deployment) : site(std::move(deployment)) {
  system().store.config.Update([](TConfig& c) { c.MaxCubbet = 10; });
  site.Claim(kCubbetInUse);
  Change([](CubbetRecord& r) {
    r.Name = "Box";
    r.EMail = "owner@example.jp";
    r.UsedFlag = true;
    r.MaxFiles = 0;
    // Zero means no size limit, so stores have room until a test sets one.
    r.MaxSize = 0;
  });
}

void CubbetInUse::ClaimOtherCubbet() { site.Claim(kOtherCubbet, "OTHER"); }

void CubbetInUse::Change(const std::function<void(CubbetRecord&)>& change) {
  const auto slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  std::lock_guard guard(slot->CubbetLock());
  slot->record.Update(change);
}

CubbetRecord CubbetInUse::Record() const {
  // Returns a copy, which later changes to the record do not touch.
  return *site.system->store.cubbets.SlotWithRecord(kCubbetInUse)->record.Get();
}

std::vector<ContentRecord> CubbetInUse::Contents() {
  const auto slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  std::lock_guard guard(slot->CubbetLock());
  const ContentIndex index = OpenContentIndex(system().store, kCubbetInUse);
  std::vector<ContentRecord> contents;
  // Positions in the index run from 1 to Count().
  for (int i = 1; i <= index.Count(); ++i) contents.push_back(index.Read(i));
  return contents;
}

std::string CubbetInUse::FolderPath() { return CubbetFolderPath(system().store, kCubbetInUse); }

CubbetState CubbetInUse::State() {
  CubbetState state{ReadFile(FolderPath() + "/Content.dat"), {}, Record()};
  for (const auto& entry : std::filesystem::directory_iterator(FolderPath())) {
    if (entry.path().filename() != "Content.dat") state.files.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so unsorted names could make equal states differ.
  std::sort(state.files.begin(), state.files.end());
  return state;
}

}  // namespace cubbet::testing
