#include "startup/metabase.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>

#include "platform/ascii_case.h"
#include "startup/probe_file.h"

namespace cubbet {
namespace {

// The whole file, or nothing when it cannot be read or is larger than the bound (said on the
// standard error, since the system log has no folder yet).
std::optional<std::string> MetabaseText(const std::filesystem::path& metabaseFile) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(metabaseFile, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(metabaseFile, error);
  std::ifstream file(metabaseFile, std::ios::binary);
  if (error || !file) return std::nullopt;
  // One byte more than the bound at most, so that a file that grew meanwhile is refused too.
  std::string text(std::min(size, kMaxMetabaseBytes) + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxMetabaseBytes) {
    std::cerr << "cubbetd: the server configuration " << metabaseFile.string() << " is larger than "
              << kMaxMetabaseBytes << " bytes and is not read\n";
    return std::nullopt;
  }
  return text;
}

// The directory that the metabase gives the alias (empty when none); nothing when it cannot be read.
std::optional<std::string> VirtualDirOf(const std::filesystem::path& metabaseFile, const std::string& aliasName) {
  std::optional<std::string> text = MetabaseText(metabaseFile);
  if (!text) return std::nullopt;
  pugi::xml_document document;
  if (!document.load_buffer_inplace(text->data(), text->size())) return std::nullopt;
  return FindVirtualDir(document.document_element(), aliasName);
}

// The Path of node when it is a virtual directory of target ("/" + alias); else empty.
std::string PathOf(const pugi::xml_node& node, const std::string& target) {
  if (std::string_view(node.name()) != "IIsWebVirtualDir") return {};
  const std::string location = AsciiLowered(node.attribute("Location").value());
  const std::size_t at = location.find(target);
  if (at == std::string::npos || at + target.size() != location.size()) return {};
  return node.attribute("Path").value();
}

}  // namespace

// A loop, not a recursion: a file may nest its elements deeper than any stack is deep.
std::string FindVirtualDir(const pugi::xml_node& root, const std::string& aliasName) {
  const std::string target = "/" + aliasName;
  pugi::xml_node node = root;
  while (node) {
    std::string path = PathOf(node, target);
    if (!path.empty()) return path;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Up to the nearest ancestor with a later sibling, never above root.
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return {};
}

std::string ReadMetabase(const std::filesystem::path& metabaseFile, const std::filesystem::path& probeFile,
                         const std::string& aliasName) {
  if (const auto named = VirtualDirOf(metabaseFile, aliasName)) {
    // A directory the metabase names is the answer even when the probe cannot keep it.
    if (WriteProbeFile(probeFile, *named) || !named->empty()) return *named;
  }
  return ReadProbeFile(probeFile).value_or("");
}

}  // namespace cubbet
