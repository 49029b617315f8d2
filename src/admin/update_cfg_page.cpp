#include "admin/update_cfg_page.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "admin/administrator_session.h"
#include "admin/settings_form.h"
#include "admin/settings_page.h"
#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/stored_text.h"
#include "common/upload_limit.h"
#include "log/system_log.h"
#include "platform/cp932.h"
#include "platform/tick_count.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "startup/directory_error_page.h"
#include "store/data_folder_change.h"
#include "store/new_folder_check.h"
#include "store/settings_file.h"
#include "store/settings_file_move.h"
#include "system/cubbet_system.h"
#include "timer/timer_state_log.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr std::string_view kTitleElement = "<TITLE>Update Configuration</TITLE>\r\n";
// The MAXLENGTH of the two folder fields, in characters.
constexpr std::size_t kFolderLength = 100;

// The steps of one update by an administrator's session; the rights were decided before.
class SettingsUpdate {
 public:
  SettingsUpdate(CubbetSystem& system, const FormFields& fields) : system_(system), fields_(fields) {}

  // The result lines, or the directory error page when the settings could not be saved.
  std::string Run() {
    std::lock_guard updateGuard(system_.settingsUpdateLock);
    bool restart = false;
    {
      std::lock_guard listGuard(system_.store.cubbetListLock);
      MoveIniFolder();
      CopyDataFolder();
      const SettingsFormChange change = system_.store.config.Update([&](TConfig& config) {
        return ApplySettingsForm(fields_, system_.deployment().maskKey, system_.deployment().maxUpload, config);
      });
      maxSizeKept_ = change.maxSizeKept;
      // The service is closed first, so that no logon opens a session the release would miss.
      if (change.closed) CloseAllVisitorSessions(system_.session);
      restart = change.timingChanged || system_.timer.TimerId() == 0;
    }
    // Only once cubbetListLock is left: stopping the timer waits for a sweep under way, and the
    // sweep takes that lock.
    if (restart) RestartTimer();
    return Save() ? ResultLines() : DirectoryErrorPage(system_, true);
  }

 private:
  void MoveIniFolder() {
    const std::string folder = StoredText(fields_.Value("IniDirectory"), kFolderLength);
    const std::string current = system_.store.config.Get()->IniDirectory;
    if (folder.empty() || folder == current) return;
    if (Admits(folder, StoreFolderKind::Ini, "INI Directory  = ")) {
      movedFrom_ = CopySettingsFileTo(system_.store, folder);
    }
    iniOk_ = movedFrom_.has_value();
    if (!iniOk_) return;
    system_.log.Write("INI Directory  = " + folder);
    system_.log.Write("Key            = " + IniFolderKey(system_.store));
  }

  void CopyDataFolder() {
    const std::string folder = StoredText(fields_.Value("DataDirectory"), kFolderLength);
    const std::string current = system_.store.config.Get()->DataDirectory;
    if (folder.empty() || folder == current) return;
    dataOk_ = Admits(folder, StoreFolderKind::Data, "Data Directory = ") && ChangeDataDirectory(system_.store, folder);
    if (dataOk_) system_.log.Write("Data Directory = " + folder);
  }

  // Whether the folder may become the store's folder of that kind (made when it is missing); a
  // refusal is logged with its reason under the setting's name.
  bool Admits(const std::string& folder, StoreFolderKind kind, const std::string& setting) {
    const NewFolderVerdict verdict = CheckNewFolder(system_.store, folder, kind);
    if (IsAdmitted(verdict)) return true;
    system_.log.Write("*** Refused " + setting + folder + " ; " + std::string(RefusalReason(verdict)));
    return false;
  }

  void RestartTimer() {
    system_.timer.Start(static_cast<std::uint32_t>(system_.store.config.Get()->TimerInterval));
    LogTimerState(system_.timer, *system_.store.config.Get(), system_.log, "   ");
  }

  // The old settings file goes only once Cubbet.ini names the folder of the new one.
  bool Save() {
    bool saved = SaveSettings(system_.store);
    if (saved && iniOk_) saved = SaveIniFolderKey(system_.store);
    if (saved && movedFrom_) RemoveMovedSettingsFile(system_.store, *movedFrom_);
    return saved;
  }

  std::string ResultLines() const {
    std::string lines = "<H3>基本設定を更新しました</H3>\r\n"_sj;
    if (!iniOk_) lines += "<H4><FONT color=blue>INI ファイルフォルダの変更はできませんでした</FONT></H4>\r\n"_sj;
    if (!dataOk_) lines += "<H4><FONT color=blue>データフォルダの変更はできませんでした</FONT></H4>\r\n"_sj;
    if (maxSizeKept_) lines += MaxSizeRefusedLine(system_.deployment().maxUpload);
    return lines;
  }

  CubbetSystem& system_;
  const FormFields& fields_;
  bool iniOk_ = true;
  bool dataOk_ = true;
  bool maxSizeKept_ = false;
  std::optional<std::string> movedFrom_;  // the settings file that the INI folder's move left
};

}  // namespace

void UpdateCfgHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const FormFields& fields = request.ContentFields;
  const AdministratorSession administrator = AdmitAdministrator(system, fields.Value("Session"), request, response);
  if (!administrator) return;
  const std::string result = SettingsUpdate(system, fields).Run();
  // Built from the session as it was checked: an administrator in a visitor slot whose update closed
  // the service has lost that session, but sees what was stored.
  const std::string body =
      PageBanner(system.store) + result +
      SettingsPage(system, administrator.session.entry->SessionId, administrator.binding.CurrentCubbet);
  response.Content = PageFrame(system.store, kTitleElement, "", body);
}

}  // namespace cubbet
