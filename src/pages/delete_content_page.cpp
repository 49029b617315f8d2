#include "pages/delete_content_page.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/number_field.h"
#include "pages/contents_list_page.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// The value of a ticked box; only this exact text removes a content.
constexpr std::string_view kTicked = "ON";

// One post of the delete form on a checked session: its rights, then the removal under the cubbet's
// lock.
class ContentDeletion {
 public:
  ContentDeletion(CubbetSystem& system, const Request& request, SessionRef session, std::string sessionText)
      : system_(system),
        request_(request),
        sessionText_(std::move(sessionText)),
        cubbetNumber_(NumberField(request.ContentFields, "CubbetNo")),
        session_(std::move(session)) {}

  // False, having removed nothing, when the session may not delete or the cubbet is gone.
  bool Run(Response& response) {
    const std::shared_ptr<CubbetSlot> slot = OwnerViewSlot();
    const std::optional<int> removed = slot ? RemoveTicked(*slot) : std::nullopt;
    if (!removed) return false;
    const std::string body = PageBanner(system_.store) + "<H3>" + std::to_string(*removed) +
                             " ヶのコンテンツを削除しました</H3>\r\n"_sj +
                             ContentsListPage(system_, session_, cubbetNumber_, sessionText_);
    response.Content = PageFrame(system_.store, "<TITLE>List of Cubbet Contents</TITLE>\r\n", GetContentScript(), body);
    return true;
  }

 private:
  // The slot of the cubbet when the session sees it in owner view, the only view with the boxes:
  // the administrator or the owner, bound to this very cubbet. The binding is read once.
  std::shared_ptr<CubbetSlot> OwnerViewSlot() const {
    if (!IsCubbetNumber(cubbetNumber_)) return nullptr;
    const SessionBinding binding = session_.entry->Binding.load();
    if (binding.AccessKind != kAdministrator && binding.AccessKind != kOwner) return nullptr;
    if (binding.CurrentCubbet != cubbetNumber_) return nullptr;
    return system_.store.cubbets.Slot(cubbetNumber_);
  }

  // From the newest record down, so that a removal moves only records already looked at. The number
  // removed; nullopt when the cubbet was released since the check.
  std::optional<int> RemoveTicked(CubbetSlot& slot) {
    std::lock_guard guard(slot.CubbetLock());
    if (slot.Released()) return std::nullopt;
    ContentIndex index = OpenContentIndex(system_.store, cubbetNumber_);
    int removed = 0;
    for (int i = index.Count(); i >= 1; --i) {
      const ContentRecord record = index.Read(i);
      if (request_.ContentFields.Value(std::to_string(record.Number)) != kTicked) continue;
      RemoveContentRecord(system_.store, cubbetNumber_, index, i, record);
      ++removed;
    }
    return removed;
  }

  CubbetSystem& system_;
  const Request& request_;
  const std::string sessionText_;
  const int cubbetNumber_;
  const SessionRef session_;
};

}  // namespace

void DeleteContHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    return ContentDeletion(system, request, session, sessionText).Run(response);
  });
}

}  // namespace cubbet
