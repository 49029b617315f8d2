#include "startup/unload_teardown.h"

#include <mutex>

#include "system/cubbet_system.h"
#include "log/system_log.h"

namespace cubbet {

void UnloadTeardown(CubbetSystem& system) {
  // Before the tables that the sweep works on are freed.
  system.timer.Stop();
  WriteSystemLog(system, "<<<---  CGI Cubbet Close  --->>>");
  std::lock_guard guard(system.cubbetListLock);
  system.cubbets.Clear();
  system.cubbetList.Replace({});
}

}  // namespace cubbet
