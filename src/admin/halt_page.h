#pragma once
// The Halt action: with the ticket of the administrator's latest Logoff, from its address, answers
// with the halt page and then stops the process, so that its binary can be replaced and a
// supervisor can start it anew.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void HaltHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
