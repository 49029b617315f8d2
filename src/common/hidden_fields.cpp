#include "common/hidden_fields.h"

#include "common/append.h"
#include "common/html_filters.h"

namespace cubbet {

std::string HiddenField(std::string_view name, std::string_view value) {
  std::string field;
  AppendHiddenField(field, name, value);
  return field;
}

void AppendHiddenField(std::string& out, std::string_view name, std::string_view value) {
  Append(out, "<INPUT TYPE=\"hidden\" NAME=\"", name, "\" VALUE=\"");
  AppendEscapedHtml(out, value, HtmlPlace::AttributeValue);
  out += "\">\r\n";
}

std::string SessionField(std::string_view sessionText) { return HiddenField("Session", sessionText); }

void AppendSessionField(std::string& out, std::string_view sessionText) {
  AppendHiddenField(out, "Session", sessionText);
}

std::string SessionAndCubbetFields(std::string_view sessionText, int cubbetNumber) {
  std::string fields;
  AppendSessionAndCubbetFields(fields, sessionText, cubbetNumber);
  return fields;
}

void AppendSessionAndCubbetFields(std::string& out, std::string_view sessionText, int cubbetNumber) {
  AppendSessionField(out, sessionText);
  AppendHiddenField(out, "CubbetNo", std::to_string(cubbetNumber));
}

}  // namespace cubbet
