#pragma once
// The Logoff action: ends a session, a visitor's or the administrator's. An administrator's logoff
// page explains how to replace the module and offers the Halt button with a new halt ticket.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void LogoffHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
