/*
 * Builds the registry of counters and gauges that describe the running service. Some entries are
 * tied to counters that the server and the system keep, and the others are callbacks that work out
 * their value when called. The callbacks refer to the live server and system objects, while the
 * worker limits and the start time are copied into them.
 */
#include "router/service_metrics.h"

#include <chrono>

#include "store/cubbet_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// Look-up time is kept in microseconds and shown in seconds; 2500000 becomes 2.5.
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr auto kGauge = MetricsRegistry::Type::Gauge;

// What the cubbets hold, from the CurrentSize that each cubbet's record keeps.
double StoredBytes(const StoreState& store) {
  // The records are read one after another, so a total taken while contents change may mix sizes
  // of different moments. A number without a slot adds nothing.
  double bytes = 0;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    if (const auto slot = store.cubbets.Slot(number)) bytes += slot->record.Get()->CurrentSize;
  }
  return bytes;
}

}  // namespace

MetricsRegistry ServiceMetrics(const CubbetSystem& system, const HttpServer& server,
                               const HandlerPool::Limits& handlers) {
  const ServerFigures& served = server.Figures();
  const RequestFigures& requests = system.figures;
  const StoreState& store = system.store;
  // Uptime counts from this call, and on the steady clock a change of the system time does not
  // disturb it.
  const auto started = std::chrono::steady_clock::now();
  MetricsRegistry registry;
  registry.AddCounter("cubbet_http_responses_total",
                      "Answers of the web server by status: pages, files, static pages and its own refusals.",
                      served.answers);
  registry.AddCounter("cubbet_requests_total",
                      "Requests of the module by action and the status that the page answered with.",
                      requests.requests);
  registry.AddCounter("cubbet_busy_responses_total",
                      "Requests answered 503 because no handler worker took them in time.", served.busyAnswers);
  // The capture refers to the server's own figures, not to a local copy, so it stays usable after
  // this function returns.
  registry.AddValue("cubbet_handler_queue_waiting", "Requests waiting for a handler worker.", kGauge,
                    [&served] { return static_cast<double>(served.waiting.Value()); });
  // Copied by value, since the caller's limits need not outlive this call; the same goes for the
  // worker count below.
  registry.AddValue("cubbet_handler_queue_capacity", "Requests that may wait for a handler worker at once.", kGauge,
                    [length = handlers.queueLength] { return static_cast<double>(length); });
  registry.AddValue("cubbet_handlers_running", "Requests being handled by a handler worker.", kGauge,
                    [&served] { return static_cast<double>(served.running.Value()); });
  registry.AddValue("cubbet_handler_workers", "Handler workers.", kGauge,
                    [workers = handlers.workers] { return static_cast<double>(workers); });
  registry.AddValue("cubbet_sessions_in_use", "Open sessions.", kGauge,
                    [&store] { return static_cast<double>(store.config.Get()->SessionCount); });
  registry.AddValue("cubbet_cubbets_in_use", "Cubbets in use.", kGauge,
                    [&store] { return static_cast<double>(store.config.Get()->NumOfCubbets); });
  registry.AddValue("cubbet_stored_bytes", "Bytes of the contents stored in the cubbets.", kGauge,
                    [&store] { return StoredBytes(store); });
  registry.AddCounter("cubbet_host_lookups_total", "Reverse look-ups of client hosts.", requests.hostLookups);
  // Added as a value because the figure must be converted first, but typed Counter as it is a
  // running total. Its growth divided by that of cubbet_host_lookups_total gives the mean time of
  // a look-up.
  registry.AddValue("cubbet_host_lookup_seconds_total", "Time taken by the reverse look-ups of client hosts.",
                    MetricsRegistry::Type::Counter, [&requests] {
                      return static_cast<double>(requests.hostLookupMicroseconds.Value()) / kMicrosecondsPerSecond;
                    });
  registry.AddValue("cubbet_uptime_seconds", "Seconds since the service started.", kGauge, [started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  });
  return registry;
}

}  // namespace cubbet
