#pragma once
// The media type of a stored file, by the extension of its name: the type under which the content
// display embeds a file and the object data sends it.
#include <string>
#include <string_view>

namespace cubbet {

// The type of every file that the table does not name.
inline constexpr std::string_view kOctetStreamType = "application/x-octet-stream";

// The type that the table gives the extension of fileName (the text after its last ".", ASCII
// letters compared without regard to case); kOctetStreamType for any other extension and for a
// name without one.
std::string MimeTypeFor(std::string_view fileName);

}  // namespace cubbet
