#include "pages/session_request.h"

#include <optional>

#include "chrome/cannot_access_page.h"
#include "platform/tick_count.h"
#include "session/session_entry.h"
#include "system/cubbet_system.h"

namespace cubbet {

void AnswerInSession(CubbetSystem& system, const Request& request, std::string_view sessionText, Response& response,
                     WhileWorking whileWorking, const SessionPage& page) {
  const SessionRef session = CheckSession(system.session, sessionText, request);
  // Busy until the stamp: a sweep in between would find the session idle since its last request.
  std::optional<BusyMark> busy;
  if (session && whileWorking == WhileWorking::Busy) busy.emplace(session.entry);
  if (!session || !page(session)) {
    response.Content = CannotAccessPage(system.store);
    return;
  }
  session.entry->LastTick = GetTickCount();
}

}  // namespace cubbet
