#pragma once
// The modern look: with --modern-pages every generated page names, right after its <HEAD>, the
// viewport of a phone's screen, the static folder's stylesheet and its deferred script. Nothing else
// of the page changes, and without the option nothing at all.
#include <string>
#include <string_view>

#include "platform/http/response.h"

namespace cubbet {

// The three lines, each ending in CR LF, that name modern.css and modern.js of staticFolder
// ("/cubbet/").
std::string ModernHeadLines(std::string_view staticFolder);

// Inserts ModernHeadLines after the <HEAD> of a generated page; a file, a page of another type or a
// body that is no generated page stays as it is. Nothing when staticFolder is empty (the option is
// off).
void AddModernHead(Response& response, std::string_view staticFolder);

}  // namespace cubbet
