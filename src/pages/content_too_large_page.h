#pragma once
// The answer to an upload over the web server's limit, which the server hands over without its body:
// status 413 and a page in the site's frame that says how large a file may be.
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

void AnswerContentTooLarge(const CubbetSystem& system, Response& response);

}  // namespace cubbet
