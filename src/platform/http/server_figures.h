#pragma once
// What the web server counts for a monitor: its answers by status, the module requests turned away
// because no handler worker took them in time, and the module requests waiting for a worker and
// being handled now.
#include "platform/metric_counters.h"

namespace cubbet {

struct ServerFigures {
  LabelledCounter answers{{"status"}};  // every answer, the static pages and the server's own too
  Counter busyAnswers;                  // 503: the queue was full, the wait too long, or the server stopping
  Gauge waiting;                        // queued for a handler worker
  Gauge running;                        // on a handler worker
};

}  // namespace cubbet
