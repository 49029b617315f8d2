#pragma once
// A text field of a settings form as it will be kept.
#include <cstddef>
#include <string>
#include <string_view>

namespace cubbet {

// The posted text cut to the field's MAXLENGTH in characters, as a browser counts them (never half
// a double-byte character), and in the form in which it reads back from an INI file, so that a
// required-field test sees what a restart will see: a text that is blank once trimmed is empty.
std::string StoredText(std::string_view posted, std::size_t maxCharacters);

}  // namespace cubbet
