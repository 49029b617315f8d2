#pragma once
// The settings update: applies the posted settings form and shows the result above a fresh form.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The UpdateCfg action: moves the settings file and copies the data folder when their folders
// change, applies every other field, ends the visitor sessions when the service closes, restarts the
// timer when its timing changed or it does not run, and saves the settings and the folder key.
void UpdateCfgHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
