#pragma once
// An open site whose administrator is signed in from the test client: the fixture of the
// administrator pages.
#include <string>
#include <utility>
#include <vector>

#include "support/open_site.h"

namespace cubbet::testing {

struct AdministratorSite : OpenSite {
  AdministratorSite();

  // The Cannot Access page as it reads with the current page parameters.
  std::string Refusal() const;
  // What the administrator pages must refuse, each with what it is: texts that name no session and
  // sessions of every other kind.
  std::vector<std::pair<std::string, std::string>> OtherSessions();

  std::string administrator;  // the SessionId of the administrator slot, not in a cubbet
};

}  // namespace cubbet::testing
