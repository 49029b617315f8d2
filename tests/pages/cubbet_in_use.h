#pragma once
// A site with one cubbet in use, claimed and set up as its owner would, for the tests of the
// handlers that store contents: everything a store changes can be read back and compared whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/content_record.h"
#include "store/cubbet_record.h"
#include "support/used_cubbets.h"
#include "system/deployment.h"

namespace cubbet::testing {

inline constexpr int kCubbetInUse = 4;
inline constexpr int kOtherCubbet = 3;

// What a store changes: Content.dat, the files of the cubbet's folder and the cubbet's record.
struct CubbetState {
  std::string index;
  std::vector<std::string> files;  // sorted, Content.dat left out
  CubbetRecord record;

  bool operator==(const CubbetState&) const = default;
};

class CubbetInUse : public ::testing::Test {
 protected:
  // The site runs with the given deployment: the modern look, say.
  explicit CubbetInUse(Deployment deployment = {});

  CubbetSystem& system() { return *site.system; }
  // Opens a session from the test client bound to a cubbet.
  std::string Session(std::uint8_t kind, int current = kCubbetInUse) { return site.SessionFor(kind, current); }
  // Claims kOtherCubbet beside the cubbet in use, so that a session bound to it has a real cubbet of
  // its own; it stays as the claim leaves it, not set up.
  void ClaimOtherCubbet();
  // Changes the cubbet's record under its lock, as the handlers do.
  void Change(const std::function<void(CubbetRecord&)>& change);
  CubbetRecord Record() const;
  // The contents of Content.dat, oldest first.
  std::vector<ContentRecord> Contents();
  std::string FolderPath();
  CubbetState State();

  UsedCubbets site;
};

}  // namespace cubbet::testing
