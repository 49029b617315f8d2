/*
 * Holds one password between two requests: a later Keep replaces it, and Take leaves an empty
 * string behind for the next Take.
 */
#include "system/pending_password.h"

#include <utility>

namespace cubbet {

void PendingPassword::Keep(std::string inMemory) {
  std::lock_guard guard(lock_);
  inMemory_ = std::move(inMemory);
}

std::string PendingPassword::Take() {
  std::lock_guard guard(lock_);
  return std::exchange(inMemory_, {});
}

}  // namespace cubbet
