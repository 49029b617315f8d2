#include "common/number_field.h"

#include <charconv>
#include <string>

namespace cubbet {

int NumberField(const FormFields& fields, std::string_view name) {
  const std::string text = fields.Value(name);
  int number = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, number);
  if (text.empty() || failure != std::errc() || stop != end) return -1;
  return number;
}

}  // namespace cubbet
