#include "pages/cancel_cubbet_page.h"

#include <memory>
#include <utility>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/number_field.h"
#include "pages/plaza_page.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// One cancel on a checked session: its rights, the release, the session set free of the cubbet, the
// plaza.
class CubbetCancel {
 public:
  CubbetCancel(CubbetSystem& system, const Request& request, SessionRef session, std::string sessionText)
      : system_(system),
        sessionText_(std::move(sessionText)),
        cubbetNumber_(NumberField(request.ContentFields, "CubbetNo")),
        session_(std::move(session)),
        binding_(session_.entry->Binding.load()) {}

  // False, having released nothing, when the session may not give the cubbet up or its use ended.
  bool Run(Response& response) {
    const std::shared_ptr<CubbetSlot> slot = CancellableSlot();
    // The release decides under cubbetListLock and the cubbet's lock, on the record as it is then,
    // whether the list changes. A use that ended since the check (the sweep, another cancel) is not
    // this session's to end any more, nor is a new claim of the number: refused like a cubbet that
    // was already gone at the check.
    if (!slot || !ReleaseCubbet(system_.store, cubbetNumber_, {.slot = slot})) return false;
    LeaveCubbet();
    const std::string body = "<H3>カベット # "_sj + std::to_string(cubbetNumber_) + " の使用をやめました</H3>\r\n"_sj +
                             PageBanner(system_.store) + PlazaPage(system_, session_, sessionText_);
    response.Content = PageFrame(system_.store, "<TITLE>Cubbet Plaza</TITLE>\r\n", "", body);
    return true;
  }

 private:
  // The slot of the cubbet when the session may give it up: the administrator any cubbet, an owner
  // only the one the session is bound to.
  std::shared_ptr<CubbetSlot> CancellableSlot() const {
    if (!IsCubbetNumber(cubbetNumber_)) return nullptr;
    const bool owner = binding_.AccessKind == kOwner && binding_.CurrentCubbet == cubbetNumber_;
    if (binding_.AccessKind != kAdministrator && !owner) return nullptr;
    return system_.store.cubbets.Slot(cubbetNumber_);
  }

  // The session stays open, with its kind, bound to no cubbet. The release has already unbound it
  // from this cubbet; an administrator bound to another one lets go of that one too. A binding that
  // a logon on the same session has made meanwhile stays.
  void LeaveCubbet() {
    SessionBinding expected = binding_;
    session_.entry->Binding.compare_exchange_strong(expected, {binding_.AccessKind, -1});
  }

  CubbetSystem& system_;
  const std::string sessionText_;
  const int cubbetNumber_;
  const SessionRef session_;
  const SessionBinding binding_;  // the session's binding as it came, read once
};

}  // namespace

void CancelHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    return CubbetCancel(system, request, session, sessionText).Run(response);
  });
}

}  // namespace cubbet
