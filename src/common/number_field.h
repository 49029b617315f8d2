#pragma once
// The number fields of the forms and queries ("CubbetNo", "Mode", ...).
#include <string_view>

#include "platform/http/form_fields.h"

namespace cubbet {

// The field's whole text as a decimal integer; a missing field, an empty one or any other text
// (blanks, a sign "+", trailing characters, a value beyond the int range) counts as -1.
int NumberField(const FormFields& fields, std::string_view name);

}  // namespace cubbet
