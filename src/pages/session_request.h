#pragma once
// The frame of the visitor pages that work in a session: the session checked once for the whole
// request, the page built for it, the session stamped; a refusal at any step is the Cannot Access
// page.
#include <functional>
#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response.h"
#include "session/session_table.h"

namespace cubbet {

class CubbetSystem;

// Whether the session is Busy while its page works: the pages that send or store a file, which may
// take long, so that neither the idle sweep nor a new session of the same client ends it meanwhile.
enum class WhileWorking { Idle, Busy };

// Decides the rights of the checked session and builds the response, answering true; or answers
// false, having set nothing, to refuse.
using SessionPage = std::function<bool(const SessionRef& session)>;

// Checks the session that sessionText names (CheckSession) and hands it to page, which builds its
// pages on it and never looks the session up again. A session that the check or page refuses gets
// the Cannot Access page and keeps its LastTick; one that page answered is stamped. A Busy session
// stays Busy from the check until it is stamped, however the request ends.
void AnswerInSession(CubbetSystem& system, const Request& request, std::string_view sessionText, Response& response,
                     WhileWorking whileWorking, const SessionPage& page);

}  // namespace cubbet
