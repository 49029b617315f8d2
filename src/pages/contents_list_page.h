#pragma once
// The contents list: the page a visitor works on inside a cubbet, with the send forms and the menu.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;
struct SessionRef;

// The head script of every page that shows the list.
std::string GetContentScript();
// The list body for cubbet n as the session that the caller has checked sees it; sessionText is that
// session's text as the client sent it, which the links and forms of the page carry. An empty
// session sees the page of a visitor.
std::string ContentsListPage(CubbetSystem& system, const SessionRef& session, int cubbetNumber,
                             const std::string& sessionText);
// The Contents action.
void ContentsHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
