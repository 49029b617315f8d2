#include "router/modern_pages.h"

#include "common/append.h"
#include "common/html_filters.h"

namespace cubbet {
namespace {

// Every generated page begins so: the page frame, the Cannot Access page, the Halt page and the
// Configuration page alike.
constexpr std::string_view kGeneratedPageStart = "<HTML><HEAD>";

}  // namespace

std::string ModernHeadLines(std::string_view staticFolder) {
  const std::string folder = EscapeHtml(staticFolder, HtmlPlace::AttributeValue);
  std::string lines;
  Append(lines, "<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n",
         "<LINK rel=\"stylesheet\" href=\"", folder, "modern.css\">\r\n",  //
         "<SCRIPT defer src=\"", folder, "modern.js\"></SCRIPT>\r\n");
  return lines;
}

void AddModernHead(Response& response, std::string_view staticFolder) {
  if (staticFolder.empty() || response.FileBody || response.ContentType != kPageContentType ||
      !response.Content.starts_with(kGeneratedPageStart)) {
    return;
  }
  response.Content.insert(kGeneratedPageStart.size(), ModernHeadLines(staticFolder));
}

}  // namespace cubbet
