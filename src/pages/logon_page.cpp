#include "pages/logon_page.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/codecs.h"
#include "common/number_field.h"
#include "log/system_log.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_settings_page.h"
#include "pages/plaza_page.h"
#include "platform/cp932.h"
#include "platform/tick_count.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

std::string TypedPassword(const CubbetSystem& system, const FormFields& fields) {
  return PasswordInMemory(fields.Value("CubbetPW"), system.deployment().maskKey);
}

// A number the plaza offers: 1 to MaxCubbet, and never above the table's last slot, whatever
// MaxCubbet says.
bool IsOfferedCubbet(const TConfig& config, int number) { return IsCubbetNumber(number) && number <= config.MaxCubbet; }

// An empty administrator password (none registered yet) matches nothing: an empty typed password
// would otherwise enter every taken cubbet as administrator.
bool IsSysopPassword(const TConfig& config, const std::string& password) {
  return !config.SysopPassword.empty() && password == config.SysopPassword;
}

bool IsSharedPassword(const CubbetRecord& record, const std::string& password) {
  return !record.PublicPW.empty() && password == record.PublicPW;
}

// The record of a taken cubbet, read under its CubbetLock so that a claim still putting its owner
// password in place, a settings update or a release is not seen half done; nullptr once released.
std::shared_ptr<const CubbetRecord> RecordUnderLock(CubbetSlot& slot) {
  std::shared_lock reading(slot.CubbetLock());
  return slot.Released() ? nullptr : slot.record.Get();
}

std::string Heading(const std::string& text) { return "<H3>" + text + "</H3>\r\n"; }

const std::string& SessionsFull() {
  static const std::string text = "セッションがいっぱいです"_sj;
  return text;
}

// Steps of one logon on a session that is known: its log line, the checks of the number, and the
// claim or the entry, each refusal ending the session with the plaza. The session is bound to the
// cubbet only once the claim or the entry has succeeded, kind and number in one store: a request
// on the same session meanwhile sees the old binding, and a refused attempt never grants anything.
class LogonAttempt {
 public:
  LogonAttempt(CubbetSystem& system, const Request& request, SessionRef session, std::string& sessionText,
               std::string& body)
      : system_(system),
        request_(request),
        session_(std::move(session)),
        before_(session_.entry->Binding.load()),
        sessionText_(sessionText),
        body_(body) {}

  void Run(int mode, int number, const std::string& password) {
    system_.log.Write("*** Logon ; Session[" + std::to_string(session_.slot) + "]; Cubbet[" + std::to_string(number) +
                      "]; (" + request_.RemoteAddr + "); ");
    session_.entry->LastTick = GetTickCount();
    if (mode < 0 || !IsOfferedCubbet(*system_.store.config.Get(), number))
      return Refuse("データエラーが発生しました"_sj);
    const std::string label = "カベット # "_sj + std::to_string(number) + " ";
    sessionText_ = std::to_string(session_.entry->SessionId);
    if (mode == 1 || (mode == 0 && !system_.store.cubbets.Slot(number))) return Claim(number, label, password);
    Enter(number, label, password);
  }

 private:
  void Refuse(const std::string& message) {
    system_.log.Write("*** " + message + " [" + std::to_string(session_.slot) + "]");
    body_ += Heading(message);
    EndSessionToPlaza(system_, session_, body_, sessionText_);
  }

  void Claim(int number, const std::string& label, const std::string& password) {
    if (password.empty()) return Refuse("新規使用の場合にはパスワードの設定が必要です"_sj);
    {
      // The claim holds the new slot's CubbetLock until the owner password is in place, so an entry
      // that reads the record meanwhile waits for it.
      ClaimedCubbet claim = OpenCubbetFolder(system_.store, number);
      if (!claim) return Refuse(label + "は使用登録中になりましたので使えません"_sj);
      // The administrator slot keeps its kind.
      session_.entry->Binding = {session_.slot == 0 ? before_.AccessKind : kOwner, number};
      ClaimCubbet(system_.store, number, password);
    }
    body_ += CubbetSettingsPage(system_, session_, number, sessionText_);
  }

  // The administrator, and the owner of this very cubbet, enter without a password and keep their kind.
  bool Privileged(int number) const {
    return before_.AccessKind == kAdministrator || (before_.AccessKind == kOwner && before_.CurrentCubbet == number);
  }

  void Enter(int number, const std::string& label, const std::string& password) {
    const bool privileged = Privileged(number);
    const std::string unusable = label + "は現在使用できません"_sj;
    const std::shared_ptr<CubbetSlot> slot = system_.store.cubbets.Slot(number);
    const std::shared_ptr<const CubbetRecord> record = slot ? RecordUnderLock(*slot) : nullptr;
    if (!record) return Refuse(unusable);
    const auto config = system_.store.config.Get();
    const bool sysop = IsSysopPassword(*config, password);
    const bool good = privileged || password == record->OwnerPW || sysop;
    if (!record->UsedFlag && !good) return Refuse(unusable);
    if (!good && !record->PublicFlag && !IsSharedPassword(*record, password)) {
      return Refuse(label + "のパスワードが間違っています"_sj);
    }
    const std::int32_t kind = privileged ? before_.AccessKind : KindOf(*record, sysop, password);
    session_.entry->Binding = {kind, number};
    if (record->UsedFlag) {
      body_ += ContentsListPage(system_, session_, number, sessionText_);
    } else {
      body_ += Heading(label + "は設定が未了です"_sj) + CubbetSettingsPage(system_, session_, number, sessionText_);
    }
    // An administrator who enters someone else's cubbet does not extend its life.
    if (kind != kAdministrator || IsSysopPassword(*config, record->OwnerPW)) {
      StampLastDay(*slot, number);
    }
  }

  static std::int32_t KindOf(const CubbetRecord& record, bool sysop, const std::string& password) {
    if (sysop) return kAdministrator;
    if (password == record.OwnerPW) return kOwner;
    if (IsSharedPassword(record, password)) return kShared;
    return kVisitor;
  }

  void StampLastDay(CubbetSlot& slot, int number) {
    std::lock_guard guard(slot.CubbetLock());
    if (slot.Released()) return;
    slot.record.Update([now = system_.Now()](CubbetRecord& r) { r.LastDay = now; });
    SaveCubbetRecord(system_.store, number);
  }

  CubbetSystem& system_;
  const Request& request_;
  const SessionRef session_;
  const SessionBinding before_;  // the session's binding as it came, read once
  std::string& sessionText_;
  std::string& body_;
};

// The BBS body after its session was opened: the cubbet's banner and contents list, or the refusal.
std::string BbsEntry(CubbetSystem& system, const Request& request, const SessionRef& session, int number,
                     const std::string& password) {
  const std::shared_ptr<CubbetSlot> slot =
      IsOfferedCubbet(*system.store.config.Get(), number) ? system.store.cubbets.Slot(number) : nullptr;
  const std::shared_ptr<const CubbetRecord> record = slot ? RecordUnderLock(*slot) : nullptr;
  const bool shared = record && IsSharedPassword(*record, password);
  if (!record || !(record->PublicFlag || shared)) {
    const std::string unusable = "使用できません"_sj;
    system.log.Write("*** " + unusable);
    CloseSession(system.session, session);
    return Heading(unusable);
  }
  system.log.Write("*** BBS ; Session[" + std::to_string(session.slot) + "]; Cubbet[" + std::to_string(number) +
                   "]; (" + request.RemoteAddr + "); ");
  session.entry->ViaBbs = true;
  session.entry->Binding = {shared ? kShared : kVisitor, number};
  session.entry->LastTick = GetTickCount();
  return CubbetPageBanner(system.store, number) +
         ContentsListPage(system, session, number, std::to_string(session.entry->SessionId));
}

std::string BbsBody(CubbetSystem& system, const Request& request, const std::string& host) {
  if (!system.store.config.Get()->Status) return "<center><H3>閉鎖中です</H3></center>\r\n"_sj;
  int number = NumberField(request.ContentFields, "CubbetNo");
  // A plain link with the number in its query string reaches a public cubbet.
  if (number == -1) number = NumberField(request.QueryFields, "CubbetNo");
  const std::string password = TypedPassword(system, request.ContentFields);
  const SessionRef session = SessionAt(system.session, OpenSession(system.session, request, host));
  if (!session) {
    system.log.Write("*** " + SessionsFull());
    return Heading(SessionsFull());
  }
  return BbsEntry(system, request, session, number, password);
}

}  // namespace

void LogonHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host) {
  std::string body = PageBanner(system.store);
  const FormFields& fields = request.ContentFields;
  const int mode = NumberField(fields, "Mode");
  std::string sessionText = fields.Value("Session");
  const int number = NumberField(fields, "CubbetNo");
  const std::string password = TypedPassword(system, fields);

  SessionRef session = CheckSession(system.session, sessionText, request);
  // A suspended text opens no fresh session either: that would tell a miss from a hit.
  if (!session && !SessionLookupsSuspended(system.session, sessionText, request)) {
    session = SessionAt(system.session, OpenSession(system.session, request, host));
  }

  if (session) {
    LogonAttempt(system, request, session, sessionText, body).Run(mode, number, password);
  } else if (!sessionText.empty()) {
    response.Content = CannotAccessPage(system.store);
    return;
  } else {
    system.log.Write("*** " + SessionsFull());
    body += Heading(SessionsFull());
  }
  response.Content = PageFrame(system.store, "<TITLE>Cubbet Logon</TITLE>\r\n", GetContentScript(), body);
}

void BbsHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host) {
  response.Content =
      PageFrame(system.store, "<TITLE>Cubbet BBS</TITLE>\r\n", GetContentScript(), BbsBody(system, request, host));
}

}  // namespace cubbet
