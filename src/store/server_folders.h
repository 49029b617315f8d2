#pragma once
// The folders of the web server beside the store.
#include <string>

namespace cubbet {

// The static pages that the server serves and the spool of large request bodies, as absolute paths;
// empty when there is none. No folder of the store may lie inside or around them: a cubbet folder in
// the static pages would be served from the site's own origin.
struct ServerFolders {
  std::string www;
  std::string spool;
};

}  // namespace cubbet
