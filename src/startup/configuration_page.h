#pragma once
// The local-path entry page: shown at the administrator's entry when the web server's configuration
// does not give the module's directory, it posts the typed path to SetCgiDir. It uses no page
// parameters, since they are not loaded yet.
#include <string>

namespace cubbet {

std::string ConfigurationPage(const std::string& aliasName);

}  // namespace cubbet
