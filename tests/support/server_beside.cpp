/*
 * Lays the folders out on disk, then names them in a deployment. The deployment gets the path of
 * the link www, not that of pages.
 */
#include "support/server_beside.h"

namespace cubbet::testing {

ServerBeside::ServerBeside() {
  std::filesystem::create_directory(pages);
  WriteFile(pages / "index.html", "<HTML></HTML>");
  std::filesystem::create_directory_symlink(pages, www);
  std::filesystem::create_directory(spool);
}

Deployment ServerBeside::WithFolders() const {
  Deployment deployment;
  deployment.serverFolders = {www.string(), spool.string()};
  return deployment;
}

}  // namespace cubbet::testing
