#pragma once
// Finding the module's physical directory (the CGI directory) from the script name of the first
// entry request: the alias before the module name is looked up in the web server's configuration.
// A server started with --dir names its virtual roots; one started without it has the metabase
// file, the probe file and, at the administrator's entry, the Configuration page.
#include <string>

#include "platform/http/request.h"

namespace cubbet {

class CubbetSystem;

// Empty when the script name is acceptable (and AliasName is then set), else the error fragment.
std::string CheckScriptName(CubbetSystem& system, const Request& request);
// Sets CgiDirectory when it finds it and returns an empty text; otherwise the whole response
// content. Without --dir, the administrator's entry (isConfig) keeps the typed password in
// PendingPassword and gets the Configuration page; the other entries are sent to it.
std::string DiscoverCgiDirectory(CubbetSystem& system, bool isConfig, const Request& request);
// The page that sends a visitor to the administrator's entry.
std::string AdministratorEntryPointer();

}  // namespace cubbet
