#pragma once
// The figures of the whole service as a monitor scrapes them: the web server's answers and handler
// workers, the module's requests and host look-ups, the sessions, the cubbets and the bytes they
// hold, and the time since the start.
#include "platform/http/handler_pool.h"
#include "platform/http/http_server.h"
#include "platform/metrics_registry.h"

namespace cubbet {

class CubbetSystem;

// Reads system and server at every scrape: both must outlive the registry's use.
MetricsRegistry ServiceMetrics(const CubbetSystem& system, const HttpServer& server,
                               const HandlerPool::Limits& handlers);

}  // namespace cubbet
