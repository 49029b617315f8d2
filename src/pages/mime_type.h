#pragma once
// The media type of a content file, from the extension of its name: what the content display
// embeds it as and what /ObjectData sends it as.
#include <string>
#include <string_view>

namespace cubbet {

// The type of every extension that the table does not name.
inline constexpr std::string_view kOctetStreamType = "application/x-octet-stream";

// The text after the last "." of fileName, provided no separator (backslash, slash or colon)
// follows that dot; a backslash that is the trail byte of a double-byte character is no separator.
// Empty when there is none.
std::string_view FileExtension(std::string_view fileName);

// The media type of an extension (without its dot, ASCII letters in either case);
// kOctetStreamType for any extension not in the table, the empty one included.
std::string MimeTypeFor(std::string_view extension);

}  // namespace cubbet
