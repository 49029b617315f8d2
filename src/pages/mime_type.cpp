#include "pages/mime_type.h"

#include <algorithm>
#include <iterator>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

struct MediaType {
  std::string_view extension;
  std::string_view type;
};

constexpr MediaType kMediaTypes[] = {
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"mpg", "video/mpeg"},
    {"avi", "video/avi"},
    {"mov", "video/quicktime"},
    {"qt", "video/quicktime"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"rtf", "application/rtf"},
    {"wav", "audio/wav"},
    {"doc", "application/msword"},
    {"ra", "audio/x-pn-realaudio"},
    {"au", "audio/basic"},
    {"snd", "audio/basic"},
    {"mid", "audio/mid"},
    {"midi", "audio/mid"},
    {"mp3", "audio/mpeg"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"c", "text/plain"},
    {"hlp", "application/mshelp"},
    {"zip", "application/zip"},
};

}  // namespace

// When the last "." of a path lies in a folder's name, the text after it holds a "/", "\" or ":",
// which no extension of the table does: such a name needs no test of its own. A "." is never the
// trail byte of a double-byte character, so the bytes can be searched as they are.
std::string MimeTypeFor(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::string(kOctetStreamType);
  const std::string extension = AsciiLowered(fileName.substr(dot + 1));
  const auto found = std::find_if(std::begin(kMediaTypes), std::end(kMediaTypes),
                                  [&](const MediaType& m) { return m.extension == extension; });
  return std::string(found == std::end(kMediaTypes) ? kOctetStreamType : found->type);
}

}  // namespace cubbet
