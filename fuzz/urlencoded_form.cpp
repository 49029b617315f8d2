// The decoder of query strings and urlencoded form bodies. Its fields, encoded again as the links of
// the pages encode values, decode to themselves; the count taken before a body is parsed is the
// number of fields parsed; the first of several equal names wins.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/url_encoding.h"
#include "platform/http/form_fields.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

std::string EncodedAgain(const FormFields& fields) {
  std::string encoded;
  for (const auto& [name, value] : fields.All()) {
    if (!encoded.empty()) encoded += '&';
    encoded += PercentEncode(name) + "=" + PercentEncode(value);
  }
  return encoded;
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view encoded = InputText(data, size);
  const FormFields fields = FormFields::Parse(encoded);
  Require(FormFields::Count(encoded) == fields.All().size(), "Count gives the number of fields that Parse makes");
  if (!fields.All().empty()) {
    const auto& [name, value] = fields.All().front();
    Require(fields.Value(name) == value, "the first field of a name gives the value of that name");
  }
  Require(FormFields::Parse(EncodedAgain(fields)).All() == fields.All(),
          "the fields, percent-encoded again, decode to the same names and values in the same order");
  for (const bool plusIsBlank : {false, true}) {
    Require(PercentDecode(encoded, plusIsBlank).size() <= encoded.size(), "decoding never lengthens a text");
    Require(PercentDecode(PercentEncode(encoded), plusIsBlank) == encoded, "PercentDecode undoes PercentEncode");
  }
  return 0;
}
