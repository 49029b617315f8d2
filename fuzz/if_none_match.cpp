// The reader of If-None-Match, each input one header, against the version tag of a file. A header
// that names the tag holds it as it is or is "*"; the tag put at either end of any list, weak or
// strong, is named; a header without a quote never names a quoted tag.
#include "platform/http/if_none_match.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  constexpr std::string_view kTag = "\"2a-7-65f0c1.0\"";
  const std::string header(InputText(data, size));
  if (IfNoneMatchNames(header, kTag)) {
    Require(header.find(kTag) != std::string::npos || header.find('*') != std::string::npos,
            "a header that names the tag holds it, or is *");
  }
  if (header.find('"') == std::string::npos && header.find('*') == std::string::npos) {
    Require(!IfNoneMatchNames(header, kTag), "a header without a quote names no quoted tag");
  }
  const std::string tag(kTag);
  Require(IfNoneMatchNames(header + "," + tag, kTag), "the tag at the end of a list is named");
  Require(IfNoneMatchNames(header + ", W/" + tag, kTag), "the weak tag at the end of a list is named");
  Require(IfNoneMatchNames(tag + " ," + header, kTag), "the tag at the start of a list is named");
  return 0;
}
