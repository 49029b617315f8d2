/*
 * Names a content's file from its record and recognises such names when a cubbet's folder is
 * cleaned up.
 */
#include "store/content_file_name.h"

#include <cstdint>
#include <optional>

#include "platform/whole_number.h"

namespace cubbet {

std::string ContentFileName(const ContentRecord& record) {
  return std::to_string(record.Number) + (record.IsFile ? "_" + record.FileName : std::string(".txt"));
}

bool IsContentFileName(std::string_view name) {
  const std::size_t digits = name.find_first_not_of("0123456789");
  // npos means an empty name or digits alone; returning here keeps front() and substr(digits)
  // valid.
  if (digits == 0 || digits == std::string_view::npos || name.front() == '0') return false;
  const std::optional<std::int32_t> number = ParseWholeNumber<std::int32_t>(name.substr(0, digits));
  const std::string_view rest = name.substr(digits);
  // 12.txt and 12_a.b pass, 12.txt.bak does not.
  return number && (rest == ".txt" || rest.front() == '_');
}

}  // namespace cubbet
