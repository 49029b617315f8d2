#pragma once
// The figures that the service keeps for a monitor: counts that only grow, gauges raised while a
// piece of work lasts, and counts kept apart by the values of a few labels. Each is counted where
// the figure arises, from any thread, without a lock; MetricsRegistry reads them when scraped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace cubbet {

class Counter {
 public:
  void Add(std::uint64_t amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
  std::uint64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// The number of pieces of work in progress: each holds a Held for as long as it lasts.
class Gauge {
 public:
  class Held {
   public:
    explicit Held(Gauge& gauge) : gauge_(gauge) { gauge_.value_.fetch_add(1, std::memory_order_relaxed); }
    ~Held() { gauge_.value_.fetch_sub(1, std::memory_order_relaxed); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    Gauge& gauge_;
  };

  std::int64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Counts by the values of fixed labels (an action and a status, say). A series begins at its first
// count; the callers name values from small fixed sets, so the series stay few.
class LabelledCounter {
 public:
  using Series = std::pair<std::vector<std::string>, std::uint64_t>;  // label values, count

  explicit LabelledCounter(std::vector<std::string> labelNames) : labelNames_(std::move(labelNames)) {}
  LabelledCounter(const LabelledCounter&) = delete;
  LabelledCounter& operator=(const LabelledCounter&) = delete;

  // labelValues holds one value for each label name; std::invalid_argument otherwise.
  void Add(const std::vector<std::string>& labelValues, std::uint64_t amount = 1);
  const std::vector<std::string>& LabelNames() const { return labelNames_; }
  // Every series counted so far, ordered by its label values.
  std::vector<Series> AllSeries() const;

 private:
  const std::vector<std::string> labelNames_;
  // Guards the map's shape; the counts themselves are atomics, so that a count of a series that
  // exists takes the lock only to find it, shared.
  mutable std::shared_mutex mutex_;
  std::map<std::vector<std::string>, std::atomic<std::uint64_t>> series_;
};

}  // namespace cubbet
