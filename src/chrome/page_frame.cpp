#include "chrome/page_frame.h"

#include "store/store_state.h"

namespace cubbet {

std::string PageFrame(const StoreState& store, std::string_view titleElement, std::string_view script,
                      std::string_view body) {
  const auto page = store.page.Get();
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
