#pragma once
// The block of one content in the display window: rows of its number, title, sender and date, then
// the message, or the link to the file and perhaps the file itself.
#include <string>
#include <string_view>

#include "store/content_record.h"

namespace cubbet {

class CubbetSystem;

// The page that shows the block. On the page of one content a file may be embedded below its
// rows; the page of a run closes the rows differently and never embeds.
enum class DisplayPage { OneContent, RunOfContents };

// The block of record, a content of cubbet n, for the page of sessionText (digits only, as the
// session check accepted it). The block begins inside the full-width table that the caller opened
// and closes it. objectTag is the cubbet's ObjectTag, which lets the page of one content embed a
// file of a known media type. A text content's file is read here; a missing one throws
// std::system_error.
std::string ContentBlock(CubbetSystem& system, int cubbetNumber, std::string_view sessionText,
                         const ContentRecord& record, DisplayPage page, bool objectTag);

}  // namespace cubbet
