#include "chrome/page_frame.h"

#include "common/append.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

constexpr std::string_view kHeadStart = "<HTML><HEAD>";
constexpr std::string_view kHeadEnd = "</HEAD>\r\n";
constexpr std::string_view kPageEnd = "</BODY></HTML>\r\n";

void AppendHead(std::string& page, std::string_view titleElement, std::string_view script, std::string_view bodyTag) {
  Append(page, kHeadStart, titleElement, script, kHeadEnd, bodyTag);
}

}  // namespace

std::string PageFrame(const StoreState& store, std::string_view titleElement, std::string_view script,
                      std::string_view body) {
  const auto parameters = store.page.Get();
  const std::string& bodyTag = parameters->Tags.BodyTag;
  std::string page;
  page.reserve(kHeadStart.size() + titleElement.size() + script.size() + kHeadEnd.size() + bodyTag.size() +
               body.size() + kPageEnd.size());
  AppendHead(page, titleElement, script, bodyTag);
  page += body;
  EndPageFrame(page);
  return page;
}

void BeginPageFrame(std::string& page, const StoreState& store, std::string_view titleElement,
                    std::string_view script) {
  AppendHead(page, titleElement, script, store.page.Get()->Tags.BodyTag);
}

void EndPageFrame(std::string& page) { page += kPageEnd; }

}  // namespace cubbet
