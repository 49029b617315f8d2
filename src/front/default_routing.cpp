#include "front/default_routing.h"

#include "front/pending_page.h"

namespace cubbet {

void DefaultRouting(CubbetSystem&, const Request& request, Response& response, const std::string&) {
  if (!request.QueryFields.Value("CubbetNo").empty()) {
    PendingPage(response, "Download");
  } else {
    PendingPage(response, "SystemLogView");
  }
}

}  // namespace cubbet
