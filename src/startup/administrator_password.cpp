/*
 * Checks a typed administrator password and puts it into the settings. SetAdministratorPassword
 * does not call AdministratorPasswordProblem itself, so a caller has to check the text first; it
 * then turns the text into its in-memory form, changes the config and saves it, all under one
 * lock.
 */
#include "startup/administrator_password.h"

#include <algorithm>
#include <mutex>

#include "common/codecs.h"
#include "log/system_log.h"
#include "platform/cp932.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"

namespace cubbet {

using namespace literals;

std::string AdministratorPasswordProblem(std::string_view typed) {
  if (typed.empty()) return "the password is empty";
  // The cast keeps bytes from 0x80 up, as in Japanese text, from counting as negative where char
  // is signed, and so as control characters.
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::ranges::any_of(typed, isControl)) return "the password holds a control character";
  return {};
}

bool SetAdministratorPassword(CubbetSystem& system, std::string_view typed) {
  // As a settings update: no other update saves the settings between this change and its save.
  std::lock_guard guard(system.settingsUpdateLock);
  const std::string password = PasswordInMemory(typed, system.deployment().maskKey);
  system.store.config.Update([&](TConfig& config) { config.SysopPassword = password; });
  if (!SaveSettings(system.store)) return false;
  system.log.Write("### " + "システム管理者パスワードを登録しました"_sj);
  return true;
}

}  // namespace cubbet
