#include "pages/uploaded_page.h"

#include <optional>

#include "common/number_field.h"
#include "pages/contents_list_page.h"
#include "pages/put_content.h"
#include "pages/session_request.h"
#include "session/upload_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// The note of an outcome that has a page; nullptr for a cubbet released since the check, which the
// form's post refuses.
const std::string* OutcomeNote(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Stored:
      return &FileStoredNote();
    case UploadOutcome::NothingSent:
      return &NothingSentNote();
    case UploadOutcome::CubbetReleased:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

void UploadedHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  const int cubbetNumber = NumberField(request.ContentFields, "CubbetNo");
  const std::string upload = request.ContentFields.Value("Upload");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    const std::optional<UploadOutcome> outcome = system.session.uploads.OutcomeOf(upload, *session.entry, cubbetNumber);
    const std::string* note = outcome ? OutcomeNote(*outcome) : nullptr;
    if (!note) return false;
    response.Content =
        PutPage(system, kSendFileTitleElement, *note, ContentsListPage(system, session, cubbetNumber, sessionText));
    return true;
  });
}

}  // namespace cubbet
