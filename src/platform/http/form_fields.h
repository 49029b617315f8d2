#pragma once
// Decoded name=value fields of a query string or an application/x-www-form-urlencoded body:
// "+" is a blank, "%XX" a byte, no character-set conversion (values stay CP932 bytes).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cubbet {

class FormFields {
 public:
  static FormFields Parse(std::string_view encoded);
  // How many fields Parse makes of the text, counted without allocating anything, so that a request
  // with too many can be refused before it is parsed.
  static std::size_t Count(std::string_view encoded);

  // The value of the first field of that name (compared without regard to case); empty when absent.
  std::string Value(std::string_view name) const;
  bool Contains(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// "%XX" becomes the byte; with plusIsBlank, "+" becomes a blank. A malformed escape stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsBlank);

}  // namespace cubbet
