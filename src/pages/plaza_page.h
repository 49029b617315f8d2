#pragma once
// The plaza: the entrance of the service with its logon form, the legend and one door per cubbet.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"
#include "session/session_table.h"

namespace cubbet {

class CubbetSystem;

// The plaza body for the session that the caller has checked, or for none; sessionText is the text
// the client sent (which may be empty or stale), and the plaza's forms carry it.
std::string PlazaPage(CubbetSystem& system, const SessionRef& session, const std::string& sessionText);
void AppendPlazaPage(std::string& page, CubbetSystem& system, const SessionRef& session,
                     const std::string& sessionText);

// The Plaza action: the banner, then the plaza, or the closed notice while the service is closed.
void PlazaHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

// The end of a refused logon after its session was opened: the session is closed, its text cleared,
// and the body goes on with the notice and a plaza without session.
void EndSessionToPlaza(CubbetSystem& system, const SessionRef& session, std::string& body, std::string& sessionText);

}  // namespace cubbet
