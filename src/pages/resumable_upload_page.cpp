/*
 * Serves resumable uploads over the tus protocol, one ResumableUpload object per request. POST
 * enters an upload in the session's upload table, PATCH requests append bytes to it, and the one
 * that completes it stores the file through PutContent, as the send-file form does. HEAD reports
 * the offset to resume from, and DELETE drops the upload. All progress between requests lives in
 * that table. HEAD and PATCH look at the session and its write right anew, and drop the upload
 * when either is gone.
 */
#include "pages/resumable_upload_page.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/number_field.h"
#include "common/upload_limit.h"
#include "pages/put_content.h"
#include "pages/session_request.h"
#include "pages/upload_headers.h"
#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "platform/http/body_spool.h"
#include "platform/http/remote_address.h"
#include "platform/mapped_file.h"
#include "session/session_entry.h"
#include "session/upload_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

constexpr std::string_view kOffsetStream = "application/offset+octet-stream";
constexpr std::string_view kExtensions = "creation,termination";

// What the metadata of a creation carries.
struct CreationMetadata {
  // Session text as received, without the conversion to CP932 that the texts get.
  std::string sessionText;
  int cubbetNumber = -1;
  UploadTexts texts;
};

// The metadata value of key, as UTF-8 converted to CP932 the way a Shift_JIS form posts it; empty
// when the key is missing, nullopt when the value is not UTF-8.
std::optional<std::string> MetadataText(const std::map<std::string, std::string>& pairs, const std::string& key) {
  const auto found = pairs.find(key);
  if (found == pairs.end()) return std::string();
  return Utf8ToCp932WithReferences(found->second);
}

// Why a request on an upload is refused once its session was looked at.
struct Refusal {
  int status;
  std::string_view why;
};

// The two refusals differ in what the client can conclude: 404 for a session that is gone, 403 for
// one that lives but may not write to the cubbet now.
constexpr Refusal kSessionEnded{404, "the session of this upload has ended"};
constexpr Refusal kRightLost{403, "the session of this upload may no longer add contents to its cubbet"};

// Answers a single request. It holds references to the request and the response, so it must not
// outlive them.
class ResumableUpload {
 public:
  ResumableUpload(CubbetSystem& system, const Request& request, Response& response)
      : system_(system), request_(request), response_(response) {}

  // Picks the step from the method and from what follows kUploadPath: nothing addresses the
  // creation of uploads, a slash and an id address one upload.
  void Answer() {
    Header("Tus-Resumable", std::string(kResumableVersion));
    // PathInfo must be at least as long as kUploadPath, as substr throws std::out_of_range
    // otherwise.
    const std::string_view rest = std::string_view(request_.PathInfo).substr(kUploadPath.size());
    const std::string& method = request_.Method;
    // Answered before the version check, since a client asks with OPTIONS to learn which version
    // it has to name.
    if (method == "OPTIONS") return Options();
    const std::string* version = request_.Header("Tus-Resumable");
    if (version == nullptr || *version != kResumableVersion) {
      Header("Tus-Version", std::string(kResumableVersion));
      return Refuse(412, "Tus-Resumable names a version this server does not speak");
    }
    if (rest.empty()) {
      if (method == "POST") return Create();
      return NotAllowed("OPTIONS, POST");
    }
    // Drops the slash that Create puts between kUploadPath and the id in Location.
    const std::string_view id = rest.substr(1);
    if (!IsUploadId(id)) return Refuse(404, "no such upload");
    if (method == "HEAD") return Head(id);
    if (method == "PATCH") return Append(id);
    if (method == "DELETE") return Terminate(id);
    return NotAllowed("OPTIONS, HEAD, PATCH, DELETE");
  }

 private:
  void Header(std::string name, std::string value) { response_.SetCustomHeader(std::move(name), std::move(value)); }

  // An answer without a page: a short line says why, for the client's error message.
  void Refuse(int status, std::string_view why) {
    // Leaves the headers alone, so those set earlier, such as Allow or Upload-Offset, go out with
    // the refusal.
    response_.Status = status;
    response_.ContentType = "text/plain; charset=us-ascii";
    response_.Content = std::string(why) + "\n";
  }

  void NotAllowed(std::string allowed) {
    Header("Allow", std::move(allowed));
    Refuse(405, "method not allowed here");
  }

  void NoContent() {
    response_.Status = 204;
    response_.Content.clear();
  }

  void Offset(std::int64_t offset) { Header("Upload-Offset", std::to_string(offset)); }

  // The largest file the cubbet takes in one upload, and that its content's record can measure.
  std::int64_t LargestUploadInto(const CubbetSlot& slot) const {
    // PutContent throws for a content above 2147483647 bytes. The cap here refuses such a file at
    // its creation, before the client has sent any of it.
    return std::min<std::int64_t>(LargestUpload(slot.record.Get()->MaxSize, system_.deployment().maxUpload),
                                  std::numeric_limits<std::int32_t>::max());
  }

  // The largest upload the session of the query may start in the query's cubbet, else the server's;
  // the session is only looked at, never touched.
  void Options() {
    // Stays the answer when lookups are suspended, no session is found or the cubbet is not
    // writable, so OPTIONS does not fail for want of a session.
    std::int64_t largest = system_.deployment().maxUpload;
    const std::string sessionText = request_.QueryFields.Value("Session");
    if (!SessionLookupsSuspended(system_.session, sessionText, request_)) {
      const SessionRef session = FindSession(system_.session, sessionText);
      // A text that names no session counts as a failed lookup of the client's address. A request
      // without a session text is an ordinary question and does not count.
      if (!session && !sessionText.empty()) {
        system_.session.lookupThrottle.CountFailure(ClientAddressKey(request_.RemoteAddr));
      }
      if (const auto slot = WritableCubbet(system_, session, NumberField(request_.QueryFields, "CubbetNo"))) {
        largest = LargestUploadInto(*slot);
      }
    }
    NoContent();
    Header("Tus-Version", std::string(kResumableVersion));
    Header("Tus-Extension", std::string(kExtensions));
    Header("Tus-Max-Size", std::to_string(largest));
  }

  std::optional<CreationMetadata> ReadCreationMetadata() const {
    const std::string* header = request_.Header("Upload-Metadata");
    // A missing header is read like an empty one; nullopt stands for a header that cannot be
    // parsed.
    const auto pairs = ReadUploadMetadata(header != nullptr ? *header : std::string_view());
    if (!pairs) return std::nullopt;
    CreationMetadata metadata;
    const auto raw = [&](const std::string& key) {
      const auto found = pairs->find(key);
      return found != pairs->end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
    // The metadata wins over the query, even when its value is empty, because value_or falls back
    // only for a missing key.
    metadata.sessionText = raw("session").value_or(request_.QueryFields.Value("Session"));
    metadata.cubbetNumber = NumberValue(raw("cubbetno").value_or(request_.QueryFields.Value("CubbetNo")));
    std::optional<std::string> title = MetadataText(*pairs, "title"), name = MetadataText(*pairs, "name"),
                               email = MetadataText(*pairs, "email"), fileName = MetadataText(*pairs, "filename");
    if (!title || !name || !email || !fileName) return std::nullopt;
    // The name is reduced to its stored form here, so the upload carries it ready for Store. An
    // empty name stays empty, and Store then stores nothing.
    metadata.texts = {std::move(*title), std::move(*name), std::move(*email), StoredFileName(*fileName)};
    return metadata;
  }

  void Create() {
    const std::string* lengthHeader = request_.Header("Upload-Length");
    const std::optional<std::int64_t> length =
        lengthHeader != nullptr ? ReadByteCount(*lengthHeader) : std::optional<std::int64_t>();
    if (!length) return Refuse(400, "Upload-Length is missing or no byte count");
    std::optional<CreationMetadata> metadata = ReadCreationMetadata();
    if (!metadata) return Refuse(400, "Upload-Metadata is malformed");
    const int cubbetNumber = metadata->cubbetNumber;
    // Stays false when AnswerInSession refuses without running the step, and when the step finds
    // no writable cubbet. The plain 403 at the end then replaces whatever answer was prepared.
    bool served = false;
    AnswerInSession(system_, request_, metadata->sessionText, response_, WhileWorking::Busy,
                    [&](const SessionRef& session) {
                      const std::shared_ptr<CubbetSlot> slot = WritableCubbet(system_, session, cubbetNumber);
                      if (!slot) return false;
                      // Set before the size and count checks, because their 413 and 429 are
                      // answers that must stand.
                      served = true;
                      // The cubbet's limit is applied here, to the declared length. Later appends
                      // are measured against that length and not against the limit.
                      if (*length > LargestUploadInto(*slot)) {
                        Refuse(413, "the upload is larger than this cubbet takes");
                        return true;
                      }
                      const std::optional<std::string> id =
                          system_.session.uploads.Create(session.entry, cubbetNumber, *length, metadata->texts);
                      if (!id) {
                        Refuse(429, "this session holds as many unfinished uploads as it may");
                        return true;
                      }
                      // Nothing more comes of an empty file: it is finished as the form finishes one.
                      if (*length == 0) system_.session.uploads.Finish(*id, UploadOutcome::NothingSent);
                      response_.Status = 201;
                      response_.Content.clear();
                      // A path without scheme or host, which the client resolves against the
                      // address it posted to.
                      Header("Location", request_.ScriptName + std::string(kUploadPath) + "/" + *id);
                      return true;
                    });
    if (!served) Refuse(403, "this session may not add contents to that cubbet");
  }

  // The cubbet of the upload while its session lives and may still add to it; otherwise nullptr,
  // and refusal says why.
  std::shared_ptr<CubbetSlot> LivingUpload(const UploadInfo& upload, const SessionRef& session, Refusal& refusal) {
    // Compares the entry itself and not just its number, so another session under the same number
    // does not inherit the upload. The refusal is left as it was, so the caller must have set it
    // to kSessionEnded.
    if (session.entry != upload.session) return nullptr;
    std::shared_ptr<CubbetSlot> slot = WritableCubbet(system_, session, upload.cubbetNumber);
    if (!slot) refusal = kRightLost;
    return slot;
  }

  // An upload whose session ended or lost its right to the cubbet ends too.
  void RefuseEnded(std::string_view id, const Refusal& refusal) {
    // Dropped before the answer, so a client that tries again finds no such upload instead of the
    // same refusal.
    system_.session.uploads.Drop(id);
    Refuse(refusal.status, refusal.why);
  }

  void Head(std::string_view id) {
    const std::optional<UploadInfo> upload = system_.session.uploads.Find(id);
    if (!upload) return Refuse(404, "no such upload");
    // The request names just the upload, so the session is looked up by the number that the
    // upload's own entry holds.
    const SessionRef session = FindSession(system_.session, std::to_string(upload->session->SessionId));
    Refusal refusal = kSessionEnded;
    if (!LivingUpload(*upload, session, refusal)) return RefuseEnded(id, refusal);
    response_.Content.clear();
    Offset(upload->offset);
    Header("Upload-Length", std::to_string(upload->length));
    // The offset moves with each append, and a cached answer would make the client resume at the
    // wrong place.
    Header("Cache-Control", "no-store");
  }

  void Terminate(std::string_view id) {
    if (!system_.session.uploads.Find(id)) return Refuse(404, "no such upload");
    system_.session.uploads.Drop(id);
    NoContent();
  }

  void Append(std::string_view id) {
    // The whole value is compared without regard to case, so a type followed by parameters does
    // not match.
    if (!EqualsNoCase(request_.ContentType, kOffsetStream)) {
      return Refuse(415, "the bytes of an upload come as application/offset+octet-stream");
    }
    const std::string* offsetHeader = request_.Header("Upload-Offset");
    const std::optional<std::int64_t> offset =
        offsetHeader != nullptr ? ReadByteCount(*offsetHeader) : std::optional<std::int64_t>();
    if (!offset) return Refuse(400, "Upload-Offset is missing or no byte count");
    // Refused before anything is written, so the offset stays where it was and the client can send
    // the same bytes again.
    if (BodyIsIncomplete(request_)) return Refuse(400, "the body is shorter than its Content-Length");
    // Serves to find the session and the cubbet. Its offset may be out of date by the time of the
    // write, so AppendAt compares with the one it reads while holding the upload.
    const std::optional<UploadInfo> upload = system_.session.uploads.Find(id);
    if (!upload) return Refuse(404, "no such upload");
    // A session that its access check refuses ends there.
    Refusal refusal = kSessionEnded;
    bool served = false;
    AnswerInSession(system_, request_, std::to_string(upload->session->SessionId), response_, WhileWorking::Busy,
                    [&](const SessionRef& session) {
                      const std::shared_ptr<CubbetSlot> slot = LivingUpload(*upload, session, refusal);
                      if (!slot) return false;
                      AppendAt(id, *offset, *slot);
                      // Set whatever AppendAt answered, so that its own refusals, such as 409 or
                      // 413, are kept and do not end the upload.
                      served = true;
                      return true;
                    });
    if (!served) RefuseEnded(id, refusal);
  }

  // The body appended at offset, and the file stored once it is whole.
  void AppendAt(std::string_view id, std::int64_t offset, CubbetSlot& slot) {
    // Holds the upload until this method returns, through Store as well. A second PATCH meanwhile
    // gets 423 and cannot mix its bytes with these.
    UploadWrite write(system_.session.uploads, id);
    switch (write.state()) {
      case UploadWrite::State::Held:
        break;
      case UploadWrite::State::Unknown:
        Refuse(404, "no such upload");
        return;
      case UploadWrite::State::Busy:
        Refuse(423, "another request is appending to this upload");
        return;
    }
    const UploadInfo& upload = write.info();
    // With 400 bytes held, a PATCH at offset 300 gets 409 and an Upload-Offset of 400, from which
    // the client can go on without a HEAD.
    if (offset != upload.offset) {
      Offset(upload.offset);
      Refuse(409, "Upload-Offset is not the upload's offset");
      return;
    }
    const std::string_view bytes = request_.ContentView();
    // Measured before the write: an upload of 1000 bytes at offset 400 takes up to 600 more, and
    // 601 are refused with none of them written.
    if (static_cast<std::uint64_t>(bytes.size()) > static_cast<std::uint64_t>(upload.length - upload.offset)) {
      Refuse(413, "the bytes pass the upload's length");
      return;
    }
    std::optional<std::int64_t> reached;
    try {
      reached = write.Append(bytes);
    } catch (const std::system_error& error) {
      // As a body that finds no room in the spool: the client may try again later.
      if (!IsOutOfRoom(error.code())) throw;
      Refuse(507, "the server has no room for these bytes now");
      return;
    }
    if (!reached) {
      Refuse(404, "the upload has ended");
      return;
    }
    // The file is stored before the answer is set. The client gets 204 with the full offset
    // whichever outcome Store recorded, and an exception from Store leaves by way of this method.
    if (*reached == upload.length) Store(id, write, slot);
    NoContent();
    Offset(*reached);
  }

  // The whole file as one content of the cubbet, as the send-file form stores it; its outcome is
  // kept for the session's page.
  void Store(std::string_view id, const UploadWrite& write, CubbetSlot& slot) {
    const UploadInfo& upload = write.info();
    // Holds for an upload without a file name, which is finished without taking a number from the
    // cubbet.
    UploadOutcome outcome = UploadOutcome::NothingSent;
    if (!upload.texts.fileName.empty()) {
      ContentRecord record =
          NewContentRecord(system_, request_, {upload.texts.title, upload.texts.name, upload.texts.email, {}});
      record.IsFile = true;
      record.FileName = upload.texts.fileName;
      // Maps the collected bytes instead of reading them into memory. The length fits the record
      // because Create checked it, and the mapping must stay in place until PutContent returns.
      const MappedFile file(write.Descriptor(), static_cast<std::size_t>(upload.length));
      // Gives pages back as their bytes are written, so a large file need not stay in memory as a
      // whole.
      const ReleasePart release = [&file](std::string_view part) { file.ReleasePages(part); };
      outcome = PutContent(system_, slot, upload.cubbetNumber, std::move(record), file.View(), release)
                    ? UploadOutcome::Stored
                    : UploadOutcome::CubbetReleased;
    }
    // Reached when PutContent has returned, with true or false. If it throws, no outcome is
    // recorded here.
    system_.session.uploads.Finish(id, outcome);
    system_.log.Write("[PATCH] " + std::string(kUploadPath) + "/" + std::string(id) + " ; (" + request_.RemoteAddr +
                      ")");
  }

  CubbetSystem& system_;
  const Request& request_;
  Response& response_;
};

}  // namespace

void ResumableUploadHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  // The temporary lives until Answer returns, which is as long as its references are needed.
  ResumableUpload(system, request, response).Answer();
}

}  // namespace cubbet
