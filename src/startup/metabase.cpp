#include "startup/metabase.h"

#include <optional>
#include <system_error>

#include "platform/ascii_case.h"
#include "startup/probe_file.h"

namespace cubbet {
namespace {

// The directory that the metabase gives the alias (empty when none); nothing when it cannot be read.
std::optional<std::string> VirtualDirOf(const std::filesystem::path& metabaseFile, const std::string& aliasName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(metabaseFile, error)) return std::nullopt;
  pugi::xml_document document;
  if (!document.load_file(metabaseFile.c_str())) return std::nullopt;
  return FindVirtualDir(document.document_element(), aliasName);
}

}  // namespace

std::string FindVirtualDir(const pugi::xml_node& node, const std::string& aliasName) {
  const std::string target = "/" + aliasName;
  if (std::string_view(node.name()) == "IIsWebVirtualDir") {
    const std::string location = AsciiLowered(node.attribute("Location").value());
    const std::size_t at = location.find(target);
    if (at != std::string::npos && at + target.size() == location.size()) {
      std::string path = node.attribute("Path").value();
      if (!path.empty()) return path;
    }
  }
  for (const pugi::xml_node& child : node.children()) {
    std::string path = FindVirtualDir(child, aliasName);
    if (!path.empty()) return path;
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
