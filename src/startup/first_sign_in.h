#pragma once
// Who may register the administrator password of a site that has none: whoever sends it first
// becomes the administrator, so only someone on the server's own machine, the operator. A request
// that a proxy forwarded is not the operator's, whatever address the proxy connects from.
#include "platform/http/request.h"

namespace cubbet {

bool MayRegisterFirstPassword(const Request& request);

}  // namespace cubbet
