#pragma once
// The PutText action: stores a text message that the send-text form of the contents list posted.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void PutTextHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
