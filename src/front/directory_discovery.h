#pragma once
// Finding the module's physical directory (the CGI directory) from the script name of the first
// entry request: the alias before the module name is looked up among the web server's virtual
// directories.
#include <string>

#include "platform/http/request.h"

namespace cubbet {

class CubbetSystem;

// Empty when the script name is acceptable (and AliasName is then set), else the error fragment.
std::string CheckScriptName(CubbetSystem& system, const Request& request);
// Sets CgiDirectory when it finds it and returns an empty text; otherwise the whole response content.
std::string DiscoverCgiDirectory(CubbetSystem& system, bool isConfig, const Request& request);

}  // namespace cubbet
