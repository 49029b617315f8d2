#pragma once
#include <string>

namespace cubbet {

struct StoreState;

// The page that refuses a request for lack of rights; logs "=== Cannot Access ===".
std::string CannotAccessPage(StoreState& store);

}  // namespace cubbet
