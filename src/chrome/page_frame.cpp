#include "chrome/page_frame.h"

#include "system/cubbet_system.h"

namespace cubbet {

std::string PageFrame(const CubbetSystem& system, std::string_view titleElement, std::string_view script,
                      std::string_view body) {
  const auto page = system.page.Get();
  std::string frame = "<HTML><HEAD>";
  frame += titleElement;
  frame += script;
  frame += "</HEAD>\r\n";
  frame += page->Tags.BodyTag;
  frame += body;
  frame += "</BODY></HTML>\r\n";
  return frame;
}

}  // namespace cubbet
