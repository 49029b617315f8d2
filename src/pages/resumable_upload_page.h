#pragma once
// The Upload action: the resumable upload protocol (version 1.0.0: its core, creation and
// termination) at ./Upload, each upload at ./Upload/ID. An upload is created for a session that may
// add contents to a cubbet, as the send-file form's store is checked, within the largest upload that
// cubbet takes; its bytes are appended in order, and once the last one arrives the file is stored as
// one content of the cubbet through the steps of the send-file form, before the answer to the last
// append is sent.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// The path of the upload collection; an upload's path is this, a slash and its id.
inline constexpr std::string_view kUploadPath = "/Upload";

void ResumableUploadHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
