#pragma once
// The names of the content files in a cubbet's folder.
#include <string>
#include <string_view>

#include "store/content_record.h"

namespace cubbet {

// The record's number in decimal, then ".txt" for a text or "_" and the stored file name for a file.
std::string ContentFileName(const ContentRecord& record);

// Whether ContentFileName gives name to some record numbered 1 or above, as FileNumber hands out
// numbers: a decimal number without sign or leading zero, then ".txt" or "_" and anything.
bool IsContentFileName(std::string_view name);

}  // namespace cubbet
