#pragma once
// The administrator password set by the operator, outside any request: stored in the form and by the
// save by which the settings page stores a new one.
#include <string>
#include <string_view>

namespace cubbet {

class CubbetSystem;

// Empty when typed can be the password; otherwise why not: an empty text matches no password, and a
// control character cannot be typed at the sign-in form.
std::string AdministratorPasswordProblem(std::string_view typed);

// Makes typed (cut to its first 8 bytes) the administrator password of the open store and saves the
// settings; false, logged, when they cannot be saved.
bool SetAdministratorPassword(CubbetSystem& system, std::string_view typed);

}  // namespace cubbet
