#include "front/open_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "common/codecs.h"
#include "front/cubbet_system.h"
#include "front/system_log.h"
#include "store/html_parameters.h"
#include "store/settings_file.h"

namespace cubbet {
namespace {

// Creates the settings file empty when it is missing; a failure shows up when the settings are saved.
void TouchFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Levels above 2 are not defined: the access levels become 2, the tag policy its default.
void ClampAccessLevels(TConfig& config) {
  config.UserSecurity = std::min<std::uint8_t>(config.UserSecurity, 2);
  config.ConfigSecurity = std::min<std::uint8_t>(config.ConfigSecurity, 2);
  if (config.HtmlTag > 2) config.HtmlTag = 1;
}

}  // namespace

bool OpenStore(CubbetSystem& system) {
  WriteSystemLog(system, kOpenBanner);
  const auto opened = system.config.Update([](TConfig& config) {
    config.IniDirectory = config.CgiDirectory;
    config.CgiIniFile = config.CgiDirectory + "/Cubbet.ini";
    config.DataIniFile = config.IniDirectory + "/_Cubbet.ini";
    return config;
  });
  TouchFile(opened.DataIniFile);
  LoadSettings(system);
  system.config.Update(ClampAccessLevels);
  if (!SaveSettings(system)) return false;
  LoadHtmlParameters(system);
  SaveHtmlParameters(system);
  BuildPageTags(system);
  if (!SaveIniFolderKey(system)) return false;

  const std::string& code = system.deployment().verboseCode;
  system.verboseMode =
      !code.empty() && PasswordInMemory(code, system.deployment().maskKey) == system.config.Get()->SysopPassword;
  return true;
}

}  // namespace cubbet
