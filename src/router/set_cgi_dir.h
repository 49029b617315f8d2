#pragma once
// SetCgiDir: the local path typed into the Configuration page. It becomes the CGI directory, is
// kept in the probe file for later starts, and opens the store; the Config action then shows the
// administrator page, with the password kept in PendingPassword.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The file that marks a folder as the module's: the operator creates it, and this system never
// writes a file of that name (contents are stored as number_name). A stranger who reaches a fresh
// server first can therefore not make it open its store in a folder of their choosing.
inline constexpr const char* kModuleMarker = "cgi_cubbet.dll";

// Only a server started without --dir takes a path, and only while its store is closed and a
// discovery has read the alias; any other request gets the Cannot Access page.
void SetCgiDirHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
