#pragma once
// The static pages of the site: only regular files inside the www directory, with one of a fixed
// list of extensions, and never a dot file; anything else is not found.
#include <filesystem>
#include <optional>
#include <string_view>

namespace cubbet {

struct StaticFile {
  std::filesystem::path file;  // canonical, inside the www directory
  std::string_view contentType;
};

// relativePath is the decoded path below the site root ("" names index.html).
std::optional<StaticFile> FindStaticFile(const std::filesystem::path& wwwDirectory, std::string_view relativePath);

}  // namespace cubbet
