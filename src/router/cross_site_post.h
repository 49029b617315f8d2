#pragma once
// A POST that changes the site is refused when a page of another origin than the site sent it: a
// form of another site, opened by the administrator or a visitor, would otherwise act with the
// session number of their page, its only guard. The page's origin is the one its Origin header
// names or, without one, its Referer; a request that sends neither (an old client) is served.
#include <optional>
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/web_origin.h"

namespace cubbet {

class CubbetSystem;
struct ActionItem;

// A header by which a request names where it comes from.
struct SourceHeader {
  std::string name;  // "Origin" or "Referer"
  std::string value;
};

// The header by which the request names another origin than the site's own: Origin when the
// request has one that is not empty, else Referer. The site's own origin is the host and port of the
// request's Host header, in the scheme of the page: the server itself speaks plain http, but behind a
// proxy that serves the site over https the site's own pages come from https at the same host, which
// the server cannot tell apart. A request from a trusted proxy is compared with the scheme of its
// X-Forwarded-Proto and the host of its X-Forwarded-Host instead, each where it is given and plain.
// Nothing when the header names the site's own origin or the request sends neither; "null", which a
// browser sends for a page that may not tell, names no origin, so another one, and so does any page
// while the request has no Host header that names one.
std::optional<SourceHeader> ForeignSource(const Request& request);

// True when the request is a POST of another origin to an action that refuses one: the response then
// holds the Cannot Access page, and the log names the header and the request's own host.
bool RefuseCrossSitePost(CubbetSystem& system, const ActionItem& action, const Request& request, Response& response);

}  // namespace cubbet
