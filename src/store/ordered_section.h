#pragma once
// Writing a whole INI section so that its keys stand in a fixed order.
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace cubbet {

// Rewrites section in place: entries first, in their order, then the keys of the section that
// entries do not name, as they were. Other sections are not touched.
void WriteSectionInOrder(IniFile& ini, std::string_view section, const std::vector<IniFile::Entry>& entries);

}  // namespace cubbet
