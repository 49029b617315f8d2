#include "common/hidden_fields.h"

#include "common/html_filters.h"

namespace cubbet {

std::string HiddenField(std::string_view name, std::string_view value) {
  return "<INPUT TYPE=\"hidden\" NAME=\"" + std::string(name) + "\" VALUE=\"" +
         EscapeHtml(value, HtmlPlace::AttributeValue) + "\">\r\n";
}

std::string SessionField(std::string_view sessionText) { return HiddenField("Session", sessionText); }

std::string SessionAndCubbetFields(std::string_view sessionText, int cubbetNumber) {
  return SessionField(sessionText) + HiddenField("CubbetNo", std::to_string(cubbetNumber));
}

}  // namespace cubbet
