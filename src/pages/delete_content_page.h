#pragma once
// The DeleteCont action: removes the contents whose boxes the owner ticked in the contents list.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void DeleteContHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
