#pragma once
// The headers of every answer of the server, the module's pages and files, the static pages and the
// server's own answers alike:
// - X-Content-Type-Options: nosniff, so that no browser takes a body for another type than it is
//   sent as;
// - the frame policy, Content-Security-Policy: frame-ancestors and X-Frame-Options: SAMEORIGIN, so
//   that no page of another site shows a page of this one in a frame, where a hidden frame could
//   take the clicks meant for its own buttons;
// - Referrer-Policy: same-origin, since session numbers travel in URLs: a link in a stored text
//   must not carry them to another site in its Referer.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cubbet {

inline constexpr std::string_view kContentSecurityPolicy = "Content-Security-Policy";

// Who may frame the pages when the operator names no one: the site itself.
inline constexpr const char* kOwnFrameAncestors = "'self'";

// frameAncestors is the source list of the frame-ancestors directive, for browsers that read it;
// older ones know only X-Frame-Options and keep to the site itself. pagePolicy is the answer's own
// Content-Security-Policy, empty when it has none: the directive joins it, so that the answer has
// one policy.
std::vector<std::pair<std::string, std::string>> AnswerHeaders(std::string_view frameAncestors,
                                                               std::string_view pagePolicy);

}  // namespace cubbet
