#include "platform/http/if_none_match.h"

namespace cubbet {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kWeakPrefix = "W/";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

bool IfNoneMatchNames(std::string_view header, std::string_view entityTag) {
  if (Trimmed(header) == "*") return true;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view tag = Trimmed(header.substr(0, comma));
    if (tag.starts_with(kWeakPrefix)) tag.remove_prefix(kWeakPrefix.size());
    if (!tag.empty() && tag == entityTag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace cubbet
