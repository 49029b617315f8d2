/*
 * Brings cubbets into use the way an owner does: a claim through the store, then a post to the
 * settings page under an owner session. Claim has to come before Configure, as SetUp does it. The
 * remaining helpers move the clock and write out expected log text.
 */
#include "support/used_cubbets.h"

#include <stdexcept>

#include "pages/cubbet_settings_page.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"

namespace cubbet::testing {

using namespace literals;

void UsedCubbets::At(const DateTimeParts& moment) { now->store(EncodeDateTime(moment)); }

void UsedCubbets::Claim(int number, const std::string& password) {
  // The claim stays in scope to the end of the function, so its lock is held while the password is
  // set.
  const ClaimedCubbet claim = OpenCubbetFolder(system->store, number);
  if (!claim) throw std::logic_error("cubbet " + std::to_string(number) + " is taken");
  ClaimCubbet(system->store, number, password);
}

void UsedCubbets::Configure(int number, bool setUp) {
  const std::string session = SessionFor(kOwner, number);
  // An empty name is what takes the cubbet out of use: with setUp false the record must end up
  // unused, with true it becomes, say, Box4.
  const std::string name = setUp ? "Box" + std::to_string(number) : "";
  Run(CubbetCfgHandler,
      Post("/CubbetCfg", "Session=" + session + "&CubbetNo=" + std::to_string(number) + "&CubbetName=" + name +
                             "&EMail=mailto%3Abox%40example.com&OwnerPW=%01&PublicPW=&PublicF=0&ObjectF=0"
                             "&MaxDays=10&MaxFiles=50&MaxSize=5"));
  // Closed before the check, so that the throw below leaves no session behind.
  CloseSession(system->session, FindSession(system->session, session));
  if (system->store.cubbets.Slot(number)->record.Get()->UsedFlag != setUp)
    throw std::logic_error("the post did not apply");
}

void UsedCubbets::SetUp(int number) {
  Claim(number);
  Configure(number);
}

std::string UsedCubbets::FolderDeleted(int number) {
  return "#ﾌｫﾙﾀﾞ削除成功   # "_sj + CubbetFolderPath(system->store, number) + ".released";
}

// Unlike LogAfter, it takes the stamp from the caller and adds no heading, so pieces with
// different stamps can be joined.
std::string Entries(const std::string& stamp, std::initializer_list<std::string> texts) {
  std::string entries;
  for (const std::string& text : texts) entries += stamp + " : " + text + "\r\n";
  return entries;
}

}  // namespace cubbet::testing
