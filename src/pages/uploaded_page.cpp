/*
 * Answers the posted form by reading the session, the cubbet number and the upload from its fields
 * and handing AnswerWithNote a callback that picks the note. The callback asks the session's
 * upload table for the outcome and turns it into a note, or into nullptr to refuse.
 */
#include "pages/uploaded_page.h"

#include <optional>

#include "common/number_field.h"
#include "pages/put_content.h"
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
  AnswerWithNote(system, request, response, kSendFileTitleElement, sessionText, cubbetNumber, WhileWorking::Idle,
                 [&](const SessionRef& session) -> const std::string* {
                   // An upload without an outcome and a released cubbet both end as nullptr, so
                   // the two refusals look the same to AnswerWithNote.
                   const std::optional<UploadOutcome> outcome =
                       system.session.uploads.OutcomeOf(upload, *session.entry, cubbetNumber);
                   return outcome ? OutcomeNote(*outcome) : nullptr;
                 });
}

}  // namespace cubbet
