#pragma once
// The number fields of the forms and queries ("CubbetNo", "Mode", ...).
#include <string_view>

#include "platform/http/form_fields.h"

namespace cubbet {

// The whole text as a decimal integer; an empty text or any other (blanks, a sign "+", trailing
// characters, a value beyond the int range) counts as -1.
int NumberValue(std::string_view text);

// NumberValue of the field's text; a missing field counts as -1.
int NumberField(const FormFields& fields, std::string_view name);

}  // namespace cubbet
