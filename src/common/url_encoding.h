#pragma once
// Text placed in a URL: a link path or a query value.
#include <string>
#include <string_view>

namespace cubbet {

// Every byte outside A-Z, a-z, 0-9 and "-", ".", "_", "~" as "%XX" with upper-case hex digits, so
// that any file name or value, blanks, "&", "?", quotes and double-byte characters included, stays
// one path segment or one value and cannot end the attribute that holds the URL.
std::string PercentEncode(std::string_view text);

}  // namespace cubbet
