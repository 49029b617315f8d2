#pragma once
// The Content-Disposition header that the download and /ObjectData send with a content's bytes.
#include <string_view>

#include "platform/http/response.h"

namespace cubbet {

// How the browser is to take the bytes: the download saves them; /ObjectData fills an OBJECT
// element of the display window, which a browser leaves empty, and saves the file instead, when its
// document comes as an attachment.
enum class Disposition { Attachment, Inline };

// Removes every custom header set so far and adds Content-Disposition: attachment (or inline) with
// the file name twice: as its CP932 bytes in filename="…" (a double quote or backslash byte preceded by a
// backslash), which older clients read, and as UTF-8 in filename*=UTF-8''…, which current browsers
// prefer, so that they save the file under its Japanese name. A character without a Unicode form
// (half a double-byte character, a byte or pair that code page 932 does not assign) and a control
// byte, which a stored name cannot hold, become "_" in both forms.
void SetAttachmentHeader(Response& response, std::string_view fileName,
                         Disposition disposition = Disposition::Attachment);

}  // namespace cubbet
