#pragma once
// The administrator's entry: the sign-in with the administrator password, the registration of the
// first one, and the settings page of a signed-in administrator.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The Config action. host is the client's host name.
void ConfigHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

// Fills the administrator slot with a new session for the requesting client, replacing any earlier
// one in the same step, and returns what follows on the page: a line break and the settings page of
// the new session.
std::string OpenAdministratorSession(CubbetSystem& system, const Request& request, const std::string& host);

}  // namespace cubbet
