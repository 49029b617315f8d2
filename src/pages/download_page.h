#pragma once
// The download: sends a content's file as an attachment. The links of the contents list and of the
// content display put the file's name in the path and reach it through the default action; the
// Download action reaches it directly.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void DownloadHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
