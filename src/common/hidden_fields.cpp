#include "common/hidden_fields.h"

#include "common/html_filters.h"

namespace cubbet {

std::string SessionAndCubbetFields(std::string_view sessionText, int cubbetNumber) {
  return "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" + EscapeHtml(sessionText) + "\">\r\n" +
         "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"" + std::to_string(cubbetNumber) + "\">\r\n";
}

}  // namespace cubbet
