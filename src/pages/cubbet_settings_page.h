#pragma once
// The settings form of a cubbet and the two actions that show it and store what it posts.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The form body for cubbet n (which exists) and a session text.
std::string CubbetSettingsPage(CubbetSystem& system, int cubbetNumber, const std::string& sessionText,
                               const Request& request);
// The Setting action: the form.
void SettingHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The CubbetCfg action: stores the posted values and shows the form again.
void CubbetCfgHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
