#pragma once
// [_HTML_] of _Cubbet.ini: the page colours and borders, and the start tags built from them.
#include "store/settings_types.h"

namespace cubbet {

class CubbetSystem;

THtmlData DefaultHtmlData();
// Reads [_HTML_] of DataIniFile under DataIniLock and publishes it with the tags built from it.
void LoadHtmlParameters(CubbetSystem& system);
// Writes [_HTML_] under DataIniLock; logs and returns false when the file cannot be written.
bool SaveHtmlParameters(CubbetSystem& system);
// Rebuilds the tags from the current parameters.
void BuildPageTags(CubbetSystem& system);
THtmlStr BuildPageTags(const THtmlData& data);

}  // namespace cubbet
