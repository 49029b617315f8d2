#include "pages/cubbet_settings_page.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/codecs.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "common/number_field.h"
#include "common/stored_text.h"
#include "common/upload_limit.h"
#include "pages/session_request.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_record.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr std::string_view kTitleElement = "<TITLE>Cubbet Configuration</TITLE>\r\n";
// The MAXLENGTH of the name and mail fields, in characters.
constexpr std::size_t kTextFieldLength = 100;
// What the mail field starts with while the cubbet has no address.
constexpr std::string_view kMailPrefix = "mailto:";

std::string Row(std::string_view labelCell, std::string_view valueCell) {
  std::string row = "<TR>";
  row += labelCell;
  row += valueCell;
  row += "</TR>\r\n";
  return row;
}

std::string InputCell(std::string_view opening, std::string_view value, std::string_view closing) {
  std::string cell(opening);
  cell += " VALUE=\"";
  cell += value;
  cell += "\">";
  cell += closing;
  return cell;
}

// Two radio buttons, "0" for the first word and "1" for the second, and what "1" does.
std::string SwitchCell(std::string_view name, bool on, std::string_view offWord, std::string_view onWord,
                       std::string_view explanation) {
  std::string cell = "<TD><INPUT TYPE=\"radio\" NAME=\"";
  cell += name;
  cell += "\" VALUE=\"0\"";
  if (!on) cell += " CHECKED";
  cell += "> <B>";
  cell += offWord;
  cell += "</B>　\r\n"_sj;
  cell += "<INPUT TYPE=\"radio\" NAME=\"";
  cell += name;
  cell += "\" VALUE=\"1\"";
  if (on) cell += " CHECKED";
  cell += "> <B>";
  cell += onWord;
  cell += "</B>　　"_sj;
  cell += explanation;
  cell += "</TD>";
  return cell;
}

// A limit of the cubbet beside the system's own; 0 is no limit.
std::string LimitCell(std::string_view opening, std::int32_t limit, std::int32_t setting, std::string_view closing) {
  const std::string value = limit == 0 ? "無制限"_sj : std::to_string(limit);
  return InputCell(opening, value, "  " + std::to_string(setting) + std::string(closing));
}

std::string ShownCell(std::string_view value, std::string_view unit = "") {
  std::string cell = "<TD>  ";
  cell += value;
  cell += unit;
  cell += "</TD>";
  return cell;
}

std::string FormRows(const CubbetRecord& record, const TConfig& config) {
  std::string rows;
  rows += Row("<TD>カベット名 </TD>\r\n"_sj,
              InputCell("<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"CubbetName\"",
                        EscapeHtml(record.Name, HtmlPlace::AttributeValue), "　<B>必須</B></TD>"_sj));
  rows += Row("<TD>オーナーパスワード </TD>\r\n"_sj,
              InputCell("<TD><INPUT TYPE=\"password\" SIZE=15 MAXLENGTH=8 NAME=\"OwnerPW\"",
                        PasswordMask(static_cast<int>(record.OwnerPW.size())), "　8バイト以内</TD>"_sj));
  rows += Row("<TD>共有パスワード </TD>\r\n"_sj,
              InputCell("<TD><INPUT TYPE=\"password\" SIZE=15 MAXLENGTH=8 NAME=\"PublicPW\"",
                        PasswordMask(static_cast<int>(record.PublicPW.size())),
                        "　8バイト以内　この PW でカベットを共有可能</TD>"_sj));
  // The field of a cubbet without address starts with the prefix, but the record keeps its empty
  // address: a prefix stored there would be saved and shown as an address by any later save.
  const std::string_view mail = record.EMail.empty() ? kMailPrefix : std::string_view(record.EMail);
  rows += Row("<TD>メールアドレス </TD>\r\n"_sj,
              InputCell("<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"EMail\"",
                        EscapeHtml(mail, HtmlPlace::AttributeValue), "　<B>必須</B></TD>"_sj));
  rows += Row("<TD>一般公開フラグ </TD>\r\n"_sj,
              SwitchCell("PublicF", record.PublicFlag, "OFF", "ON", "<B>ON</B> で誰でも PW なしでアクセス可能"_sj));
  if (record.PublicFlag) {
    rows += Row("<TD>一般書き込みフラグ </TD>\r\n"_sj,
                SwitchCell("PublicW", record.PublicWrite, "禁止"_sj, "許可"_sj, "<B>許可</B> で誰でも書き込み可能"_sj));
  }
  rows += Row("<TD>OBJECT TAG 埋め込みフラグ </TD>\r\n"_sj,
              SwitchCell("ObjectF", record.ObjectTag, "OFF", "ON", "<B>ON</B> で &lt;OBJECT&gt; TAG 有効"_sj));
  rows += Row("<TD>使用打ち切り日数 </TD>\r\n"_sj,
              LimitCell("<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=3 NAME=\"MaxDays\"", record.Maxdays, config.MaxDays,
                        " 日以内</TD>"_sj));
  rows += Row("<TD>最大コンテンツ数 </TD>\r\n"_sj,
              LimitCell("<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxFiles\"", record.MaxFiles,
                        config.MaxFiles, " ヶ以内</TD>"_sj));
  rows += Row("<TD>現在のコンテンツ数 </TD>\r\n"_sj, ShownCell(std::to_string(record.CurrentFiles)));
  rows += Row("<TD>最大コンテンツサイズ </TD>\r\n"_sj,
              LimitCell("<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxSize\"", record.MaxSize, config.MaxSize,
                        " MBytes 以内</TD>"_sj));
  rows += Row("<TD>現在のトータルサイズ </TD>\r\n"_sj, ShownCell(std::to_string(record.CurrentSize), " Bytes"));
  rows += Row("<TD>現在のコンテンツ番号 </TD>\r\n"_sj, ShownCell(std::to_string(record.FileNumber)));
  rows += Row("<TD>使用開始日時 </TD>\r\n"_sj, ShownCell(DateTimeToText(record.StartDay)));
  rows += Row("<TD>最新使用日時 </TD>\r\n"_sj, ShownCell(DateTimeToText(record.LastDay)));
  rows +=
      Row("<TD>状況 </TD>\r\n"_sj, record.UsedFlag ? "<TD><B>  使用中</B></TD>"_sj : "<TD><B>  設定未了</B></TD>"_sj);
  return rows;
}

// The form body for cubbet n as record shows it; administrator: the session is a valid
// administrator session.
std::string SettingsForm(CubbetSystem& system, int cubbetNumber, const CubbetRecord& record,
                         const std::string& sessionText, bool administrator) {
  const auto config = system.store.config.Get();
  std::string body = PageTitle(system.store, "カベット # "_sj + std::to_string(cubbetNumber) + " の設定"_sj);
  body += "<FORM METHOD=\"POST\" ACTION=\"./CubbetCfg\">\r\n";
  body += SessionAndCubbetFields(sessionText, cubbetNumber);
  body += system.store.page.Get()->Tags.TableTag;
  body += FormRows(record, *config);
  body += "</TABLE>\r\n";
  body += SubmitResetBar();
  body += "</FORM>\r\n";
  MenuButtons buttons = MenuButton::Plaza | MenuButton::Logoff;
  if (administrator) buttons |= MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  if (record.UsedFlag) buttons |= MenuButton::Contents | MenuButton::Cancel;
  body += ActionMenu(sessionText, cubbetNumber, buttons);
  return body;
}

// The right of a checked session to open the settings of the cubbet the request names: the
// administrator any cubbet, an owner only the one the session is bound to. The rights are those of
// the one binding the check read.
struct SettingsAccess {
  SessionBinding binding{};
  int cubbetNumber = -1;
  std::shared_ptr<CubbetSlot> slot;

  explicit operator bool() const { return slot != nullptr; }
  bool Administrator() const { return binding.AccessKind == kAdministrator; }
};

SettingsAccess CheckSettingsAccess(CubbetSystem& system, const SessionRef& session, const FormFields& fields) {
  SettingsAccess access;
  access.cubbetNumber = NumberField(fields, "CubbetNo");
  if (!IsCubbetNumber(access.cubbetNumber) || access.cubbetNumber > system.store.config.Get()->MaxCubbet) return {};
  // The slot before the owner check: a release unbinds the sessions of a use before its number can
  // be claimed again, so an owner of the old use is not let into the new one's slot.
  access.slot = system.store.cubbets.Slot(access.cubbetNumber);
  access.binding = session.entry->Binding.load();
  const bool owner = access.binding.AccessKind == kOwner && access.binding.CurrentCubbet == access.cubbetNumber;
  if (!access.Administrator() && !owner) return {};
  return access;
}

// A switch field: "0" or a missing field turns it off, "1" on, anything else leaves it.
void ApplySwitch(const FormFields& fields, std::string_view name, bool& value) {
  const int posted = fields.Contains(name) ? NumberField(fields, name) : 0;
  if (posted == 0 || posted == 1) value = posted == 1;
}

// A value from 1 to the system's limit is taken from any session; 0 (no limit) or one above the
// system's only from the administrator. So an owner can tighten a limit but never lift it.
void ApplyLimit(const FormFields& fields, std::string_view name, std::int32_t setting, bool administrator,
                std::int32_t& limit) {
  const int posted = NumberField(fields, name);
  if ((posted >= 1 && posted <= setting) || (administrator && (posted == 0 || posted > setting))) limit = posted;
}

// A password field that holds the mask leaves the password as it is; any other value, the empty
// one included, becomes the password.
void ApplyPassword(const FormFields& fields, std::string_view name, std::uint8_t maskKey, std::string& password) {
  const std::string posted = fields.Value(name);
  if (posted.find('\x01') == std::string::npos) password = PasswordInMemory(posted, maskKey);
}

// True when the posted MaxSize would promise more than one upload to the server carries: MaxSize
// then keeps its value.
bool ApplySettingsForm(const FormFields& fields, const TConfig& config, bool administrator,
                       const Deployment& deployment, CubbetRecord& record) {
  record.Name = StoredText(fields.Value("CubbetName"), kTextFieldLength);
  ApplyPassword(fields, "OwnerPW", deployment.maskKey, record.OwnerPW);
  ApplyPassword(fields, "PublicPW", deployment.maskKey, record.PublicPW);
  std::string mail = fields.Value("EMail");
  NormalizeMailLink(mail);  // only the prefix matters here, not whether the address looks valid
  record.EMail = StoredText(mail, kTextFieldLength);
  ApplySwitch(fields, "PublicF", record.PublicFlag);
  ApplySwitch(fields, "PublicW", record.PublicWrite);
  ApplySwitch(fields, "ObjectF", record.ObjectTag);
  ApplyLimit(fields, "MaxDays", config.MaxDays, administrator, record.Maxdays);
  ApplyLimit(fields, "MaxFiles", config.MaxFiles, administrator, record.MaxFiles);
  const std::int32_t maxSize = record.MaxSize;
  ApplyLimit(fields, "MaxSize", config.MaxSize, administrator, record.MaxSize);
  if (!ExceedsUploadLimit(record.MaxSize, deployment.maxUpload)) return false;
  record.MaxSize = maxSize;
  return true;
}

struct StoredSettings {
  bool configured;   // the cubbet has its name and mail address
  bool maxSizeKept;  // see ApplySettingsForm
};

// Stores the posted values; the store keeps the list in step with UsedFlag and saves both at once.
// nullopt when the cubbet was released.
std::optional<StoredSettings> StoreSettings(CubbetSystem& system, const SettingsAccess& access,
                                            const FormFields& fields) {
  const auto config = system.store.config.Get();
  StoredSettings result{};
  const bool stored = UpdateListedCubbet(system.store, access.cubbetNumber, *access.slot, [&](CubbetRecord& record) {
    result.maxSizeKept = ApplySettingsForm(fields, *config, access.Administrator(), system.deployment(), record);
    result.configured = !record.Name.empty() && !record.EMail.empty();
    record.UsedFlag = result.configured;
  });
  if (!stored) return std::nullopt;
  return result;
}

// The page of both actions: the banner, the note and the form as the cubbet's record is now.
std::string FormPage(CubbetSystem& system, const SettingsAccess& access, const std::string& sessionText,
                     std::string_view note) {
  std::string body = PageBanner(system.store);
  body += note;
  body += SettingsForm(system, access.cubbetNumber, *access.slot->record.Get(), sessionText, access.Administrator());
  return PageFrame(system.store, kTitleElement, "", body);
}

}  // namespace

std::string CubbetSettingsPage(CubbetSystem& system, const SessionRef& session, int cubbetNumber,
                               const std::string& sessionText) {
  const auto slot = system.store.cubbets.Slot(cubbetNumber);
  if (!slot) throw std::logic_error("cubbet " + std::to_string(cubbetNumber) + " has no record");
  const bool administrator = session && session.entry->Binding.load().AccessKind == kAdministrator;
  return SettingsForm(system, cubbetNumber, *slot->record.Get(), sessionText, administrator);
}

void SettingHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    const SettingsAccess access = CheckSettingsAccess(system, session, request.ContentFields);
    if (!access) return false;
    response.Content = FormPage(system, access, sessionText, "");
    return true;
  });
}

void CubbetCfgHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const std::string sessionText = request.ContentFields.Value("Session");
  AnswerInSession(system, request, sessionText, response, WhileWorking::Idle, [&](const SessionRef& session) {
    const FormFields& fields = request.ContentFields;
    const SettingsAccess access = CheckSettingsAccess(system, session, fields);
    const std::optional<StoredSettings> stored = access ? StoreSettings(system, access, fields) : std::nullopt;
    if (!stored) return false;
    const std::string label = "カベット # "_sj + std::to_string(access.cubbetNumber) + " ";
    std::string note = stored->configured ? "<H3>" + label + " の設定を更新しました</H3>\r\n"_sj
                                          : "<H3>カベット名およびメールアドレスの入力は必須です</H3>\r\n"_sj;
    if (stored->maxSizeKept) note += MaxSizeRefusedLine(system.deployment().maxUpload);
    response.Content = FormPage(system, access, sessionText, note);
    return true;
  });
}

}  // namespace cubbet
