/*
 * Fills the response in place; the action form looks up the request's method and path in the
 * action table to get the name it shows.
 */
#include "front/pending_page.h"

#include "front/action_table.h"

namespace cubbet {

void PendingPage(Response& response, std::string_view pageName) {
  response.Status = 501;
  response.Content = "<HTML><HEAD><TITLE>501 Not Implemented</TITLE></HEAD><BODY>" + std::string(pageName) +
                     " is not available yet</BODY></HTML>\r\n";
}

void PendingAction(CubbetSystem&, const Request& request, Response& response, const std::string&) {
  PendingPage(response, FindAction(request.Method, request.PathInfo).name);
}

}  // namespace cubbet
