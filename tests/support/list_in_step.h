#pragma once
// Whether the [_List_] section of a _Cubbet.ini lists exactly the cubbets whose sections say they
// are in use, each under the name its section gives.
#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace cubbet::testing {

// One line per disagreement; empty when list and sections are in step.
std::vector<std::string> ListDisagreements(const IniFile& ini);

}  // namespace cubbet::testing
