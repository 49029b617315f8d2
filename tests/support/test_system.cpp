/*
 * Wires a system to clocks, a resolver and a host entry that the test controls, over a temporary
 * directory. The clocks are shared pointers, so moving one takes effect at the system's next
 * reading. The log helpers build the expected text and read the real file for comparison.
 */
#include "support/test_system.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace cubbet::testing {

TestSystem::TestSystem(Deployment deployment) {
  // Roots given by the caller stand; only a deployment that names the directory but brings none
  // gets the site as its root.
  if (deployment.namesDirectory && deployment.virtualRoots.empty())
    deployment.virtualRoots.push_back({"cubbet", site.str()});
  // The lambdas capture copies of the pointers rather than this, so they stay valid however long
  // the system keeps them.
  auto clock = now;
  auto steady = steadyNow;
  system = std::make_unique<CubbetSystem>(
      std::move(deployment), [clock] { return clock->load(); }, FakeResolver(reverseLookups), FakeServerHost(),
      [steady] { return steady->load(); }, timerClock);
}

std::string LogAfter(std::initializer_list<std::string> texts) {
  std::string log = "CGI_Cubbet System Log <<2003/11>>\r\n\r\n";
  // The stamp is fixed at the clock's starting moment, so entries written after a test moves the
  // clock do not match.
  for (const std::string& text : texts) log += "11/20 09:05:33 : " + text + "\r\n";
  return log;
}

ReverseResolver FakeResolver(std::shared_ptr<std::atomic<int>> lookups) {
  // The lookup runs the resolver on a worker that may outlive the test: it shares the counter.
  return [lookups = std::move(lookups)](const std::string&) {
    if (lookups) ++*lookups;
    return std::optional<std::string>(kTestHostName);
  };
}

ServerHostSource FakeServerHost() {
  return [] { return ServerHostEntry{"cubbethost", "cubbethost.example.test", "192.0.2.10"}; };
}

// Both systems share the earlier one's clocks and its directory, so the earlier one must outlive
// the new one. Lookups of the new system are not counted.
std::unique_ptr<CubbetSystem> RestartedSystem(const TestSystem& earlier, Deployment deployment) {
  auto clock = earlier.now;
  auto steady = earlier.steadyNow;
  auto system = std::make_unique<CubbetSystem>(
      std::move(deployment), [clock] { return clock->load(); }, FakeResolver(), FakeServerHost(),
      [steady] { return steady->load(); }, earlier.timerClock);
  system->store.config.Update([&](TConfig& config) { config.CgiDirectory = earlier.site.str(); });
  return system;
}

void TestSystem::SetCgiDirectory() {
  system->store.config.Update([&](TConfig& config) { config.CgiDirectory = site.str(); });
}

std::string TestSystem::Log(const std::string& yymm) const {
  const auto path = site.path() / ("Cubb_" + yymm + ".log");
  return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

}  // namespace cubbet::testing
