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
    t.system->store.config.Update([&](TConfig& config) { config.DataDirectory = DataDirectory().string(); });
  }

  std::filesystem::path DataDirectory() const { return t.site.path() / "Cubbet_Data"; }
  std::filesystem::path Folder(int number) const { return DataDirectory() / ("_" + std::to_string(number) + "_"); }
  std::filesystem::path Index(int number) const { return Folder(number) / "Content.dat"; }
};

}  // namespace cubbet::testing
