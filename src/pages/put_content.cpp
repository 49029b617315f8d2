/*
 * Turns what a client sent into a content of a cubbet and builds the page that reports the
 * outcome. AnswerStore passes through AnswerWithNote into AnswerInSession, where WritableCubbet
 * settles the rights before the handler's store step runs. That step is expected to fill a record
 * with NewContentRecord and hand it to PutContent, which takes the number and writes under the
 * cubbet's lock. The outcome travels back as a pointer to a note, and a null pointer becomes a
 * refusal.
 */
#include "pages/put_content.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "pages/contents_list_page.h"
#include "pages/readable_cubbet.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "platform/cp932_characters.h"
#include "session/session_entry.h"
#include "store/content_index.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// Stands for a name that would make the content's link point away from the module ("." or "..")
// or that has nothing left after the client's folders.
constexpr std::string_view kUnnamedFile = "unnamed";

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

}  // namespace

using namespace literals;

// Walks the path once and moves nameBegin past each separator it meets. For C:\docs\a.txt it
// becomes 2, 3 and then 8, which leaves a.txt.
std::string StoredFileName(std::string_view clientPath) {
  if (clientPath.empty()) return {};
  std::size_t nameBegin = 0;
  for (std::size_t at = 0; at < clientPath.size();) {
    const std::size_t length = Cp932CharLength(clientPath, at);
    if (length == 1 && (clientPath[at] == '\\' || clientPath[at] == '/' || clientPath[at] == ':')) nameBegin = at + 1;
    // Steps by whole characters, so a trail byte is not examined on its own: in the pair 0x83 0x5C
    // the second byte equals a backslash but does not split the name.
    at += length;
  }
  std::string name(CutToBytes(clientPath.substr(nameBegin), kFileNameCapacity));
  for (char& c : name) {
    if (IsControlByte(c)) c = '_';
  }
  // Tested last, on the name as it will be stored. A path that ends in a separator, such as
  // C:\docs\, arrives here with nothing left.
  if (name.empty() || name == "." || name == "..") return std::string(kUnnamedFile);
  return name;
}

std::shared_ptr<CubbetSlot> WritableCubbet(const CubbetSystem& system, const SessionRef& session, int cubbetNumber) {
  if (!session) return nullptr;
  // Loaded once, so that the read right and the visitor test below judge the same access kind and
  // cubbet even if the session is bound anew meanwhile.
  const SessionBinding binding = session.entry->Binding.load();
  std::shared_ptr<CubbetSlot> slot = ReadableCubbet(system, binding, cubbetNumber);
  // The comparison relies on the order of the access kinds: kVisitor and whatever ranks above it
  // need PublicWrite.
  if (!slot || (binding.AccessKind >= kVisitor && !slot->record.Get()->PublicWrite)) return nullptr;
  return slot;
}

ContentRecord NewContentRecord(const CubbetSystem& system, const Request& request, const SenderTexts& texts) {
  ContentRecord record;
  record.Title = CutToBytes(texts.Title, kTitleCapacity);
  record.Name = CutToBytes(texts.Name, kNameCapacity);
  record.EMail = CutToBytes(texts.EMail, kEMailCapacity);
  record.URL = CutToBytes(texts.URL, kURLCapacity);
  record.DateTime = system.Now();
  record.RemoteAddr = request.RemoteAddr.substr(0, kRemoteAddrCapacity);
  return record;
}

bool PutContent(CubbetSystem& system, CubbetSlot& slot, int cubbetNumber, ContentRecord record, std::string_view data,
                const ReleasePart& release) {
  // Checked before the lock and the number, so a content that is too large uses up no number, and
  // the cast to 32 bits below cannot overflow.
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("a content of " + std::to_string(data.size()) + " bytes does not fit its record");
  }
  record.Size = static_cast<std::int32_t>(data.size());
  std::lock_guard guard(slot.CubbetLock());
  // Asked again under the lock, because the cubbet may have been released after WritableCubbet
  // returned its slot.
  if (slot.Released()) return false;
  // Increments first and returns the new value: a FileNumber of 7 becomes 8, and 8 is the number
  // of this content.
  record.Number = slot.record.Update([](CubbetRecord& r) { return ++r.FileNumber; });
  StoreContent(system.store, cubbetNumber, std::move(record), data, release);
  return true;
}

bool BodyIsIncomplete(const Request& request) {
  // A length of zero or less counts as complete. The sign is tested first because a negative
  // length cast to unsigned would look huge.
  return request.ContentLength > 0 &&
         static_cast<std::uint64_t>(request.ContentView().size()) < static_cast<std::uint64_t>(request.ContentLength);
}

const std::string& FileStoredNote() {
  // Built on the first call and kept until the program ends, so callers may pass its address
  // around as the outcome.
  static const std::string note = "<H3>ファイルが送信されました</H3>\r\n"_sj;
  return note;
}

const std::string& NothingSentNote() {
  static const std::string note = "<H3>なにも送信されず</H3>\r\n"_sj;
  return note;
}

const std::string& IncompleteBodyNote() {
  static const std::string note = "<H3>送信中トラブル発生</H3>\r\n"_sj;
  return note;
}

std::string PutPage(const CubbetSystem& system, std::string_view titleElement, std::string_view note,
                    std::string_view contentsList) {
  std::string body = PageBanner(system.store);
  body += note;
  body += contentsList;
  return PageFrame(system.store, titleElement, GetContentScript(), body);
}

void AnswerWithNote(CubbetSystem& system, const Request& request, Response& response, std::string_view titleElement,
                    const std::string& sessionText, int cubbetNumber, WhileWorking whileWorking, const NoteStep& note) {
  AnswerInSession(system, request, sessionText, response, whileWorking, [&](const SessionRef& session) {
    // Runs before the contents list is built, so the list already shows a content that this step
    // stored.
    const std::string* const text = note(session);
    if (!text) return false;
    response.Content =
        PutPage(system, titleElement, *text, ContentsListPage(system, session, cubbetNumber, sessionText));
    return true;
  });
}

void AnswerStore(CubbetSystem& system, const Request& request, Response& response, std::string_view titleElement,
                 const std::string& sessionText, int cubbetNumber, const StoreStep& store) {
  AnswerWithNote(system, request, response, titleElement, sessionText, cubbetNumber, WhileWorking::Busy,
                 [&](const SessionRef& session) -> const std::string* {
                   // The shared pointer keeps the slot alive while store works on it, even if the
                   // cubbet is released meanwhile.
                   const std::shared_ptr<CubbetSlot> slot = WritableCubbet(system, session, cubbetNumber);
                   return slot ? store(*slot) : nullptr;
                 });
}

}  // namespace cubbet
