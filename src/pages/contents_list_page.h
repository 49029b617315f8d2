#pragma once
// The contents list: the page a visitor works on inside a cubbet, with the send forms and the menu.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The head script of every page that shows the list.
std::string GetContentScript();
// The list body for cubbet n and a valid session (sessionText); the caller has established both.
std::string ContentsListPage(CubbetSystem& system, int cubbetNumber, const std::string& sessionText,
                             const Request& request);
// The Contents action.
void ContentsHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
