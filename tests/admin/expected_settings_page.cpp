/*
 * Builds the two halves of a settings test: the page the administrator should see and the form a
 * browser would post back from it. SettingsForm takes its values from the configuration in force,
 * whereas ExpectedSettingsPage takes the field values from a ShownSettings that the test fills in,
 * so a wrong value in the configuration is not simply copied into the expectation. Both read the
 * system when called, so a test that changes the configuration should call them after the change.
 */
#include "admin/expected_settings_page.h"

#include <vector>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "common/url_encoding.h"
#include "platform/cp932.h"

namespace cubbet::testing {

using namespace literals;

// Lists the fields of the page in order, lays the changes over them by name, then joins what is
// left as name=value pairs.
std::string SettingsForm(const CubbetSystem& system, const std::string& session,
                         std::initializer_list<FieldChange> changes) {
  const auto config = system.store.config.Get();
  // The values are those the page shows, not those in memory: the password is its mask, an empty
  // mail address is "mailto:", and the time-out is in whole seconds, so 1200000 becomes "1200".
  std::vector<FieldChange> fields = {
      {"Session", session},
      {"CubbetName", config->CubbetName},
      {"IniDirectory", config->IniDirectory},
      {"DataDirectory", config->DataDirectory},
      {"SysPassword", PasswordMask(static_cast<int>(config->SysopPassword.size()))},
      {"SysMail", config->SysopEMail.empty() ? "mailto:" : config->SysopEMail},
      {"Status", config->Status ? "1" : "0"},
      {"MaxCubbet", std::to_string(config->MaxCubbet)},
      {"MaxSession", std::to_string(config->MaxSession)},
      {"MaxDays", std::to_string(config->MaxDays)},
      {"MaxFiles", std::to_string(config->MaxFiles)},
      {"MaxSize", std::to_string(config->MaxSize)},
      {"UsrSecLevel", std::to_string(config->UserSecurity)},
      {"CfgSecLevel", std::to_string(config->ConfigSecurity)},
      {"HtmlTag", std::to_string(config->HtmlTag)},
      {"TimeOut", std::to_string(config->TimeOut / 1000)},
      {"TimerInt", std::to_string(config->TimerInterval)},
  };
  // The page has this row only in verbose mode, so a browser would not send the field otherwise.
  if (system.verboseMode) fields.emplace_back("SleepInt", std::to_string(config->SleepInterval));
  // A change to a listed field replaces its value in place. One with an unknown name is added at
  // the end, which lets a test post a field that the page does not offer.
  for (const FieldChange& change : changes) {
    bool found = false;
    for (FieldChange& field : fields) {
      if (field.first == change.first) {
        field.second = change.second;
        found = true;
      }
    }
    if (!found) fields.push_back(change);
  }
  std::string form;
  for (const auto& [name, value] : fields) {
    // Only nullopt drops a field; an empty string is still posted, as "Name=".
    if (!value) continue;
    if (!form.empty()) form += "&";
    form += name + "=" + PercentEncode(*value);
  }
  return form;
}

// Only the folders differ from site to site, so only they are read from the configuration; the
// rest stays at the literals of ShownSettings. The paths are copied as they stand, without
// escaping.
ShownSettings DefaultShown(const CubbetSystem& system) {
  const auto config = system.store.config.Get();
  ShownSettings shown;
  shown.iniDirectory = config->IniDirectory;
  shown.dataDirectory = config->DataDirectory;
  return shown;
}

namespace {

// The leading blank separates the attribute from the one before it, so callers add none.
std::string Checked(bool checked) { return checked ? " CHECKED" : ""; }

// One table row with a numeric input. The texts go in unescaped, and after follows the input
// inside the same cell.
std::string NumberRow(const std::string& label, const std::string& name, int maxLength, long long value,
                      const std::string& after) {
  return "<TR><TD>" + label + "</TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=" + std::to_string(maxLength) +
         " NAME=\"" + name + "\" VALUE=\"" + std::to_string(value) + "\">" + after + "</TD></TR>\r\n";
}

}  // namespace

// Field values come from s; the title, the table tag, the CGI folder in the timer notice, the
// submit bar and the menu come from the system or its helpers, so those parts are not checked
// independently here.
std::string ExpectedSettingsPage(const CubbetSystem& system, const std::string& session, const ShownSettings& s) {
  const auto config = system.store.config.Get();
  std::string page = PageTitle(system.store, "カベット管理者の設定"_sj);
  // A stopped timer is reported only if an interval is set. With an interval of 0 the notice is
  // left out, though the interval row below still says that the timer is stopped.
  if (!s.timerRuns && s.timerInterval != 0) {
    page +=
        "<H4>タイマが動作していません</H4>\r\n"
        "<B>NTFS</B> ファイルシステムの場合、CGI_Cubbet Directory \"<B>"_sj +
        config->CgiDirectory +
        "</B>\" には\r\n"
        " \"<B><FONT color=red>Everyone</FONT></B>\" の「<B><FONT "
        "color=red>変更</FONT></B>」のアクセス権が必要です<BR>\r\n"
        "アクセス権を追加設定して、下の [<B>Submit</B>] ボタンを押してください<BR><BR>\r\n"_sj;
  }
  page +=
      "<FORM METHOD=\"POST\" ACTION=\"./UpdateCfg\">\r\n"
      "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
      session + "\">\r\n" + system.store.page.Get()->Tags.TableTag;
  page +=
      "<TR><TD>カベットプラザ名 </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=80 MAXLENGTH=100 NAME=\"CubbetName\" VALUE=\""_sj +
      s.cubbetName + "\"></TD></TR>\r\n";
  page +=
      "<TR><TD>INI ファイルフォルダ </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=80 MAXLENGTH=100 NAME=\"IniDirectory\" VALUE=\""_sj +
      s.iniDirectory + "\"></TD></TR>\r\n";
  page +=
      "<TR><TD>データフォルダ </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=80 MAXLENGTH=100 NAME=\"DataDirectory\" VALUE=\""_sj +
      s.dataDirectory + "\"></TD></TR>\r\n";
  // The value is passwordLength bytes of 0x01, so the page gives away the length of the password
  // and nothing more.
  page +=
      "<TR><TD>管理者パスワード </TD>\r\n<TD><INPUT TYPE=\"password\" SIZE=15 MAXLENGTH=8 NAME=\"SysPassword\" VALUE=\""_sj +
      std::string(static_cast<std::size_t>(s.passwordLength), '\x01') + "\">　8バイト以内</TD></TR>\r\n"_sj;
  page +=
      "<TR><TD>メールアドレス </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"SysMail\" VALUE=\""_sj +
      s.mail + "\"></TD></TR>\r\n";
  page += "<TR><TD>状　　況 </TD>\r\n<TD><INPUT TYPE=\"radio\" NAME=\"Status\" VALUE=\"0\""_sj + Checked(!s.open) +
          "> <B>CLOSE</B>　\r\n<INPUT TYPE=\"radio\" NAME=\"Status\" VALUE=\"1\""_sj + Checked(s.open) +
          "> <B>OPEN</B>　</TD></TR>\r\n"_sj;
  page += NumberRow("カベット数 "_sj, "MaxCubbet", 3, s.maxCubbet, "最大値 : 100"_sj);
  page += NumberRow("許容セッション数 "_sj, "MaxSession", 3, s.maxSession, "最大値 : 50"_sj);
  page += NumberRow("使用打ち切り日数 "_sj, "MaxDays", 3, s.maxDays, "(デフォルト値)"_sj);
  page += NumberRow("最大コンテンツ数 "_sj, "MaxFiles", 5, s.maxFiles, "(デフォルト値)"_sj);
  page += NumberRow("最大コンテンツサイズ "_sj, "MaxSize", 5, s.maxSize, "(デフォルト値 MBytes)"_sj);
  page += NumberRow("ユーザアクセスレベル "_sj, "UsrSecLevel", 1, s.userSecurity, " (Low) 0 / 1 / 2 (High)");
  page += NumberRow("管理者アクセスレベル "_sj, "CfgSecLevel", 1, s.configSecurity, " (Low) 0 / 1 / 2 (High)");
  // At most one button is checked; a value other than 0, 1 or 2 would check none.
  page +=
      "<TR><TD>テキスト中の HTML タグ</TD>\r\n<TD>"_sj
      "<INPUT TYPE=\"radio\" NAME=\"HtmlTag\" VALUE=\"0\"" +
      Checked(s.htmlTag == 0) + ">すべて透過 \r\n"_sj + "<INPUT TYPE=\"radio\" NAME=\"HtmlTag\" VALUE=\"1\"" +
      Checked(s.htmlTag == 1) + ">すべて禁止 \r\n"_sj + "<INPUT TYPE=\"radio\" NAME=\"HtmlTag\" VALUE=\"2\"" +
      Checked(s.htmlTag == 2) + ">SCRIPT タグなどの禁止 </TD></TR>\r\n"_sj;
  page += NumberRow("セッションタイムアウト時間 "_sj, "TimeOut", 10, s.timeOutSeconds, " 秒"_sj);
  page +=
      NumberRow("タイマイベント間隔 "_sj, "TimerInt", 10, s.timerInterval,
                " ﾐﾘ秒　　<FONT color=red><B>タイマ"_sj + (s.timerRuns ? "動作中"_sj : "停止中"_sj) + "</B></FONT>");
  if (s.sleepInterval) page += NumberRow("Timer Sleeping Value ", "SleepInt", 10, *s.sleepInterval, " ﾐﾘ秒"_sj);
  page += "<TR><TD>現在使用中のカベット数 </TD>\r\n<TD>  "_sj + std::to_string(s.numOfCubbets) + "</TD></TR>\r\n";
  page += "<TR><TD>現在接続中のセッション数 </TD>\r\n<TD>  "_sj + std::to_string(s.sessionCount) + "</TD></TR>\r\n";
  page += "</TABLE>\r\n" + SubmitResetBar() + "</FORM>\r\n";
  // These four buttons are there for every administrator. A current cubbet of 1 or more adds its
  // line and three more buttons, while 0 stands for no cubbet.
  MenuButtons buttons = MenuButton::Plaza | MenuButton::Logoff | MenuButton::SetHtml | MenuButton::SystemLog;
  if (s.currentCubbet >= 1) {
    page += "<H3>現在アクセス中のカベット # は "_sj + std::to_string(s.currentCubbet) + " 番です</H3>\r\n"_sj;
    buttons |= MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel;
  }
  page += ActionMenu(session, s.currentCubbet, buttons);
  return page;
}

}  // namespace cubbet::testing
