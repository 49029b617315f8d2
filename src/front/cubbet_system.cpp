/*
 * Builds the shared system object from its injected parts.
 */
#include "front/cubbet_system.h"

#include <utility>

namespace cubbet {

// lookupThrottle is declared before deployment_, so its limit is read before deployment is moved
// from.
CubbetSystem::CubbetSystem(Deployment deployment, Clock clock, ReverseResolver resolver,
                           ServerHostSource serverHost, SteadyClock steadyClock)
    : lookupThrottle(deployment.failedLookupsPerAddress, std::move(steadyClock)),
      deployment_(std::move(deployment)),
      clock_(std::move(clock)),
      resolver_(std::move(resolver)),
      serverHost_(std::move(serverHost)) {}

}  // namespace cubbet
