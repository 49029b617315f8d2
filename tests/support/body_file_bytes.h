#pragma once
// What a response's file body sends.
#include <string>

#include "platform/http/body_file.h"

namespace cubbet::testing {

// Every byte of the open file, read from its descriptor.
std::string BytesOf(const BodyFile& file);

}  // namespace cubbet::testing
