#pragma once
// A request to the module at /cubbet/cgi_cubbet.dll from 127.0.0.1, with its query and urlencoded
// body decoded as the server decodes them.
#include <string>

#include "platform/http/request.h"

namespace cubbet::testing {

Request MakeRequest(std::string method, std::string pathInfo, std::string query = {}, std::string content = {});

}  // namespace cubbet::testing
