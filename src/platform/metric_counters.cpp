/*
 * Keeps one atomic count for each combination of label values: a known series is counted under the
 * shared lock, a new one is inserted under the exclusive lock.
 */
#include "platform/metric_counters.h"

#include <mutex>
#include <stdexcept>

namespace cubbet {

void LabelledCounter::Add(const std::vector<std::string>& labelValues, std::uint64_t amount) {
  if (labelValues.size() != labelNames_.size()) {
    throw std::invalid_argument("a labelled count takes " + std::to_string(labelNames_.size()) + " label values");
  }
  {
    const std::shared_lock reading(mutex_);
    if (const auto found = series_.find(labelValues); found != series_.end()) {
      found->second.fetch_add(amount, std::memory_order_relaxed);
      return;
    }
  }
  const std::unique_lock writing(mutex_);
  // Another thread may have inserted the series between the two locks; try_emplace then keeps its
  // count, and this amount is added to it.
  series_.try_emplace(labelValues).first->second.fetch_add(amount, std::memory_order_relaxed);
}

std::vector<LabelledCounter::Series> LabelledCounter::AllSeries() const {
  const std::shared_lock reading(mutex_);
  std::vector<Series> all;
  all.reserve(series_.size());
  for (const auto& [values, count] : series_) all.emplace_back(values, count.load(std::memory_order_relaxed));
  return all;
}

}  // namespace cubbet
