#pragma once
// The ObjectData action: sends a content's file so that the content display can embed it (in an
// OBJECT element, or in the modern look an IMG, VIDEO or AUDIO), as the media type of its name says.
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

// Answers with the file, or with an empty response when the request is refused or names no file.
// Every answer carries Content-Security-Policy: sandbox, so that an uploaded page cannot run script
// in the site's origin.
void ObjectDataHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
