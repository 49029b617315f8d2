#include "pages/put_file_page.h"

#include <string_view>

#include "common/number_field.h"
#include "pages/multipart_reader.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "platform/cp932_characters.h"
#include "platform/read_in_windows.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr std::string_view kTitleElement = "<TITLE>Send File</TITLE>\r\n";
constexpr std::string_view kSessionTail = "\"Session\"\r\n\r\n";
constexpr std::string_view kCubbetNoTail = "\"CubbetNo\"\r\n\r\n";
constexpr std::string_view kTitleTail = "\"Title\"\r\n\r\n";
constexpr std::string_view kNameTail = "\"Name\"\r\n\r\n";
constexpr std::string_view kEMailTail = "\"EMail\"\r\n\r\n";
// Stands for a name that would make the content's link point away from the module ("." or "..")
// or that has nothing left after the client's folders.
constexpr std::string_view kUnnamedFile = "unnamed";

const std::string& StoredNote() {
  static const std::string note = "<H3>ファイルが送信されました</H3>\r\n"_sj;
  return note;
}

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

// The name under which the file is stored, from the rest of the file part's header line: the client's
// path without its two double quotes, then its last component: what follows the last slash, colon or
// backslash, a backslash that is the trail byte of a double-byte character not counting. Control
// bytes become "_", and the name is cut to its field's capacity. Empty only when the client sent no
// name, which is an empty upload.
std::string StoredFileName(std::string_view quotedPath) {
  if (quotedPath.size() <= 2) return {};
  const std::string_view path = quotedPath.substr(1, quotedPath.size() - 2);
  std::size_t nameBegin = 0;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = Cp932CharLength(path, at);
    if (length == 1 && (path[at] == '\\' || path[at] == '/' || path[at] == ':')) nameBegin = at + 1;
    at += length;
  }
  std::string name(CutToBytes(path.substr(nameBegin), kFileNameCapacity));
  for (char& c : name) {
    if (IsControlByte(c)) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return std::string(kUnnamedFile);
  return name;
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
  record.FileName = StoredFileName(ReadMultipartField(body, kFileTail, release));
  const std::string_view data =
      TrimClosingBoundary(FindFilePart(body, release), DeclaredBoundary(request.ContentType), release);
  // The number is taken only for a file that is stored, so an empty upload leaves FileNumber as it was.
  if (data.empty() || record.FileName.empty()) return &NothingSentNote();
  return PutContent(system, slot, cubbetNumber, std::move(record), data, release) ? &StoredNote() : nullptr;
}

}  // namespace

// The body is read as it stands, never copied: it may be a large mapped file, whose parts are given
// back as they are passed, so that the upload takes a few windows of memory and not its size. The
// server hands it over whole, so it is incomplete only when it is shorter than the client declared;
// no session is known then.
void PutFileHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  if (BodyIsIncomplete(request)) {
    response.Content = PutPage(system, kTitleElement, IncompleteBodyNote(), {});
    return;
  }
  const ReleasePart release = [&request](std::string_view part) { request.ReleaseContent(part); };
  const std::string sessionText(ReadMultipartField(request.ContentView(), kSessionTail, release));
  const int cubbetNumber = NumberValue(ReadMultipartField(request.ContentView(), kCubbetNoTail, release));
  AnswerStore(system, request, response, kTitleElement, sessionText, cubbetNumber,
              [&](CubbetSlot& slot) { return StoreFile(system, request, release, slot, cubbetNumber); });
}

}  // namespace cubbet
