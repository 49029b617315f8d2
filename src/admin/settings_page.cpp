#include "admin/settings_page.h"

#include <array>
#include <string_view>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// What the mail field starts with while no address is set; the address itself stays empty.
constexpr std::string_view kMailPrefix = "mailto:";

// valueCell must bring its own cell element, since only the label is wrapped here; neither is
// escaped.
std::string Row(std::string_view label, std::string_view valueCell) {
  std::string row = "<TR><TD>";
  row += label;
  row += "</TD>\r\n";
  row += valueCell;
  row += "</TR>\r\n";
  return row;
}

// A cell with one input and the text after it; value is written as given, escaped by the caller.
std::string InputCell(std::string_view type, std::string_view name, int size, int maxLength, std::string_view value,
                      std::string_view after = "") {
  std::string cell = "<TD><INPUT TYPE=\"";
  cell += type;
  cell += "\" SIZE=";
  cell += std::to_string(size);
  cell += " MAXLENGTH=";
  cell += std::to_string(maxLength);
  cell += " NAME=\"";
  cell += name;
  cell += "\" VALUE=\"";
  cell += value;
  cell += "\">";
  cell += after;
  cell += "</TD>";
  return cell;
}

std::string TextCell(std::string_view name, int size, int maxLength, std::string_view value,
                     std::string_view after = "") {
  return InputCell("text", name, size, maxLength, value, after);
}

// maxLength has to match the length ApplySettingsForm uses for the same name, because a longer
// number is ignored there and the setting stays as it was.
std::string NumberCell(std::string_view name, int maxLength, long long value, std::string_view after) {
  return TextCell(name, 15, maxLength, std::to_string(value), after);
}

// One radio button per text, with the values 0, 1, ...; the one equal to checked is checked.
template <std::size_t N>
std::string RadioCell(std::string_view name, const std::array<std::string, N>& texts, int checked) {
  std::string cell = "<TD>";
  for (std::size_t value = 0; value < N; ++value) {
    if (value > 0) cell += "\r\n";
    cell += "<INPUT TYPE=\"radio\" NAME=\"";
    cell += name;
    cell += "\" VALUE=\"";
    cell += std::to_string(value);
    cell += "\"";
    // A value outside the range, say 5 for HtmlTag, checks no button; the browser then posts no
    // such field and ApplySettingsForm keeps the setting.
    if (static_cast<int>(value) == checked) cell += " CHECKED";
    cell += ">";
    cell += texts[value];
  }
  cell += "</TD>";
  return cell;
}

// Has no input, so the count is displayed but not posted back.
std::string ShownCell(long long value) { return "<TD>  " + std::to_string(value) + "</TD>"; }

std::string TimerAdvice(const TConfig& config) {
  return "<H4>タイマが動作していません</H4>\r\n"_sj +
         "<B>NTFS</B> ファイルシステムの場合、CGI_Cubbet Directory \"<B>"_sj + config.CgiDirectory +
         "</B>\" には\r\n"_sj +
         " \"<B><FONT color=red>Everyone</FONT></B>\" の「<B><FONT color=red>変更</FONT></B>」のアクセス権が必要です<BR>\r\n"_sj +
         "アクセス権を追加設定して、下の [<B>Submit</B>] ボタンを押してください<BR><BR>\r\n"_sj;
}

// InputCell puts its value between double quotes unescaped, so free text has to pass through here
// first.
std::string Attribute(std::string_view value) { return EscapeHtml(value, HtmlPlace::AttributeValue); }

std::string SettingRows(const TConfig& config, bool timerRuns, bool verbose) {
  const std::string_view mail = config.SysopEMail.empty() ? kMailPrefix : std::string_view(config.SysopEMail);
  const std::string levels = " (Low) 0 / 1 / 2 (High)";
  std::string rows;
  rows += Row("カベットプラザ名 "_sj, TextCell("CubbetName", 80, 100, Attribute(config.CubbetName)));
  rows += Row("INI ファイルフォルダ "_sj, TextCell("IniDirectory", 80, 100, Attribute(config.IniDirectory)));
  rows += Row("データフォルダ "_sj, TextCell("DataDirectory", 80, 100, Attribute(config.DataDirectory)));
  rows += Row("管理者パスワード "_sj,
              InputCell("password", "SysPassword", 15, 8, PasswordMask(static_cast<int>(config.SysopPassword.size())),
                        "　8バイト以内"_sj));
  rows += Row("メールアドレス "_sj, TextCell("SysMail", 50, 100, Attribute(mail)));
  rows +=
      Row("状　　況 "_sj, RadioCell<2>("Status", {" <B>CLOSE</B>　"_sj, " <B>OPEN</B>　"_sj}, config.Status ? 1 : 0));
  rows += Row("カベット数 "_sj,
              NumberCell("MaxCubbet", 3, config.MaxCubbet, "最大値 : "_sj + std::to_string(kHighestCubbetNumber)));
  rows += Row("許容セッション数 "_sj,
              NumberCell("MaxSession", 3, config.MaxSession, "最大値 : "_sj + std::to_string(kSessionSlots)));
  rows += Row("使用打ち切り日数 "_sj, NumberCell("MaxDays", 3, config.MaxDays, "(デフォルト値)"_sj));
  rows += Row("最大コンテンツ数 "_sj, NumberCell("MaxFiles", 5, config.MaxFiles, "(デフォルト値)"_sj));
  rows += Row("最大コンテンツサイズ "_sj, NumberCell("MaxSize", 5, config.MaxSize, "(デフォルト値 MBytes)"_sj));
  rows += Row("ユーザアクセスレベル "_sj, NumberCell("UsrSecLevel", 1, config.UserSecurity, levels));
  rows += Row("管理者アクセスレベル "_sj, NumberCell("CfgSecLevel", 1, config.ConfigSecurity, levels));
  rows +=
      Row("テキスト中の HTML タグ"_sj,
          RadioCell<3>("HtmlTag", {"すべて透過 "_sj, "すべて禁止 "_sj, "SCRIPT タグなどの禁止 "_sj}, config.HtmlTag));
  rows += Row("セッションタイムアウト時間 "_sj, NumberCell("TimeOut", 10, config.TimeOut / 1000, " 秒"_sj));
  rows += Row("タイマイベント間隔 "_sj, NumberCell("TimerInt", 10, config.TimerInterval,
                                                   " ﾐﾘ秒　　<FONT color=red><B>タイマ"_sj +
                                                       (timerRuns ? "動作中"_sj : "停止中"_sj) + "</B></FONT>"));
  if (verbose) rows += Row("Timer Sleeping Value ", NumberCell("SleepInt", 10, config.SleepInterval, " ﾐﾘ秒"_sj));
  rows += Row("現在使用中のカベット数 "_sj, ShownCell(config.NumOfCubbets));
  rows += Row("現在接続中のセッション数 "_sj, ShownCell(config.SessionCount));
  return rows;
}

}  // namespace

std::string SettingsPage(const CubbetSystem& system, std::int32_t sessionId, std::int32_t currentCubbet) {
  const auto config = system.store.config.Get();
  const bool timerRuns = system.timer.TimerId() != 0;
  const std::string sessionText = std::to_string(sessionId);
  std::string page = PageTitle(system.store, "カベット管理者の設定"_sj);
  if (!timerRuns && config->TimerInterval != 0) page += TimerAdvice(*config);
  page += "<FORM METHOD=\"POST\" ACTION=\"./UpdateCfg\">\r\n";
  page += SessionField(sessionText);
  page += system.store.page.Get()->Tags.TableTag;
  page += SettingRows(*config, timerRuns, system.verboseMode);
  page += "</TABLE>\r\n";
  page += SubmitResetBar();
  page += "</FORM>\r\n";
  MenuButtons buttons = MenuButton::Plaza | MenuButton::Logoff | MenuButton::SetHtml | MenuButton::SystemLog;
  if (currentCubbet >= 1) {
    page += CurrentCubbetLine(currentCubbet);
    buttons |= MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel;
  }
  page += ActionMenu(sessionText, currentCubbet, buttons);
  return page;
}

}  // namespace cubbet
