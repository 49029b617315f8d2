#pragma once
// A system whose _Cubbet.ini lies in its temporary site directory, with the limits of a fresh
// installation.
#include <filesystem>
#include <string>

#include "support/temp_directory.h"
#include "support/test_system.h"
#include "system/cubbet_system.h"

namespace cubbet::testing {

struct CubbetIniSite {
  CubbetIniSite() {
    t.SetCgiDirectory();
    t.system->store.config.Update([&](TConfig& config) {
      config.DataIniFile = DataIni().string();
      config.MaxDays = 10;
      config.MaxFiles = 50;
      config.MaxSize = 5;
    });
  }

  CubbetSystem& system() { return *t.system; }
  std::filesystem::path DataIni() const { return t.site.path() / "_Cubbet.ini"; }
  void StoreDataIni(const std::string& text) const { WriteFile(DataIni(), text); }
  std::string DataIniText() const { return ReadFile(DataIni()); }

  TestSystem t;
};

}  // namespace cubbet::testing
