#pragma once
// The administrator's settings page written out from its literals, and its form as a browser posts
// it back: the expectations of the settings tests.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "system/cubbet_system.h"

namespace cubbet::testing {

// A field of the settings form and its new value; nullopt leaves the field out of the post.
using FieldChange = std::pair<std::string, std::optional<std::string>>;

// The settings form of session as a browser posts it back from the settings page that system would
// show now, urlencoded, with changes applied (each value is encoded here).
std::string SettingsForm(const CubbetSystem& system, const std::string& session,
                         std::initializer_list<FieldChange> changes = {});

// What the settings page shows, as the test site's defaults make it; tests change what they need.
struct ShownSettings {
  std::string cubbetName;
  std::string iniDirectory;   // as escaped for the attribute
  std::string dataDirectory;  // as escaped for the attribute
  int passwordLength = 0;
  std::string mail = "mailto:";
  bool open = true;
  int maxCubbet = 100;
  int maxSession = 50;
  int maxDays = 10;
  int maxFiles = 50;
  int maxSize = 5;
  int userSecurity = 2;
  int configSecurity = 2;
  int htmlTag = 1;
  long long timeOutSeconds = 1200;
  int timerInterval = 60000;
  bool timerRuns = true;
  std::optional<int> sleepInterval;  // the row shown in verbose mode
  int numOfCubbets = 0;
  int sessionCount = 0;
  int currentCubbet = 0;
};

// The defaults of the test site for its folders.
ShownSettings DefaultShown(const CubbetSystem& system);

// The settings page fragment, written out from its literals.
std::string ExpectedSettingsPage(const CubbetSystem& system, const std::string& session, const ShownSettings& shown);

}  // namespace cubbet::testing
