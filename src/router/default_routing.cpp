/*
 * Passes all four arguments on unchanged to one of two handlers; a CubbetNo without a value leads
 * to the log view.
 */
#include "router/default_routing.h"

#include "admin/system_log_pages.h"
#include "pages/download_page.h"

namespace cubbet {

void DefaultRouting(CubbetSystem& system, const Request& request, Response& response, const std::string& host) {
  if (!request.QueryFields.Value("CubbetNo").empty()) {
    DownloadHandler(system, request, response, host);
  } else {
    LogViewHandler(system, request, response, host);
  }
}

}  // namespace cubbet
