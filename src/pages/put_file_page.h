#pragma once
// The PutFile action: stores a file that the send-file form of the contents list uploaded as
// multipart/form-data.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void PutFileHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
