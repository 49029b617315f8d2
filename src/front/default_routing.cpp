/*
 * Sends a request with a non-empty CubbetNo query field to the download handler and answers others
 * with a pending page.
 */
#include "front/default_routing.h"

#include "front/pending_page.h"
#include "pages/download_page.h"

namespace cubbet {

void DefaultRouting(CubbetSystem& system, const Request& request, Response& response, const std::string& host) {
  if (!request.QueryFields.Value("CubbetNo").empty()) {
    DownloadHandler(system, request, response, host);
  } else {
    PendingPage(response, "SystemLogView");
  }
}

}  // namespace cubbet
