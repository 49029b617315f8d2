#pragma once
// Every request to the module: the action that takes it, its prologue (the first-request start-up
// of the entry actions and the request line) and its page.
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;
struct ActionItem;

void HandleModuleRequest(CubbetSystem& system, const Request& request, Response& response);
// The start-up once CgiDirectory is set, run under startupLock: OpenStore. False when the store did
// not open: the response then holds DirectoryErrorPage and CgiDirectory is emptied, so that the next
// entry request starts over.
bool StartStore(CubbetSystem& system, bool isConfig, Response& response);
// The rest of the action's prologue (an entry action's client look-up, the request line) and its page.
void RunActionAfterStartUp(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response);

// Writes the text of an error that escaped a handler to the system log.
void ReportInternalError(CubbetSystem& system, const std::string& text);

}  // namespace cubbet
