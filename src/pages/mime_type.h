#pragma once
// The media type of a content file, from the extension of its name: what the content display
// embeds it as and what /ObjectData sends it as.
#include <string>
#include <string_view>

namespace cubbet {

struct Deployment;

// The type of every extension that the table does not name.
inline constexpr std::string_view kOctetStreamType = "application/x-octet-stream";

// The written table of types, or, in the modern look, that table and the files that a current
// browser shows of itself (PNG, WebP, SVG, PDF, MP4, WebM, Ogg, M4A).
enum class MediaTable { Written, Current };

// Current with --modern-pages, else Written.
MediaTable MediaTableOf(const Deployment& deployment);

// How the display window shows a file of a type: the written OBJECT element, or, for the types of
// the current table, the element that a current browser gives that kind of file.
enum class Embedding { Object, Image, Video, Audio, Document };

struct MediaType {
  std::string type;
  Embedding embedding;
};

// The text after the last "." of fileName, provided no separator (backslash, slash or colon)
// follows that dot; a backslash that is the trail byte of a double-byte character is no separator.
// Empty when there is none.
std::string_view FileExtension(std::string_view fileName);

// The media type of an extension (without its dot, ASCII letters in either case) and its
// embedding; kOctetStreamType (an Object) for any extension not in the table, the empty one
// included.
MediaType MediaTypeFor(std::string_view extension, MediaTable table);

// The type alone.
std::string MimeTypeFor(std::string_view extension, MediaTable table = MediaTable::Written);

}  // namespace cubbet
