#pragma once
// What the module counts for a monitor: its requests by action and by the status the page answered
// with, and the look-ups of client hosts with the time they took.
#include "platform/metric_counters.h"

namespace cubbet {

struct RequestFigures {
  LabelledCounter requests{{"action", "status"}};
  Counter hostLookups;
  Counter hostLookupMicroseconds;
};

}  // namespace cubbet
