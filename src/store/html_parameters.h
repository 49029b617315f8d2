#pragma once
// [_HTML_] of _Cubbet.ini: the page colours and borders, and the start tags built from them.
#include "store/settings_types.h"

namespace cubbet {

class CubbetSystem;

THtmlData DefaultHtmlData();
void LoadHtmlParameters(CubbetSystem& system);
// False when the file cannot be written.
bool SaveHtmlParameters(CubbetSystem& system);
// Rebuilds the tags from the current parameters.
void BuildPageTags(CubbetSystem& system);
THtmlStr BuildPageTags(const THtmlData& data);

}  // namespace cubbet
