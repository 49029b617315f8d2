#include "store/new_folder_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/folder_helpers.h"
#include "store/cubbet_folder.h"
#include "store/settings_file.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

bool IsPlainAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  if (path == "/") return true;
  for (std::size_t at = 1; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    at = end + 1;
  }
  return true;
}

enum class Way { kExists, kMissing, kThroughLink, kNoParent };

// Walks from the root to folder, which is plain: every folder on the way, and folder itself when it
// is there, must be a folder itself, not a link. Only folder itself may be missing.
Way WalkTheWay(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string step = folder.substr(0, end);
    struct stat status {};
    if (::lstat(step.c_str(), &status) != 0) {
      return errno == ENOENT && end == std::string::npos ? Way::kMissing : Way::kNoParent;
    }
    if (!S_ISDIR(status.st_mode)) return Way::kThroughLink;
    if (end == std::string::npos) return Way::kExists;
  }
}

bool IsWithin(const fs::path& inner, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end()).first == folder.end();
}

// folder has no link on its way, so its path is its real path. A site folder whose real path cannot
// be told counts as near.
bool IsNearOnDisk(const std::string& folder, const std::string& siteFolder) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(siteFolder, error);
  return error || IsWithin(folder, real) || IsWithin(real, folder);
}

std::vector<std::string> SiteFolders(StoreState& store) {
  const auto config = store.config.Get();
  std::vector<std::string> folders;
  for (const std::string* folder : {&store.serverFolders.www, &store.serverFolders.spool, &config->CgiDirectory,
                                    &config->IniDirectory, &config->DataDirectory}) {
    if (!folder->empty()) folders.push_back(*folder);
  }
  return folders;
}

bool IsOwnEntry(StoreFolderKind kind, const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_status status = entry.symlink_status(error);
  const std::string name = entry.path().filename().string();
  if (kind == StoreFolderKind::Ini) return name == kSettingsFileName && fs::is_regular_file(status);
  return IsDataFolderEntryName(name) && fs::is_directory(status);
}

// What an existing folder holds: nothing, only the store's entries, or something else; a folder that
// cannot be read counts as foreign.
NewFolderVerdict Holdings(const std::string& folder, StoreFolderKind kind) {
  std::error_code error;
  bool empty = true;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!IsOwnEntry(kind, *it)) return NewFolderVerdict::kForeign;
    empty = false;
  }
  if (error) return NewFolderVerdict::kForeign;
  return empty ? NewFolderVerdict::kEmpty : NewFolderVerdict::kStore;
}

}  // namespace

NewFolderVerdict CheckNewFolder(StoreState& store, const std::string& folder, StoreFolderKind kind) {
  if (!IsPlainAbsolutePath(folder)) return NewFolderVerdict::kNotPlain;
  const std::vector<std::string> siteFolders = SiteFolders(store);
  const auto near = [&](const auto& isNear) {
    return std::any_of(siteFolders.begin(), siteFolders.end(),
                       [&](const std::string& siteFolder) { return isNear(folder, siteFolder); });
  };
  // By the spelling first, which needs no disk; by the real paths once the way is known to be real.
  if (near(IsSameOrInside)) return NewFolderVerdict::kNearSiteFolder;
  const Way way = WalkTheWay(folder);
  if (way == Way::kThroughLink) return NewFolderVerdict::kThroughLink;
  if (way == Way::kNoParent) return NewFolderVerdict::kCannotMake;
  if (near(IsNearOnDisk)) return NewFolderVerdict::kNearSiteFolder;
  if (way == Way::kExists) return Holdings(folder, kind);
  return ::mkdir(folder.c_str(), 0700) == 0 ? NewFolderVerdict::kMade : NewFolderVerdict::kCannotMake;
}

bool IsAdmitted(NewFolderVerdict verdict) {
  return verdict == NewFolderVerdict::kMade || verdict == NewFolderVerdict::kEmpty ||
         verdict == NewFolderVerdict::kStore;
}

std::string_view RefusalReason(NewFolderVerdict verdict) {
  switch (verdict) {
    case NewFolderVerdict::kNotPlain:
      return "not an absolute path in its plain form";
    case NewFolderVerdict::kThroughLink:
      return "a symbolic link or no folder on its way";
    case NewFolderVerdict::kCannotMake:
      return "missing and cannot be made";
    case NewFolderVerdict::kNearSiteFolder:
      return "the same as, inside or around a folder of the site";
    case NewFolderVerdict::kForeign:
      return "holds what is not Cubbet's";
    case NewFolderVerdict::kMade:
    case NewFolderVerdict::kEmpty:
    case NewFolderVerdict::kStore:
      break;
  }
  return "";
}

}  // namespace cubbet
