#pragma once
// A site whose store is open, as after the first entry request of a new installation, with the
// service open: the fixture of the page tests.
#include <cstdint>
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"
#include "router/action_table.h"
#include "support/test_system.h"

namespace cubbet::testing {

inline constexpr const char* kClientAddress = "192.0.2.5";

struct OpenSite : TestSystem {
  explicit OpenSite(Deployment deployment = {});

  // A POST from kClientAddress with the given urlencoded form body.
  Request Post(const std::string& pathInfo, const std::string& form) const;
  // A POST from kClientAddress of a multipart body, which the server leaves unparsed.
  Request Upload(const std::string& pathInfo, const std::string& contentType, const std::string& body) const;
  // A GET from kClientAddress with the given query.
  Request Get(const std::string& pathInfo, const std::string& query) const;
  // Runs a page function the way its action does (without the request line).
  Response Run(PageFunction page, const Request& request, const std::string& host = kTestHostName);

  // Opens a session from kClientAddress bound to cubbet n with the given kind; returns its SessionId.
  std::string SessionFor(std::uint8_t accessKind, int cubbetNumber);

  // The Cannot Access page, written out from its literals, as it reads with the current page
  // parameters.
  std::string CannotAccess() const;
};

}  // namespace cubbet::testing
