#pragma once
// The hidden fields with which a form about a cubbet names its session and its cubbet.
#include <string>
#include <string_view>

namespace cubbet {

// One hidden field; the value is escaped for its attribute, since it may come from the request.
std::string HiddenField(std::string_view name, std::string_view value);
void AppendHiddenField(std::string& out, std::string_view name, std::string_view value);
// The "Session" field.
std::string SessionField(std::string_view sessionText);
void AppendSessionField(std::string& out, std::string_view sessionText);
// "Session" and then "CubbetNo", as the action menu writes them.
std::string SessionAndCubbetFields(std::string_view sessionText, int cubbetNumber);
void AppendSessionAndCubbetFields(std::string& out, std::string_view sessionText, int cubbetNumber);

}  // namespace cubbet
