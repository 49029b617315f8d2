#pragma once
// The number fields of the forms and queries ("CubbetNo", "Mode", ...).
#include <cstddef>
#include <string_view>

#include "platform/http/form_fields.h"

namespace cubbet {

// The whole text as a decimal integer; an empty text or any other (blanks, a sign "+", trailing
// characters, a value beyond the int range) counts as -1.
int NumberValue(std::string_view text);

// NumberValue of the field's text; a missing field counts as -1.
int NumberField(const FormFields& fields, std::string_view name);

// The field's text as NumberValue reads it, when it is no longer than maxLength characters (the
// MAXLENGTH of its input, which a request made by hand need not respect); byDefault for a missing
// field, a longer text, or one that NumberValue refuses.
int NumberFieldOr(const FormFields& fields, std::string_view name, std::size_t maxLength, int byDefault);

}  // namespace cubbet
