/*
 * Maps the name of a content file to a media type and an embedding, without opening the file.
 * FileExtension cuts the extension out of a CP932 name, and MediaTypeFor looks it up in two
 * constant tables. The table that MediaTableOf picks from the deployment decides whether the
 * second one is consulted at all.
 */
#include "pages/mime_type.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/cp932_characters.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

// Keys are lower case and without a dot, because the lookup compares them exactly with lowered
// text. Entries here get Embedding::Object in both looks, so a jpg stays an OBJECT even under
// MediaTable::Current.
constexpr std::pair<std::string_view, std::string_view> kMediaTypes[] = {
    {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},         {"gif", "image/gif"},
    {"bmp", "image/bmp"},          {"mpg", "video/mpeg"},          {"avi", "video/avi"},
    {"mov", "video/quicktime"},    {"qt", "video/quicktime"},      {"htm", "text/html"},
    {"html", "text/html"},         {"rtf", "application/rtf"},     {"wav", "audio/wav"},
    {"doc", "application/msword"}, {"ra", "audio/x-pn-realaudio"}, {"au", "audio/basic"},
    {"snd", "audio/basic"},        {"mid", "audio/mid"},           {"midi", "audio/mid"},
    {"mp3", "audio/mpeg"},         {"txt", "text/plain"},          {"log", "text/plain"},
    {"c", "text/plain"},           {"hlp", "application/mshelp"},  {"zip", "application/zip"},
};

struct CurrentType {
  std::string_view extension;
  std::string_view type;
  Embedding embedding;
};

// A file named .ogg is taken for sound, as Ogg's own naming has it; .ogv is its video.
constexpr CurrentType kCurrentTypes[] = {
    {"png", "image/png", Embedding::Image},     {"webp", "image/webp", Embedding::Image},
    {"svg", "image/svg+xml", Embedding::Image}, {"pdf", "application/pdf", Embedding::Document},
    {"mp4", "video/mp4", Embedding::Video},     {"webm", "video/webm", Embedding::Video},
    {"ogv", "video/ogg", Embedding::Video},     {"ogg", "audio/ogg", Embedding::Audio},
    {"oga", "audio/ogg", Embedding::Audio},     {"m4a", "audio/mp4", Embedding::Audio},
};

}  // namespace

MediaTable MediaTableOf(const Deployment& deployment) {
  return deployment.modernPagesFolder.empty() ? MediaTable::Written : MediaTable::Current;
}

std::string_view FileExtension(std::string_view fileName) {
  std::size_t extensionBegin = std::string_view::npos;
  // Steps by character, not by byte: the second byte of 表 in CP932 is 0x5C, a backslash, which
  // would otherwise discard the extension found so far.
  for (std::size_t at = 0; at < fileName.size();) {
    const std::size_t length = Cp932CharLength(fileName, at);
    if (length == 1) {
      const char c = fileName[at];
      // A later dot replaces an earlier one and a separator clears it: "a.tar.gz" gives "gz",
      // "old.dir/readme" gives nothing.
      if (c == '.') extensionBegin = at + 1;
      if (c == '\\' || c == '/' || c == ':') extensionBegin = std::string_view::npos;
    }
    at += length;
  }
  // The result is a view into fileName and lives no longer than its characters. For "name." the
  // start equals the size, which substr accepts, giving an empty view.
  return extensionBegin == std::string_view::npos ? std::string_view() : fileName.substr(extensionBegin);
}

MediaType MediaTypeFor(std::string_view extension, MediaTable table) {
  const std::string lower = AsciiLowered(extension);
  const auto written = std::find_if(std::begin(kMediaTypes), std::end(kMediaTypes),
                                    [&](const auto& entry) { return entry.first == lower; });
  if (written != std::end(kMediaTypes)) return {std::string(written->second), Embedding::Object};
  if (table == MediaTable::Current) {
    const auto current = std::find_if(std::begin(kCurrentTypes), std::end(kCurrentTypes),
                                      [&](const CurrentType& entry) { return entry.extension == lower; });
    if (current != std::end(kCurrentTypes)) return {std::string(current->type), current->embedding};
  }
  // Reached by "png" under MediaTable::Written, for example, while MediaTable::Current has
  // returned image/png above.
  return {std::string(kOctetStreamType), Embedding::Object};
}

std::string MimeTypeFor(std::string_view extension, MediaTable table) { return MediaTypeFor(extension, table).type; }

}  // namespace cubbet
