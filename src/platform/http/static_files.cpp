/*
 * Maps a decoded URL path to a servable file in two stages. Checks on the text alone come first:
 * plain segments, then a listed extension. Only a path that passes them is resolved on disk and
 * compared with the resolved root.
 */
#include "platform/http/static_files.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/http/response.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexPage = "index.html";

// Also the list of what may be served: a file whose extension is missing here is not found.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kContentTypes{{
    {"html", kPageContentType},
    {"htm", kPageContentType},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain; charset=Shift_JIS"},
}};

// Every segment must be a plain name: no empty segment, none beginning with "." (which also
// refuses "." and ".."), no backslash and no NUL anywhere.
bool IsPlainRelativePath(std::string_view path) {
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    // "a//b" and "a/" both yield an empty segment, so a trailing slash is refused; only the empty
    // path gets an index page.
    if (segment.empty() || segment.front() == '.') return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::optional<std::string_view> ContentTypeFor(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // Only the last extension counts: "page.html.bak" is looked up as "bak" and refused.
  const std::string_view extension = fileName.substr(dot + 1);
  for (const auto& [known, contentType] : kContentTypes) {
    if (EqualsNoCase(extension, known)) return contentType;
  }
  return std::nullopt;
}

bool IsStrictlyInside(const fs::path& file, const fs::path& directory) {
  const auto [fileRest, directoryRest] = std::mismatch(file.begin(), file.end(), directory.begin(), directory.end());
  return directoryRest == directory.end() && fileRest != file.end();
}

}  // namespace

std::optional<StaticFile> FindStaticFile(const fs::path& wwwDirectory, std::string_view relativePath) {
  if (relativePath.empty()) relativePath = kIndexPage;
  if (!IsPlainRelativePath(relativePath)) return std::nullopt;
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the file name.
  const auto contentType = ContentTypeFor(relativePath.substr(relativePath.rfind('/') + 1));
  if (!contentType) return std::nullopt;

  // Resolving symlinks before the prefix check keeps links that lead out of the directory out.
  std::error_code error;
  const fs::path root = fs::weakly_canonical(wwwDirectory, error);
  if (error) return std::nullopt;
  const fs::path file = fs::weakly_canonical(root / fs::path(relativePath), error);
  // weakly_canonical accepts paths that do not exist; is_regular_file is what turns away missing
  // files and directories.
  if (error || !IsStrictlyInside(file, root) || !fs::is_regular_file(file, error)) return std::nullopt;
  return StaticFile{file, *contentType};
}

}  // namespace cubbet
