#pragma once
// The administrator's settings page: the form of all system settings, posted to UpdateCfg.
#include <cstdint>
#include <string>

namespace cubbet {

class CubbetSystem;

// The page fragment for the session with sessionId, bound to currentCubbet (0 in the administrator
// slot): its heading, the advice when the timer should run but does not, the form with the current
// settings, the line about the cubbet it is in, and its menu.
std::string SettingsPage(const CubbetSystem& system, std::int32_t sessionId, std::int32_t currentCubbet);

}  // namespace cubbet
