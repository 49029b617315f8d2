/*
 * Walks the header tag by tag through views of the caller's text, copying nothing, and stops at
 * the first match.
 */
#include "platform/http/if_none_match.h"

#include "platform/http/field_blanks.h"

namespace cubbet {
namespace {

constexpr std::string_view kWeakPrefix = "W/";

}  // namespace

bool IfNoneMatchNames(std::string_view header, std::string_view entityTag) {
  if (TrimmedBlanks(header) == "*") return true;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view tag = TrimmedBlanks(header.substr(0, comma));
    if (tag.starts_with(kWeakPrefix)) tag.remove_prefix(kWeakPrefix.size());
    // An empty element, as between two commas in a row, is skipped, so it never matches.
    if (!tag.empty() && tag == entityTag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace cubbet
