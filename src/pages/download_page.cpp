#include "pages/download_page.h"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/number_field.h"
#include "pages/attachment_header.h"
#include "pages/contents_list_page.h"
#include "pages/readable_cubbet.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "platform/http/body_file.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Every kind of file is sent as bytes to be saved, never to be shown.
constexpr const char* kDownloadType = "application/x-octet-stream";

// Content c as cubbet n's Content.dat lists it, read under the cubbet's CubbetLock.
struct ListedContent {
  bool cubbetReleased = false;          // since the check: nothing is left to read
  std::optional<ContentRecord> record;  // none when the index lists no content c
};

ListedContent FindListedContent(CubbetSystem& system, CubbetSlot& slot, int cubbetNumber, int contentNumber) {
  std::shared_lock reading(slot.CubbetLock());
  if (slot.Released()) return {true, std::nullopt};
  const ContentIndex index = OpenContentIndex(system.store, cubbetNumber);
  auto [found, record] = FindContentRecord(index, contentNumber);
  if (found == 0) return {};
  return {false, std::move(record)};
}

// The file is opened once the lock is left and before anything of the answer is set: a content
// removed meanwhile is answered by the page, never by a file cut short, and once open the file is
// sent whole even when it is removed while it goes out.
std::optional<BodyFile> OpenContentFile(CubbetSystem& system, int cubbetNumber, const ListedContent& listed) {
  if (!listed.record) return std::nullopt;
  return BodyFile::Open(ContentFilePath(system.store, cubbetNumber, *listed.record));
}

std::string AttachmentName(const ContentRecord& content) {
  return content.IsFile ? content.FileName : std::to_string(content.Number) + ".txt";
}

std::string NoFilePage(CubbetSystem& system, const SessionRef& session, int cubbetNumber,
                       const std::string& sessionText) {
  static const std::string note = "<H3>ファイルが存在しません</H3>\r\n"_sj;
  return PageFrame(system.store, "<TITLE>List of Cubbet Contents</TITLE>\r\n", GetContentScript(),
                   PageBanner(system.store) + note + ContentsListPage(system, session, cubbetNumber, sessionText));
}

}  // namespace

void DownloadHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.QueryFields.Value("Session");
  const int cubbetNumber = NumberField(request.QueryFields, "CubbetNo");
  const int contentNumber = NumberField(request.QueryFields, "Content");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Busy, [&](const SessionRef& session) {
    const std::shared_ptr<CubbetSlot> slot = ReadableCubbet(system, session, cubbetNumber);
    if (!slot) return false;
    const ListedContent listed = FindListedContent(system, *slot, cubbetNumber, contentNumber);
    if (listed.cubbetReleased) return false;
    if (std::optional<BodyFile> file = OpenContentFile(system, cubbetNumber, listed)) {
      SetAttachmentHeader(response, AttachmentName(*listed.record));
      response.ContentType = kDownloadType;
      response.FileBody = std::move(file);
    } else {
      response.Content = NoFilePage(system, session, cubbetNumber, sessionText);
    }
    return true;
  });
}

}  // namespace cubbet
