#include "pages/contents_list_page.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/append.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "common/number_field.h"
#include "common/url_encoding.h"
#include "pages/send_forms.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "platform/whole_number.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/content_record.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// What the page of a session shows, from the one binding it reads; no session sees the page of a
// visitor.
struct Viewer {
  bool valid = false;
  std::int32_t kind = kVisitor;
  bool viaBbs = false;
  bool ownerView = false;

  // Loads the binding once, so that kind and ownerView come from the same state even if the
  // session is rebound meanwhile. Without a session the defaults stand, which are those of a
  // visitor.
  Viewer(const SessionRef& session, int cubbetNumber) {
    if (!session) return;
    valid = true;
    const SessionBinding binding = session.entry->Binding.load();
    kind = binding.AccessKind;
    viaBbs = session.entry->ViaBbs;
    // The administrator needs the binding too: bound to cubbet 3 and looking at cubbet 5, he gets
    // the list without checkboxes.
    ownerView = (kind == kAdministrator || kind == kOwner) && binding.CurrentCubbet == cubbetNumber;
  }

  bool MayAddContents() const { return valid && (kind == kAdministrator || kind == kOwner || kind == kShared); }
};

// The contents of cubbet n, newest first, read under its CubbetLock, shared with the other readers;
// nullopt when Content.dat stays unavailable or the cubbet was released meanwhile. A read error after
// the open is an error of the request and goes on.
std::optional<std::vector<ContentRecord>> ReadContentsNewestFirst(CubbetSystem& system, CubbetSlot& slot,
                                                                  int cubbetNumber) {
  std::shared_lock reading(slot.CubbetLock());
  if (slot.Released()) return std::nullopt;
  bool opened = false;
  try {
    const ContentIndex index = OpenContentIndex(system.store, cubbetNumber);
    opened = true;
    std::vector<ContentRecord> contents = index.ReadAll();
    std::reverse(contents.begin(), contents.end());
    return contents;
  } catch (const std::system_error&) {
    if (opened) throw;
    return std::nullopt;
  }
}

// What every row of one list says alike, worked out once for the list.
struct RowContext {
  // The session goes into script: only a number may stand there, whatever text the caller passed.
  std::string scriptSession;
  std::string linkSession;  // percent-encoded for the query of a file link
  std::string cubbet;
  bool ownerView;

  RowContext(const std::string& sessionText, int cubbetNumber, bool inOwnerView)
      : scriptSession(ParseWholeNumber<std::int32_t>(sessionText) ? sessionText : "0"),
        linkSession(PercentEncode(sessionText)),
        cubbet(std::to_string(cubbetNumber)),
        ownerView(inOwnerView) {}
};

void AppendContentRow(std::string& part, const ContentRecord& content, const RowContext& context) {
  static const std::string checkBoxEnd = "\" value=\"ON\">削除 </TD>\r\n"_sj;
  const std::string number = std::to_string(content.Number);
  const std::string fileName = content.IsFile ? content.FileName : number + ".txt";
  Append(part, "<TR>\r\n", "<TD><A HREF=\"JavaScript:GetContent(", context.scriptSession, ", ", context.cubbet, ", ",
         number, ")\">", number, " : ");
  AppendEscapedHtml(part, content.Title);
  Append(part, "</A></TD>", "<TD><A HREF=\"./", PercentEncode(fileName), "?Session=", context.linkSession,
         "&CubbetNo=", context.cubbet, "&Content=", number, "\"> ");
  AppendEscapedHtml(part, fileName);
  Append(part, "</A></TD>\r\n", "<TD>");
  if (content.Name.empty()) {
    Append(part, "<BR>");
  } else {
    AppendEscapedHtml(part, content.Name);
  }
  Append(part, "</TD><TD>", DateTimeToText(content.DateTime), "</TD>\r\n");
  if (context.ownerView) Append(part, "<TD> <INPUT type=\"checkbox\" name=\"", number, checkBoxEnd);
  Append(part, "</TR>\r\n");
}

// Closes the delete form that the owner view opens before the table.
std::string DeleteBar() {
  static const std::string bar =
      FramedButtonBar(ButtonCell("Ｄｅｌｅｔｅ"_sj, "チェックしたコンテンツの削除実行"_sj) + ResetCell()) +
      "</FORM>\r\n";
  return bar;
}

// The form that GetContent fills and posts into the window of its own.
constexpr const char* kContentForm =
    "<FORM NAME=\"ContentForm\" METHOD=\"POST\" ACTION=\"./GetContent\" TARGET=\"ContentsWindow\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"Session\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"Content\">\r\n"
    "</FORM>\r\n";

std::string ListPart(CubbetSystem& system, CubbetSlot& slot, int cubbetNumber, const std::string& sessionText,
                     const std::string& heading, bool ownerView) {
  const auto contents = ReadContentsNewestFirst(system, slot, cubbetNumber);
  std::string part = PageTitle(system.store, heading);
  if (!contents) return part + "<B>*** 内容一覧を読み出せません ***</B><HR>\r\n"_sj;
  if (ownerView) {
    part += "<FORM METHOD=\"POST\" ACTION=\"./DeleteCont\">\r\n";
    part += SessionAndCubbetFields(sessionText, cubbetNumber);
  }
  part += system.store.page.Get()->Tags.ContentsTag;
  const RowContext context(sessionText, cubbetNumber, ownerView);
  for (const ContentRecord& content : *contents) AppendContentRow(part, content, context);
  part += "</TABLE>\r\n";
  if (ownerView) part += DeleteBar();
  part += kContentForm;
  return part;
}

// The send forms while the cubbet has room and the session may add contents. The number of
// contents is left to the store handlers, which rotate.
std::string SendPart(const CubbetSystem& system, int cubbetNumber, const std::string& sessionText,
                     const CubbetRecord& record, const Viewer& viewer) {
  // Computed in 64 bits because a limit of 2048 MBytes is already 2,147,483,648 bytes, one more
  // than a 32-bit int holds. A limit of 0 means unlimited, which is why the test below excludes it
  // before looking at room.
  const std::int64_t room = std::int64_t{record.MaxSize} * 1'048'576 - record.CurrentSize;
  if (record.MaxSize != 0 && room <= 0) {
    return "<H3>コンテンツのトータルサイズが許容値を超えているので追加できません</H3>\r\n"_sj;
  }
  // The size test comes first, so a full cubbet refuses the administrator and owner as well.
  if (viewer.MayAddContents() || record.PublicWrite) {
    return SendTextForm(system, cubbetNumber, sessionText) + "<HR>\r\n" +
           SendFileForm(system, cubbetNumber, sessionText);
  }
  return "<H3>一般のコンテンツ持ち込みは禁止されています</H3>\r\n"_sj;
}

MenuButtons EndMenuButtons(const Viewer& viewer) {
  MenuButtons buttons = MenuButton::Plaza | MenuButton::Logoff;
  if (viewer.valid && viewer.kind == kAdministrator) {
    buttons |= MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  }
  // These two act on the cubbet itself and so follow ownerView; an administrator bound elsewhere
  // gets just the system buttons.
  if (viewer.ownerView) buttons |= MenuButton::Setting | MenuButton::Cancel;
  return buttons;
}

// The Contents action serves the administrator and the owner of the cubbet.
bool MayListContents(CubbetSystem& system, const SessionRef& session, int cubbetNumber) {
  if (!IsCubbetNumber(cubbetNumber) || cubbetNumber > system.store.config.Get()->MaxCubbet) return false;
  if (!system.store.cubbets.Slot(cubbetNumber)) return false;
  const SessionBinding binding = session.entry->Binding.load();
  return binding.AccessKind == kAdministrator ||
         (binding.AccessKind == kOwner && binding.CurrentCubbet == cubbetNumber);
}

}  // namespace

std::string GetContentScript() {
  return "<SCRIPT LANGUAGE=\"JavaScript\">"
         "<!---\r\n"
         "function GetContent(sid, lno, cno){\r\n"
         "document.ContentForm.Session.value=sid;\r\n"
         "document.ContentForm.CubbetNo.value=lno;\r\n"
         "document.ContentForm.Content.value=cno;\r\n"
         "document.ContentForm.submit();\r\n"
         "}\r\n"
         "//--->\r\n"
         "</SCRIPT>\r\n";
}

std::string ContentsListPage(CubbetSystem& system, const SessionRef& session, int cubbetNumber,
                             const std::string& sessionText) {
  const Viewer viewer(session, cubbetNumber);
  // The slot is read once; a cubbet released meanwhile shows as empty.
  const auto slot = system.store.cubbets.Slot(cubbetNumber);
  const CubbetRecord record = slot ? *slot->record.Get() : CubbetRecord{};
  static const std::string cubbetMark = "カベット # "_sj;
  static const std::string listTitle = "コンテンツリスト"_sj;
  const std::string heading =
      (viewer.viaBbs ? std::string() : cubbetMark + std::to_string(cubbetNumber) + " ") + listTitle;

  std::string body = record.CurrentFiles == 0
                         ? "<H3>" + heading + " : 何も入っていません</H3>\r\n"_sj
                         : ListPart(system, *slot, cubbetNumber, sessionText, heading, viewer.ownerView);
  if (viewer.viaBbs) body += ActionMenu(sessionText, cubbetNumber, MenuButton::Logoff);
  body += "<HR>\r\n";
  body += SendPart(system, cubbetNumber, sessionText, record, viewer);
  body += "<HR>\r\n";
  if (!viewer.viaBbs) body += ActionMenu(sessionText, cubbetNumber, EndMenuButtons(viewer));
  return body;
}

void ContentsHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  const int cubbetNumber = NumberField(request.ContentFields, "CubbetNo");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    if (!MayListContents(system, session, cubbetNumber)) return false;
    response.Content =
        PageFrame(system.store, "<TITLE>List of Cubbet Contents</TITLE>\r\n", GetContentScript(),
                  PageBanner(system.store) + ContentsListPage(system, session, cubbetNumber, sessionText));
    return true;
  });
}

}  // namespace cubbet
