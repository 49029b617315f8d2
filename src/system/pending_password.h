#pragma once
// The administrator password typed at the administrator's entry while the module's directory was
// not yet known, in its in-memory form. The Configuration page cannot carry it to the local-path
// form, so it waits here for the administrator page that follows a successful SetCgiDir.
#include <mutex>
#include <string>

#include "platform/ranked_mutex.h"

namespace cubbet {

class PendingPassword {
 public:
  void Keep(std::string inMemory);
  // The kept password, which is forgotten: it serves one Config request only.
  std::string Take();

 private:
  // Takes no other lock while held.
  RankedMutex lock_{LockRank::kPendingPasswordLock};
  std::string inMemory_;
};

}  // namespace cubbet
