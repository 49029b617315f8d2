#include "pages/put_file_page.h"

#include <string_view>

#include "common/number_field.h"
#include "pages/multipart_reader.h"
#include "pages/put_content.h"
#include "platform/read_in_windows.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

constexpr std::string_view kSessionTail = "\"Session\"\r\n\r\n";
constexpr std::string_view kCubbetNoTail = "\"CubbetNo\"\r\n\r\n";
constexpr std::string_view kTitleTail = "\"Title\"\r\n\r\n";
constexpr std::string_view kNameTail = "\"Name\"\r\n\r\n";
constexpr std::string_view kEMailTail = "\"EMail\"\r\n\r\n";

// The client's path from the rest of the file part's header line, without its two double quotes.
std::string_view UnquotedPath(std::string_view quotedPath) {
  return quotedPath.size() <= 2 ? std::string_view() : quotedPath.substr(1, quotedPath.size() - 2);
}

// Stores the uploaded file unless it is empty or none was chosen. The note of the outcome; nullptr
// when the cubbet was released since the check.
const std::string* StoreFile(CubbetSystem& system, const Request& request, const ReleasePart& release, CubbetSlot& slot,
                             int cubbetNumber) {
  const std::string_view body = request.ContentView();
  ContentRecord record = NewContentRecord(system, request,
                                          {ReadMultipartField(body, kTitleTail, release),
                                           ReadMultipartField(body, kNameTail, release),
                                           ReadMultipartField(body, kEMailTail, release),
                                           {}});
  record.IsFile = true;
  record.FileName = StoredFileName(UnquotedPath(ReadMultipartField(body, kFileTail, release)));
  const std::string_view data =
      TrimClosingBoundary(FindFilePart(body, release), DeclaredBoundary(request.ContentType), release);
  // The number is taken only for a file that is stored, so an empty upload leaves FileNumber as it was.
  if (data.empty() || record.FileName.empty()) return &NothingSentNote();
  return PutContent(system, slot, cubbetNumber, std::move(record), data, release) ? &FileStoredNote() : nullptr;
}

}  // namespace

// The body is read as it stands, never copied: it may be a large mapped file, whose parts are given
// back as they are passed, so that the upload takes a few windows of memory and not its size. The
// server hands it over whole, so it is incomplete only when it is shorter than the client declared;
// no session is known then.
void PutFileHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  if (BodyIsIncomplete(request)) {
    response.Content = PutPage(system, kSendFileTitleElement, IncompleteBodyNote(), {});
    return;
  }
  const ReleasePart release = [&request](std::string_view part) { request.ReleaseContent(part); };
  const std::string sessionText(ReadMultipartField(request.ContentView(), kSessionTail, release));
  const int cubbetNumber = NumberValue(ReadMultipartField(request.ContentView(), kCubbetNoTail, release));
  AnswerStore(system, request, response, kSendFileTitleElement, sessionText, cubbetNumber,
              [&](CubbetSlot& slot) { return StoreFile(system, request, release, slot, cubbetNumber); });
}

}  // namespace cubbet
