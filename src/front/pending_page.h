#pragma once
// The answer of a page that this version of the system does not offer yet: status 501 and one line
// naming it.
#include <string>
#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void PendingPage(Response& response, std::string_view pageName);
// A page function that names the action the request reached.
void PendingAction(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
