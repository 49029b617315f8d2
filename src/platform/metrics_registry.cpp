/*
 * Holds a list of named figures, each with a function that reads it, and turns the list into
 * exposition text. The Add functions wrap a plain value or a counter into such a reading;
 * Exposition calls the readings in the order they were added and formats the samples they return.
 */
#include "platform/metrics_registry.h"

#include <array>
#include <charconv>
#include <string_view>

namespace cubbet {
namespace {

// A label value escapes the backslash, the double quote and the line feed; a help text the backslash
// and the line feed.
void AppendEscaped(std::string& text, std::string_view value, bool escapeQuote) {
  for (const char c : value) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '"' && escapeQuote) {
      text += "\\\"";
    } else {
      text += c;
    }
  }
}

// The shortest text that reads back as the value: a count is written as an integer.
void AppendValue(std::string& text, double value) {
  // The longest shortest-form double takes 24 characters, so 32 are enough. The shorter of the
  // plain and the exponent form is written, the plain one on a tie: 1500 gives 1500, 100000 gives
  // 1e+05.
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  text.append(digits.data(), error == std::errc() ? end : digits.data());
}

// Writes one line, such as name{a="x",b="y"} 3, or name 3 without labels.
void AppendSample(std::string& text, const std::string& name, const MetricSample& sample) {
  text += name;
  if (!sample.labels.empty()) {
    text += '{';
    for (std::size_t i = 0; i < sample.labels.size(); ++i) {
      if (i > 0) text += ',';
      text += sample.labels[i].first;
      text += "=\"";
      AppendEscaped(text, sample.labels[i].second, true);
      text += '"';
    }
    text += '}';
  }
  text += ' ';
  AppendValue(text, sample.value);
  text += '\n';
}

}  // namespace

void MetricsRegistry::Add(std::string name, std::string help, Type type, Reading reading) {
  metrics_.push_back({std::move(name), std::move(help), type, std::move(reading)});
}

void MetricsRegistry::AddValue(std::string name, std::string help, Type type, std::function<double()> read) {
  Add(std::move(name), std::move(help), type, [read = std::move(read)] {
    return std::vector<MetricSample>{{{}, read()}};
  });
}

void MetricsRegistry::AddCounter(std::string name, std::string help, const Counter& counter) {
  // Only a reference is captured, so each scrape sees the current count. The double is exact up to
  // 2^53.
  AddValue(std::move(name), std::move(help), Type::Counter,
           [&counter] { return static_cast<double>(counter.Value()); });
}

void MetricsRegistry::AddCounter(std::string name, std::string help, const LabelledCounter& counter) {
  // A counter without any series yet gives no samples, so its HELP and TYPE lines stand alone.
  Add(std::move(name), std::move(help), Type::Counter, [&counter] {
    std::vector<MetricSample> samples;
    const std::vector<std::string>& names = counter.LabelNames();
    for (const auto& [values, count] : counter.AllSeries()) {
      MetricSample& sample = samples.emplace_back();
      // values[i] exists for each name because LabelledCounter::Add refuses any other number of
      // values.
      for (std::size_t i = 0; i < names.size(); ++i) sample.labels.emplace_back(names[i], values[i]);
      sample.value = static_cast<double>(count);
    }
    return samples;
  });
}

std::string MetricsRegistry::Exposition() const {
  std::string text;
  for (const Metric& metric : metrics_) {
    text += "# HELP " + metric.name + " ";
    AppendEscaped(text, metric.help, false);
    text += "\n# TYPE " + metric.name + (metric.type == Type::Counter ? " counter\n" : " gauge\n");
    for (const MetricSample& sample : metric.reading()) AppendSample(text, metric.name, sample);
  }
  return text;
}

}  // namespace cubbet
