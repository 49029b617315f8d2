#pragma once
// Every request to the module: the action that takes it, its prologue (the first-request start-up
// of the entry actions and the request line) and its page.
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void HandleModuleRequest(CubbetSystem& system, const Request& request, Response& response);

// Writes the text of an error that escaped a handler to the system log.
void ReportInternalError(CubbetSystem& system, const std::string& text);

}  // namespace cubbet
