#include "store/ordered_section.h"

namespace cubbet {

void WriteSectionInOrder(IniFile& ini, std::string_view section, const std::vector<IniFile::Entry>& entries) {
  const std::vector<IniFile::Entry> previous = ini.SectionValues(section);
  // Emptying the section key by key keeps it where it stands in the file.
  for (const auto& [key, value] : previous) ini.DeleteKey(section, key);
  for (const auto& [key, value] : entries) ini.WriteString(section, key, value);
  for (const auto& [key, value] : previous) {
    // The first of several equal keys is the one that reads, so it is the one kept.
    if (!ini.ValueExists(section, key)) ini.WriteString(section, key, value);
  }
}

}  // namespace cubbet
