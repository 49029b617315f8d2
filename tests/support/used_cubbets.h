#pragma once
// An open site whose cubbets are claimed and set up the way visitors do it, at moments the test
// chooses: the fixture of the sweep, and the site of the page tests' cubbets in use.
#include <string>

#include "platform/date_time.h"
#include "support/open_site.h"

namespace cubbet::testing {

struct UsedCubbets : OpenSite {
  using OpenSite::OpenSite;

  // Moves the test clock.
  void At(const DateTimeParts& moment);
  // A claim as the logon makes it, now: a fresh record whose LastDay is now, not yet set up, with
  // the given owner's password.
  void Claim(int number, const std::string& password = "OWNER");
  // Posts the owner's settings form with a name and a mail address (or, when setUp is false,
  // without a name), as the owner's session that is ended again afterwards.
  void Configure(int number, bool setUp = true);
  // Claim and Configure.
  void SetUp(int number);
  // The log line of a release's deletion of the cubbet's folder, which it renamed first.
  std::string FolderDeleted(int number);
};

// Log entries with the stamp "mm/dd hh:nn:ss".
std::string Entries(const std::string& stamp, std::initializer_list<std::string> texts);

}  // namespace cubbet::testing
