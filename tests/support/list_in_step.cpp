/*
 * Checks the list against the sections in two passes. The first looks up the section of each list
 * entry, the second looks for a list entry for each section in use, so a gap on either side yields
 * a line.
 */
#include "support/list_in_step.h"

#include <algorithm>

namespace cubbet::testing {

std::vector<std::string> ListDisagreements(const IniFile& ini) {
  std::vector<std::string> found;
  const std::vector<IniFile::Entry> list = ini.SectionValues("_List_");
  for (const auto& [key, name] : list) {
    const std::string section = "###_" + key + "_###";
    if (!ini.ReadBool(section, "UsedFlag", false)) found.push_back("listed but not in use: " + key);
    if (ini.ReadString(section, "Name", "") != name) found.push_back("listed under another name: " + key + "=" + name);
  }
  for (const std::string& section : ini.SectionNames()) {
    if (!section.starts_with("###_") || !section.ends_with("_###") || !ini.ReadBool(section, "UsedFlag", false)) {
      continue;
    }
    // Prefix and suffix take four characters each: of the ten in ###_12_###, the two from index 4
    // on remain, 12.
    const std::string key = section.substr(4, section.size() - 8);
    if (std::ranges::none_of(list, [&](const IniFile::Entry& entry) { return entry.first == key; })) {
      found.push_back("in use but not listed: " + key);
    }
  }
  return found;
}

}  // namespace cubbet::testing
