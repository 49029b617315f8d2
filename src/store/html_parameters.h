#pragma once
// [_HTML_] of _Cubbet.ini: the page colours and borders, and the start tags built from them.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "store/settings_types.h"

namespace cubbet {

struct StoreState;

THtmlData DefaultHtmlData();
// Reads [_HTML_] of dataIni, as ReadDataIni gave it, and publishes it with the tags built from it.
void LoadHtmlParameters(StoreState& store, const IniFile& dataIni);
// Writes [_HTML_] as data holds it, the keys in their fixed order.
IniChange HtmlParametersChange(const THtmlData& data);
// Applies change to the parameters and publishes them with the tags built from them as one
// snapshot, so that a page sees the old set or the new one; writes them to [_HTML_] before any later
// change starts, so that the file ends up holding the set that pages are built from. A failed write
// is logged and returns false; the new set holds in memory all the same.
bool ChangeHtmlParameters(StoreState& store, const std::function<void(THtmlData&)>& change);
// Rebuilds the tags from the current parameters.
void BuildPageTags(StoreState& store);
THtmlStr BuildPageTags(const THtmlData& data);

// The text of data that the [_HTML_] key name holds (the key is also the text's field on the HTML
// parameter page); throws std::out_of_range for a name that is no key.
std::string& HtmlText(THtmlData& data, std::string_view name);
const std::string& HtmlText(const THtmlData& data, std::string_view name);

}  // namespace cubbet
