#include "admin/administrator_site.h"

#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"

namespace cubbet::testing {

using namespace literals;

AdministratorSite::AdministratorSite()
    : administrator(std::to_string(SignInAdministrator(system->session, Post("/Config", ""), kTestHostName))) {}

std::string AdministratorSite::Refusal() const {
  return "<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n" + system->store.page.Get()->Tags.BodyTag +
         "<H3>アクセス権がありません</H3><HR>\r\n</BODY></HTML>\r\n"_sj;
}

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
