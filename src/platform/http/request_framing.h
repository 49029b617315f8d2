#pragma once
// Whether the head of a request says unambiguously where its body ends, and so where the next
// request on the connection begins (RFC 9112). A proxy in front of the server that read the head
// otherwise would pass on, inside a body, a request it never saw, so a head that two readers could
// take differently is refused and its connection closed.
//
// The web server's parser has already refused a field line without a colon and a Content-Length
// that is no number. It glues the continuation of an obsolete line fold onto the field's name, so a
// fold shows as a name that is no token unless the continuation holds only name characters.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cubbet {

enum class Framing {
  Sound,
  // 400: a field name that is no token (a blank before the colon, a fold), a control byte in a
  // value, more than one Content-Length, Content-Length with Transfer-Encoding, Transfer-Encoding
  // in HTTP/1.0 or without chunked once and last, more than one Host, or none past HTTP/1.0.
  Ambiguous,
  // 501: chunked last, after a transfer coding that the server does not know.
  UnknownCoding,
};

// httpVersion as in the request line ("HTTP/1.1"); headers every field line by itself, in order.
Framing JudgeFraming(std::string_view httpVersion, const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace cubbet
