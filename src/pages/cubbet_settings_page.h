#pragma once
// The settings form of a cubbet and the two actions that show it and store what it posts.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;
struct SessionRef;

// The form body for cubbet n (which exists) and the session that the caller has checked, whose
// text as the client sent it the form carries.
std::string CubbetSettingsPage(CubbetSystem& system, const SessionRef& session, int cubbetNumber,
                               const std::string& sessionText);
// The Setting action: the form.
void SettingHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The CubbetCfg action: stores the posted values and shows the form again.
void CubbetCfgHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
