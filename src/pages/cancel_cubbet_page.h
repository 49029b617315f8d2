#pragma once
// The Cancel action: the owner, or the administrator, gives a cubbet up, and the plaza is shown.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void CancelHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
