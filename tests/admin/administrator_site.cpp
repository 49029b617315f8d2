/*
 * Lets tests run the administrator page handlers on requests made in the process. Register goes
 * through the Config page as an administrator would, while SignIn goes straight to the session
 * table.
 */
#include "admin/administrator_site.h"

#include <stdexcept>

#include "admin/config_page.h"
#include "admin/update_cfg_page.h"
#include "common/codecs.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/served_site.h"

namespace cubbet::testing {

using namespace literals;

Response AdministratorSite::Config(const std::string& form) { return Run(ConfigHandler, Post("/Config", form)); }

Response AdministratorSite::UpdateCfg(const std::string& form) {
  return Run(UpdateCfgHandler, Post("/UpdateCfg", form));
}

// Returns the session of the second request; the one opened by the first only proves that the
// password was taken. Either page without a session id throws, so a test stops here instead of
// going on with an empty id.
std::string AdministratorSite::Register(const std::string& password) {
  // Only the server's own machine registers the first password; the administrator then signs in
  // from the client address with it.
  Request first = Post("/Config", "password=" + password);
  first.RemoteAddr = "127.0.0.1";
  if (SessionOf(Run(ConfigHandler, first).Content).empty()) throw std::runtime_error("no password was registered");
  const std::string session = SessionOf(Config("password=" + password).Content);
  if (session.empty()) throw std::runtime_error("no administrator session was opened");
  return session;
}

// The request supplies the client; its form is empty, since no password is given on this path.
std::string AdministratorSite::SignIn() {
  return std::to_string(SignInAdministrator(system->session, Post("/Config", ""), kTestHostName));
}

// Uses the mask key of the running system, so the result can be compared with the form its
// settings hold.
std::string AdministratorSite::InMemory(const std::string& typed) const {
  return PasswordInMemory(typed, system->deployment().maskKey);
}

// Session values that are not an administrator's, each with a label that tells the cases apart.
// The last takes 0 where the other live sessions take 7, as it is bound to no cubbet yet.
std::vector<std::pair<std::string, std::string>> AdministratorSite::OtherSessions() {
  return {
      {"no session", ""},
      {"unknown session", "100000000"},
      {"the zeroed administrator slot's id", "0"},
      {"owner", SessionFor(kOwner, 7)},
      {"shared", SessionFor(kShared, 7)},
      {"visitor", SessionFor(kVisitor, 7)},
      {"not yet bound", SessionFor(kNotYetBound, 0)},
  };
}

}  // namespace cubbet::testing
