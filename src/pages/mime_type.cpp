#include "pages/mime_type.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/cp932_characters.h"

namespace cubbet {
namespace {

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

}  // namespace

std::string_view FileExtension(std::string_view fileName) {
  std::size_t extensionBegin = std::string_view::npos;
  for (std::size_t at = 0; at < fileName.size();) {
    const std::size_t length = Cp932CharLength(fileName, at);
    if (length == 1) {
      const char c = fileName[at];
      if (c == '.') extensionBegin = at + 1;
      if (c == '\\' || c == '/' || c == ':') extensionBegin = std::string_view::npos;
    }
    at += length;
  }
  return extensionBegin == std::string_view::npos ? std::string_view() : fileName.substr(extensionBegin);
}

std::string MimeTypeFor(std::string_view extension) {
  const std::string lower = AsciiLowered(extension);
  const auto found = std::find_if(std::begin(kMediaTypes), std::end(kMediaTypes),
                                  [&](const auto& entry) { return entry.first == lower; });
  return std::string(found == std::end(kMediaTypes) ? kOctetStreamType : found->second);
}

}  // namespace cubbet
