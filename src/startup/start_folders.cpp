#include "startup/start_folders.h"

#include <system_error>

#include "platform/atomic_file.h"

namespace cubbet {

std::string PrepareOwnFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create " + folder.string() + ": " + error.message();
  // Cubbet.ini and the probe files are written into it the way every INI file is.
  if (!CanWriteAtomically(folder / "Cubbet.ini")) return "cannot write in " + folder.string();
  return {};
}

std::string CheckStaticPagesFolder(const std::filesystem::path& www) {
  std::error_code error;
  if (std::filesystem::is_directory(www, error)) return {};
  return "the folder of the static pages " + www.string() + " is missing (--www names it)";
}

}  // namespace cubbet
