#pragma once
// The display window that the contents list opens: the GetContent action shows one content of a
// cubbet, the AllContent action a run of them, the current content and all newer or all older ones.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void GetContentHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
void AllContentHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
