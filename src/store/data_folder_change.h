#pragma once
// Changing the data folder, where the cubbet folders lie.
#include <string>

namespace cubbet {

struct StoreState;

// Copies every sub-folder of DataDirectory, the cubbet folders among them, into folder (which
// exists) and makes folder the DataDirectory, holding the CubbetLock of every cubbet meanwhile:
// whatever was written into a cubbet before is copied, and nothing is written into the old folders
// from the copy on. A copy that fails leaves DataDirectory as it was; the old folders are never
// changed, and sub-folders copied before the failure stay in folder. The caller holds
// cubbetListLock, under which every claim installs its slot, so that no cubbet is claimed meanwhile.
bool ChangeDataDirectory(StoreState& store, const std::string& folder);

}  // namespace cubbet
