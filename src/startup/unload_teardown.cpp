#include "startup/unload_teardown.h"

#include <mutex>

#include "log/system_log.h"
#include "system/cubbet_system.h"

namespace cubbet {

void UnloadTeardown(CubbetSystem& system) {
  // Before the tables that the sweep works on are freed.
  system.timer.Stop();
  system.log.Write("<<<---  CGI Cubbet Close  --->>>");
  std::lock_guard guard(system.store.cubbetListLock);
  system.store.cubbets.Clear();
  system.store.cubbetList.Replace({});
}

}  // namespace cubbet
