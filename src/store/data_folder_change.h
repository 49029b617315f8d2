#pragma once
// Changing the data folder, where the cubbet folders lie.
#include <string>

namespace cubbet {

struct StoreState;

// Copies the cubbet folders of DataDirectory ("_" + n + "_"), each with only the files that the
// store writes there (Content.dat and the content files), into folder (which exists, and which
// CheckNewFolder admitted) and makes folder the DataDirectory: what else lies in the data folder or
// in a cubbet's folder is not the store's and stays behind. Holds the CubbetLock of every cubbet
// meanwhile: whatever was written into a cubbet before is copied, and nothing is written into the
// old folders from the copy on. A copy that fails leaves DataDirectory as it was; the old folders
// are never changed, and cubbet folders copied before the failure stay in folder. The caller holds
// cubbetListLock, under which every claim installs its slot, so that no cubbet is claimed meanwhile.
bool ChangeDataDirectory(StoreState& store, const std::string& folder);

}  // namespace cubbet
