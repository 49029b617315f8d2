#include "admin/administrator_session.h"

#include <utility>

#include "system/cubbet_system.h"
#include "platform/tick_count.h"
#include "chrome/cannot_access_page.h"

namespace cubbet {

AdministratorSession AdmitAdministrator(CubbetSystem& system, std::string_view text, const Request& request,
                                        Response& response) {
  SessionRef session = CheckSession(system, text, request);
  const SessionBinding binding = session ? session.entry->Binding.load() : SessionBinding{};
  if (!session || binding.AccessKind != kAdministrator) {
    response.Content = CannotAccessPage(system);
    return {};
  }
  session.entry->LastTick = GetTickCount();
  return {std::move(session), binding};
}

}  // namespace cubbet
