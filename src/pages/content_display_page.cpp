#include "pages/content_display_page.h"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/html_filters.h"
#include "common/number_field.h"
#include "pages/content_block.h"
#include "pages/navigation_bar.h"
#include "pages/readable_cubbet.h"
#include "pages/session_request.h"
#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Prev leads to newer contents, Next to older ones.
enum class Direction { None, Prev, Next };

Direction DirectionOf(std::string_view to) {
  if (EqualsNoCase(to, "PREV")) return Direction::Prev;
  if (EqualsNoCase(to, "NEXT")) return Direction::Next;
  return Direction::None;
}

// Brings the display window to the front each time a page loads in it.
constexpr std::string_view kFocusScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
    "<!---\r\n"
    "self.focus()\r\n"
    "//--->\r\n"
    "</SCRIPT>\r\n";

const std::string& NoContent() {
  static const std::string text = "<H3>コンテンツが存在しません</H3>\r\n"_sj;
  return text;
}

// The content that the page of one content shows: the record at position of count.
struct Selected {
  ContentRecord record;
  int position;
  int count;
};

std::optional<Selected> SelectContent(const ContentIndex& index, int contentNumber, Direction to) {
  auto [found, record] = FindContentRecord(index, contentNumber);
  if (found == 0) return std::nullopt;
  const int count = index.Count();
  const int position = found + (to == Direction::Prev ? 1 : to == Direction::Next ? -1 : 0);
  if (position < 1 || position > count) return std::nullopt;
  return Selected{position == found ? std::move(record) : index.Read(position), position, count};
}

// The positions of a run, from the newer end to the older, and the ways its bar leaves out.
struct Run {
  int newest;
  int oldest;
  NavigationFlags flags;
};

// Without a direction the run is the current content alone.
Run RunFrom(int position, int count, Direction to) {
  constexpr NavigationFlags kNeither = kNoNewerContent | kNoOlderContent;
  switch (to) {
    case Direction::Prev:
      return {count, position, position > 1 ? kNoNewerContent : kNeither};
    case Direction::Next:
      return {position, 1, position < count ? kNoOlderContent : kNeither};
    case Direction::None:
      break;
  }
  return {position, position, kNeither};
}

// A request of the display window that has passed the rights check: its fields and the cubbet it
// shows, and the two pages, each returning what follows the page title.
class ContentDisplay {
 public:
  ContentDisplay(CubbetSystem& system, std::shared_ptr<CubbetSlot> slot, const FormFields& fields, int cubbetNumber,
                 std::string sessionText)
      : system_(system),
        slot_(std::move(slot)),
        cubbet_(slot_->record.Get()),
        page_(system.store.page.Get()),
        cubbetNumber_(cubbetNumber),
        contentNumber_(NumberField(fields, "Content")),
        to_(DirectionOf(fields.Value("To"))),
        sessionText_(std::move(sessionText)) {}

  std::string Heading() const {
    return PageBanner(system_.store) + PageTitle(system_.store, "カベット # "_sj + std::to_string(cubbetNumber_) +
                                                                    " ： "_sj + EscapeHtml(cubbet_->Name));
  }

  // The text file is read before the lock is given back, so that a delete cannot take it away
  // between the look-up of its record and the read.
  std::string OneContent() const {
    std::shared_lock reading(slot_->CubbetLock());
    // A cubbet released meanwhile holds nothing any more; its folder may be gone already.
    if (slot_->Released()) return NoContent();
    const ContentIndex index = OpenContentIndex(system_.store, cubbetNumber_);
    const std::optional<Selected> selected = SelectContent(index, contentNumber_, to_);
    if (!selected) return NoContent();
    NavigationFlags flags = 0;
    if (selected->position == 1) flags |= kNoOlderContent;
    if (selected->position == selected->count) flags |= kNoNewerContent;
    return BetweenBars(NavigationBar(flags, cubbetNumber_, selected->record.Number, sessionText_),
                       Row(ContentBlock(system_, cubbetNumber_, sessionText_, selected->record, DisplayPage::OneContent,
                                        cubbet_->ObjectTag)));
  }

  // The lock is held from finding the current content until the run and its text files are read,
  // so that a content stored or removed meanwhile cannot shift the positions of the run.
  std::string RunOfContents() const {
    std::shared_lock reading(slot_->CubbetLock());
    if (slot_->Released()) return NoContent();
    const ContentIndex index = OpenContentIndex(system_.store, cubbetNumber_);
    const int position = FindContentRecord(index, contentNumber_).first;
    if (position == 0) return NoContent();
    const Run run = RunFrom(position, index.Count(), to_);
    std::string rows;
    for (int at = run.newest; at >= run.oldest; --at) {
      rows += Row(ContentBlock(system_, cubbetNumber_, sessionText_, index.Read(at), DisplayPage::RunOfContents,
                               cubbet_->ObjectTag));
    }
    return BetweenBars(NavigationBar(run.flags, cubbetNumber_, contentNumber_, sessionText_), rows);
  }

 private:
  // A row of the outer table, opening the full-width table in which a content block begins.
  std::string Row(const std::string& block) const { return "<TR><TD>\r\n" + page_->Tags.ContentsFullTag + block; }

  std::string BetweenBars(const std::string& bar, const std::string& rows) const {
    return bar + page_->Tags.ContentsTag + rows + "</TABLE>\r\n" + bar;
  }

  CubbetSystem& system_;
  const std::shared_ptr<CubbetSlot> slot_;
  // Read once, so that the whole page has one cubbet name and one set of tags.
  const std::shared_ptr<const CubbetRecord> cubbet_;
  const std::shared_ptr<const PageParameters> page_;
  const int cubbetNumber_;
  const int contentNumber_;
  const Direction to_;
  const std::string sessionText_;  // digits only: the session check accepted it
};

// What both pages share: the session, busy while the page reads the contents, and its rights, then
// the heading and the page.
void ShowContents(CubbetSystem& system, const Request& request, Response& response, std::string_view titleElement,
                  std::string (ContentDisplay::*page)() const) {
  // A link with a query string names its content there, whatever a body says.
  const FormFields& fields = request.Query.empty() ? request.ContentFields : request.QueryFields;
  const std::string sessionText = fields.Value("Session");
  const int cubbetNumber = NumberField(fields, "CubbetNo");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Busy, [&](const SessionRef& session) {
    std::shared_ptr<CubbetSlot> slot = ReadableCubbet(system, session, cubbetNumber);
    if (!slot) return false;
    const ContentDisplay display(system, std::move(slot), fields, cubbetNumber, sessionText);
    const std::string body = display.Heading() + (display.*page)();
    response.Content = PageFrame(system.store, titleElement, {}, std::string(kFocusScript) + body);
    return true;
  });
}

}  // namespace

void GetContentHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  ShowContents(system, request, response, "<TITLE>Display Content</TITLE>", &ContentDisplay::OneContent);
}

void AllContentHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  ShowContents(system, request, response, "<TITLE>Display All ontent</TITLE>", &ContentDisplay::RunOfContents);
}

}  // namespace cubbet
