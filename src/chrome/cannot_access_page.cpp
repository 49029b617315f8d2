#include "chrome/cannot_access_page.h"

#include "platform/cp932.h"
#include "store/store_state.h"

namespace cubbet {

using namespace literals;

std::string CannotAccessPage(StoreState& store) {
  store.log.Write("=== Cannot Access ===");
  std::string page = "<HTML><HEAD>";
  page += "<TITLE>Cannot Access</TITLE>";
  page += "</HEAD>\r\n";
  page += store.page.Get()->Tags.BodyTag;
  page += "<H3>アクセス権がありません</H3><HR>\r\n"_sj;
  page += "</BODY></HTML>\r\n";
  return page;
}

}  // namespace cubbet
