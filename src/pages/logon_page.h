#pragma once
// The two ways into a cubbet: the logon of the plaza's forms and the public BBS entry.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The Logon action: claims a free cubbet or enters a taken one. host is the client's host name.
void LogonHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The Bbs action: enters a public cubbet, or one whose shared password is given, by its number.
void BbsHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
