#pragma once
// The bytes of a content that a soak's client stores, told by the content's title alone, so that
// whichever client downloads or shows it can check every byte: a title beginning with "t" names a
// text message of letters and digits, any other title a file of all byte values.
#include <string>

namespace cubbet::testing {

std::string ContentPayload(const std::string& title);

}  // namespace cubbet::testing
