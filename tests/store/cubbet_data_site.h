#pragma once
// A system whose _Cubbet.ini, data folder and log lie in its temporary site directory, with helpers
// to read back the cubbet folders.
#include <filesystem>
#include <initializer_list>
#include <string>

#include "store/cubbet_ini_site.h"

namespace cubbet::testing {

struct CubbetDataSite : CubbetIniSite {
  CubbetDataSite() {
    std::filesystem::create_directory(DataDirectory());
    t.system->config.Update([&](TConfig& config) { config.DataDirectory = DataDirectory().string(); });
  }

  std::filesystem::path DataDirectory() const { return t.site.path() / "Cubbet_Data"; }
  std::filesystem::path Folder(int number) const {
    return DataDirectory() / ("_" + std::to_string(number) + "_");
  }
  std::filesystem::path Index(int number) const { return Folder(number) / "Content.dat"; }
};

// The month's log as it reads after the given entries, all written at the test clock's moment.
inline std::string LogOf(std::initializer_list<std::string> texts) {
  std::string log = "CGI_Cubbet System Log <<2003/11>>\r\n\r\n";
  for (const std::string& text : texts) log += "11/20 09:05:33 : " + text + "\r\n";
  return log;
}

}  // namespace cubbet::testing
