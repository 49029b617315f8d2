#pragma once
// The reader of a request's If-None-Match header.
#include <string_view>

namespace cubbet {

// True when the header names entityTag (a quoted tag as the server sends it in ETag) among its
// comma-separated tags, or is "*": the client holds that version, and a 304 tells it to keep it.
// Tags compare weakly, as RFC 9110 has it for this header: W/"x" names "x".
bool IfNoneMatchNames(std::string_view header, std::string_view entityTag);

}  // namespace cubbet
