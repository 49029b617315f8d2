#pragma once
#include <string>

namespace cubbet {

class CubbetSystem;

// The page that refuses a request for lack of rights; logs "=== Cannot Access ===".
std::string CannotAccessPage(CubbetSystem& system);

}  // namespace cubbet
