#pragma once
// An open site with its administrator's pages, and cubbets set up as visitors do it: the fixture of
// the administration tests.
#include <string>
#include <utility>
#include <vector>

#include "support/used_cubbets.h"

namespace cubbet::testing {

struct AdministratorSite : UsedCubbets {
  using UsedCubbets::UsedCubbets;

  // A Config post from kClientAddress with the given form body.
  Response Config(const std::string& form);
  // An UpdateCfg post.
  Response UpdateCfg(const std::string& form);
  // Registers the first administrator password through Config from loopback, then signs in with it
  // from kClientAddress; returns that SessionId.
  std::string Register(const std::string& password);
  // Signs the administrator in from kClientAddress as an accepted password does, in the
  // administrator slot and in no cubbet; returns the SessionId.
  std::string SignIn();
  std::string InMemory(const std::string& typed) const;

  // What the administrator pages must refuse, each with what it is: texts that name no session and
  // sessions of every other kind.
  std::vector<std::pair<std::string, std::string>> OtherSessions();
};

}  // namespace cubbet::testing
