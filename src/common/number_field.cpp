#include "common/number_field.h"

#include <string>

#include "platform/whole_number.h"

namespace cubbet {

int NumberField(const FormFields& fields, std::string_view name) {
  return ParseWholeNumber<int>(fields.Value(name)).value_or(-1);
}

}  // namespace cubbet
