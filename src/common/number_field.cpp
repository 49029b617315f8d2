/*
 * Turns request text into integers through ParseWholeNumber, replacing a refused text with -1 or
 * the caller's default.
 */
#include "common/number_field.h"

#include <string>

#include "platform/whole_number.h"

namespace cubbet {

int NumberValue(std::string_view text) { return ParseWholeNumber<int>(text).value_or(-1); }

int NumberField(const FormFields& fields, std::string_view name) { return NumberValue(fields.Value(name)); }

int NumberFieldOr(const FormFields& fields, std::string_view name, std::size_t maxLength, int byDefault) {
  const std::string text = fields.Value(name);
  // Tested before parsing: with maxLength 2, "123" gives byDefault, not 123.
  if (text.size() > maxLength) return byDefault;
  return ParseWholeNumber<int>(text).value_or(byDefault);
}

}  // namespace cubbet
