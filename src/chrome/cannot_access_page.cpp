#include "chrome/cannot_access_page.h"

#include "system/cubbet_system.h"
#include "log/system_log.h"
#include "platform/cp932.h"

namespace cubbet {

using namespace literals;

std::string CannotAccessPage(CubbetSystem& system) {
  WriteSystemLog(system, "=== Cannot Access ===");
  std::string page = "<HTML><HEAD>";
  page += "<TITLE>Cannot Access</TITLE>";
  page += "</HEAD>\r\n";
  page += system.page.Get()->Tags.BodyTag;
  page += "<H3>アクセス権がありません</H3><HR>\r\n"_sj;
  page += "</BODY></HTML>\r\n";
  return page;
}

}  // namespace cubbet
