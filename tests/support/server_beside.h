#pragma once
// The folders of a web server beside a test site: its static pages, reached through a link as an
// operator may name them, and its spool.
#include <filesystem>

#include "support/temp_directory.h"
#include "system/deployment.h"

namespace cubbet::testing {

struct ServerBeside {
  ServerBeside();

  // A deployment that names www and spool as the server's folders.
  Deployment WithFolders() const;

  TempDirectory root;
  std::filesystem::path pages = root.path() / "pages";  // holds index.html
  std::filesystem::path www = root.path() / "www";      // a link to pages
  std::filesystem::path spool = root.path() / "spool";  // empty
};

}  // namespace cubbet::testing
