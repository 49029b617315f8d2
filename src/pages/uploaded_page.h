#pragma once
// The Uploaded action: the page of a resumable upload's outcome, once its last byte was stored, as
// the send-file form's post would have answered it: the note of the outcome and the contents list,
// in the session's frame. The form names the session, the cubbet and the upload; an upload that is
// not this session's finished upload into that cubbet, or whose cubbet was released, gets the Cannot
// Access page. A reload answers the same.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void UploadedHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
