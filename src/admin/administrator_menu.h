#pragma once
// The end of every administrator page: the cubbet the session is in, and the action menu.
#include <string>

#include "chrome/action_menu.h"

namespace cubbet {

struct AdministratorSession;

// The page's own buttons, and, while the session is in a cubbet, the line that names it and the
// buttons of that cubbet (Setting, Contents, Cancel).
std::string AdministratorMenu(const AdministratorSession& administrator, MenuButtons buttons);

}  // namespace cubbet
