/*
 * Checks a session and its administrator rights, then either hands back the session with its
 * binding or fills the response with the refusal page.
 */
#include "admin/administrator_session.h"

#include <utility>

#include "chrome/cannot_access_page.h"
#include "platform/tick_count.h"
#include "system/cubbet_system.h"

namespace cubbet {

AdministratorSession AdmitAdministrator(CubbetSystem& system, std::string_view text, const Request& request,
                                        Response& response) {
  SessionRef session = CheckSession(system.session, text, request);
  const SessionBinding binding = session ? session.entry->Binding.load() : SessionBinding{};
  if (!session || binding.AccessKind != kAdministrator) {
    response.Content = CannotAccessPage(system.store);
    return {};
  }
  // Reached only after both checks, so a refused request does not refresh the tick here.
  session.entry->LastTick = GetTickCount();
  return {std::move(session), binding};
}

}  // namespace cubbet
