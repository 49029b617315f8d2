#pragma once
// The hidden fields with which a form about a cubbet names its session and its cubbet.
#include <string>
#include <string_view>

namespace cubbet {

// "Session" and then "CubbetNo", as the action menu writes them; the session text comes from the
// request and is escaped for its attribute.
std::string SessionAndCubbetFields(std::string_view sessionText, int cubbetNumber);

}  // namespace cubbet
