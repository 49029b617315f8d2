#pragma once
// Text placed in a URL (a link path or a query value) or in an encoded header parameter.
#include <string>
#include <string_view>

namespace cubbet {

// Every byte outside A-Z, a-z, 0-9 and "-", ".", "_", "~" as "%XX" with upper-case hex digits, so
// that any file name or value, blanks, "&", "?", quotes and double-byte characters included, stays
// one path segment or one value and cannot end the attribute that holds the URL.
std::string PercentEncode(std::string_view text);

// The value characters of a header parameter in its extended form (name*=UTF-8''value): every byte
// outside the attr-char set (letters, digits and "!#$&+-.^_`|~") as "%XX", upper-case hex digits.
std::string AttrCharEncode(std::string_view text);

}  // namespace cubbet
