#pragma once
// The figures a monitor scrapes, by name, and their text in the Prometheus text exposition format
// (version 0.0.4). Every figure is read when the text is made: a count from where it is counted, a
// gauge from what the service already keeps. The figures are all added before the first scrape;
// the registry is not changed after that, so scrapes on any thread need no lock of its own.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/metric_counters.h"

namespace cubbet {

// The Content-Type of the exposition text.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

struct MetricSample {
  std::vector<std::pair<std::string, std::string>> labels;  // name, value
  double value = 0;
};

class MetricsRegistry {
 public:
  enum class Type { Counter, Gauge };
  // Called at every scrape, on the scraping thread.
  using Reading = std::function<std::vector<MetricSample>()>;

  // The name is the figure's (letters, digits and underscores); help is one line of plain text.
  void Add(std::string name, std::string help, Type type, Reading reading);
  // A figure of one value, without labels.
  void AddValue(std::string name, std::string help, Type type, std::function<double()> read);
  // The counter must outlive the registry's scrapes.
  void AddCounter(std::string name, std::string help, const Counter& counter);
  void AddCounter(std::string name, std::string help, const LabelledCounter& counter);
  void AddCounter(std::string name, std::string help, const Counter&& counter) = delete;
  void AddCounter(std::string name, std::string help, const LabelledCounter&& counter) = delete;

  std::string Exposition() const;

 private:
  struct Metric {
    std::string name;
    std::string help;
    Type type;
    Reading reading;
  };

  std::vector<Metric> metrics_;
};

}  // namespace cubbet
