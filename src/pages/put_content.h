#pragma once
// What the two store handlers, PutText and PutFile, share: who may add a content to a cubbet, the
// new record of the sender, the store under the cubbet's lock, and the notes and frame of the page
// that answers.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pages/session_request.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/read_in_windows.h"
#include "session/session_table.h"
#include "store/content_record.h"
#include "store/cubbet_table.h"

namespace cubbet {

class CubbetSystem;

// The slot of cubbet n when the session may add a content to it, else nullptr: where it may read
// the contents (ReadableCubbet), and a visitor (or a session not yet bound) only while that cubbet
// takes public writes. The contents list offers
// the send forms by the same rule.
std::shared_ptr<CubbetSlot> WritableCubbet(const CubbetSystem& system, const SessionRef& session, int cubbetNumber);

// The texts that come with a content, as the form posted them.
struct SenderTexts {
  std::string_view Title;
  std::string_view Name;
  std::string_view EMail;
  std::string_view URL;
};

// The title element of the pages that answer a file sent.
inline constexpr std::string_view kSendFileTitleElement = "<TITLE>Send File</TITLE>\r\n";

// The name under which a file is stored, from the path the client gave for it: its last component,
// what follows the last slash, colon or backslash, a backslash that is the trail byte of a
// double-byte character not counting. Control bytes become "_", and the name is cut to its field's
// capacity; a name that would make the content's link point away from the module ("." or "..") or
// that has nothing left after the client's folders is "unnamed". Empty only for an empty path: no
// file was named, which is an empty upload.
std::string StoredFileName(std::string_view clientPath);

// A zero-filled record of a content of the request's client: the texts, otherwise as received, cut
// to their fields' capacities on a character boundary; now as its time; the client's address.
// Number and Size are PutContent's; IsFile and FileName are the caller's.
ContentRecord NewContentRecord(const CubbetSystem& system, const Request& request, const SenderTexts& texts);

// Stores data as a new content of cubbet n: holding the cubbet's CubbetLock from the moment the next
// number is taken from FileNumber until StoreContent has written and closed the content file.
// False, storing nothing, when the cubbet was released meanwhile. A content that its record cannot
// measure (2 GiB or more) throws std::length_error, an input/output failure std::system_error. Each
// part of data written is handed to release.
bool PutContent(CubbetSystem& system, CubbetSlot& slot, int cubbetNumber, ContentRecord record, std::string_view data,
                const ReleasePart& release = {});

// The body is shorter than the client declared.
bool BodyIsIncomplete(const Request& request);

const std::string& FileStoredNote();
const std::string& NothingSentNote();
const std::string& IncompleteBodyNote();

// The note of the outcome for the checked session, or nullptr to refuse with the Cannot Access page.
using NoteStep = std::function<const std::string*(const SessionRef& session)>;

// The page of a store's outcome in the frame of AnswerInSession: the note that note gives and the
// contents list of cubbet n; the Cannot Access page, changing nothing, when it gives none.
void AnswerWithNote(CubbetSystem& system, const Request& request, Response& response, std::string_view titleElement,
                    const std::string& sessionText, int cubbetNumber, WhileWorking whileWorking, const NoteStep& note);

// What a store handler does with its request once the rights are checked: the note of the outcome,
// or nullptr when the cubbet was released since the check.
using StoreStep = std::function<const std::string*(CubbetSlot& slot)>;

// The steps that both store handlers share around store, with the session Busy: its write rights
// (else the Cannot Access page, changing nothing), store, and the page with the note and the
// contents list.
void AnswerStore(CubbetSystem& system, const Request& request, Response& response, std::string_view titleElement,
                 const std::string& sessionText, int cubbetNumber, const StoreStep& store);

// The page of a store handler: its title element, the head script of the contents list, the
// banner, the note and the list (empty when no session is known).
std::string PutPage(const CubbetSystem& system, std::string_view titleElement, std::string_view note,
                    std::string_view contentsList);

}  // namespace cubbet
