#include "pages/put_text_page.h"

#include <string_view>

#include "common/number_field.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr std::string_view kTitleElement = "<TITLE>Send Text</TITLE>\r\n";

const std::string& StoredNote() {
  static const std::string note = "<H3>テキストが送信されました</H3>\r\n"_sj;
  return note;
}

// Stores the posted message unless it is empty or its body incomplete. The server hands over the
// whole body, so no further bytes are read: the body is incomplete only when it is shorter than the
// client declared. The note of the outcome; nullptr when the cubbet was released since the check.
const std::string* StoreMessage(CubbetSystem& system, const Request& request, CubbetSlot& slot, int cubbetNumber) {
  const FormFields& fields = request.ContentFields;
  const std::string message = fields.Value("Message");
  if (message.empty()) return &NothingSentNote();
  if (BodyIsIncomplete(request)) return &IncompleteBodyNote();
  const std::string title = fields.Value("Title"), name = fields.Value("Name"), mail = fields.Value("EMail"),
                    url = fields.Value("URL");
  const ContentRecord record = NewContentRecord(system, request, {title, name, mail, url});
  return PutContent(system, slot, cubbetNumber, record, message) ? &StoredNote() : nullptr;
}

}  // namespace

void PutTextHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const int cubbetNumber = NumberField(request.ContentFields, "CubbetNo");
  AnswerStore(system, request, response, kTitleElement, request.ContentFields.Value("Session"), cubbetNumber,
              [&](CubbetSlot& slot) { return StoreMessage(system, request, slot, cubbetNumber); });
}

}  // namespace cubbet
