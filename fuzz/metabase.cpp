// The reader of the web server's XML metabase. For every alias it answers with the Path of the first
// virtual directory in document order whose Location, in lower case, ends in "/" and the alias where
// that text first occurs, and whose Path is not empty: the one that an XPath query of the virtual
// directories finds first.
#include "startup/metabase.h"

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "support/property.h"

namespace cubbet::fuzz {
namespace {

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

// The location ends in target, and no occurrence of target begins before that last one.
bool NamesAlias(std::string_view location, std::string_view target) {
  return location.ends_with(target) && location.substr(0, location.size() - 1).find(target) == std::string_view::npos;
}

// The virtual directories of the tree below root, root included, as an XPath query selects them: in
// document order.
std::string FirstVirtualDirByXPath(const pugi::xml_node& root, const std::string& alias) {
  static const pugi::xpath_query kVirtualDirs("descendant-or-self::IIsWebVirtualDir");
  for (const pugi::xpath_node& selected : kVirtualDirs.evaluate_node_set(root)) {
    const pugi::xml_node node = selected.node();
    const std::string path = node.attribute("Path").value();
    if (!path.empty() && NamesAlias(Lowered(node.attribute("Location").value()), "/" + alias)) return path;
  }
  return {};
}

// The alias that the document's first virtual directory names, so that inputs find what they seek.
std::string AliasOfFirstVirtualDir(const pugi::xml_document& document) {
  const std::string location = Lowered(
      document.find_node([](const pugi::xml_node& node) { return std::string_view(node.name()) == "IIsWebVirtualDir"; })
          .attribute("Location")
          .value());
  return location.substr(location.rfind('/') + 1);
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  const pugi::xml_node root = document.document_element();
  for (const std::string& alias : {std::string("cubbet"), std::string(), AliasOfFirstVirtualDir(document)}) {
    Require(FindVirtualDir(root, alias) == FirstVirtualDirByXPath(root, alias),
            "the reader finds the first virtual directory of the alias in document order");
  }
  return 0;
}
