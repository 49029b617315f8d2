#pragma once
// The virtual directories of a web server that keeps its configuration in an XML metabase: each is an
// element IIsWebVirtualDir, anywhere in the tree, whose Location ends in its alias (for example
// /LM/W3SVC/1/ROOT/cubbet) and whose Path is its physical directory. The server started without
// --dir reads the file that --server-config names.
#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

namespace cubbet {

// A metabase of more bytes is not read: its parsed tree takes about three times the file's size.
inline constexpr std::uintmax_t kMaxMetabaseBytes = std::uintmax_t{8} * 1024 * 1024;

// Depth-first, in document order, node and its descendants only: the Path of the first virtual directory whose
// lower-cased Location holds "/" + aliasName first at its very end, and whose Path is not empty; else empty.
std::string FindVirtualDir(const pugi::xml_node& node, const std::string& aliasName);

// The CGI directory of aliasName. A metabase that can be read decides, and its answer (an empty one
// too) is kept in the probe file; one that is not named, is missing or cannot be parsed leaves the
// answer to the probe file, and so does one larger than kMaxMetabaseBytes (with a line on the
// standard error). Empty when neither names a directory.
std::string ReadMetabase(const std::filesystem::path& metabaseFile, const std::filesystem::path& probeFile,
                         const std::string& aliasName);

}  // namespace cubbet
