#pragma once
// The default action: the download links and the system log links put a file name in the path and
// arrive here; a CubbetNo in the query tells a download from a log view.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void DefaultRouting(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
