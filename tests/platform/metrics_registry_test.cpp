/*
 * Registers counters, gauges and computed values, changes them, and compares the text of
 * Exposition() with what is expected. The registry reads a figure when it is scraped, not when it
 * is added, so the figures have to be alive at each scrape. LabelledCounter is also tested alone:
 * counts from many threads add up, and a count with the wrong number of label values throws.
 */
#include "platform/metrics_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cubbet {
namespace {

// Figures come out in the order they were added, but the series of one counter come out sorted by
// their label values: Logon before Plaza, though counted after it, and the small a after both
// capitals.
TEST(MetricsRegistry, TheTextNamesTypesAndLabelsEveryFigureInTheOrderAdded) {
  Counter requests;
  requests.Add();
  requests.Add(41);
  LabelledCounter answers({"action", "status"});
  answers.Add({"Plaza", "200"});
  answers.Add({"Plaza", "200"});
  answers.Add({"Logon", "503"});
  // A label value escapes the backslash, the double quote and the line feed.
  answers.Add({"a\\b\"c\nd", "200"}, 3);
  Gauge running;
  // A Held counts in the gauge for its own life: first is still there at the scrape and second is
  // gone, so the gauge reads 1.
  const Gauge::Held first(running);
  { const Gauge::Held second(running); }
  MetricsRegistry registry;
  registry.AddCounter("x_requests_total", "Requests.", requests);
  registry.AddCounter("x_answers_total", "Answers by \\ and\nby status.", answers);
  registry.AddValue("x_running", "Running now.", MetricsRegistry::Type::Gauge,
                    [&running] { return static_cast<double>(running.Value()); });
  registry.AddValue("x_seconds_total", "Seconds.", MetricsRegistry::Type::Counter, [] { return 0.25; });
  // A labelled counter without a series still writes its HELP and TYPE lines, with no sample under
  // them.
  const LabelledCounter none({"status"});
  registry.AddCounter("x_none_total", "Nothing counted yet.", none);

  EXPECT_EQ(registry.Exposition(),
            "# HELP x_requests_total Requests.\n"
            "# TYPE x_requests_total counter\n"
            "x_requests_total 42\n"
            "# HELP x_answers_total Answers by \\\\ and\\nby status.\n"
            "# TYPE x_answers_total counter\n"
            "x_answers_total{action=\"Logon\",status=\"503\"} 1\n"
            "x_answers_total{action=\"Plaza\",status=\"200\"} 2\n"
            "x_answers_total{action=\"a\\\\b\\\"c\\nd\",status=\"200\"} 3\n"
            "# HELP x_running Running now.\n"
            "# TYPE x_running gauge\n"
            "x_running 1\n"
            "# HELP x_seconds_total Seconds.\n"
            "# TYPE x_seconds_total counter\n"
            "x_seconds_total 0.25\n"
            "# HELP x_none_total Nothing counted yet.\n"
            "# TYPE x_none_total counter\n");
}

TEST(MetricsRegistry, AFigureIsReadAtEveryScrape) {
  Counter counter;
  MetricsRegistry registry;
  registry.AddCounter("x_total", "X.", counter);
  // The line feeds at both ends make this match a whole sample line, so a longer number cannot
  // pass for 0.
  EXPECT_NE(registry.Exposition().find("\nx_total 0\n"), std::string::npos);
  counter.Add(7);
  EXPECT_NE(registry.Exposition().find("\nx_total 7\n"), std::string::npos);
  // A large count stays exact up to 2^53, in the shortest form that reads back.
  counter.Add((std::uint64_t{1} << 53) - 7);
  EXPECT_NE(registry.Exposition().find("\nx_total 9007199254740992\n"), std::string::npos);
}

TEST(LabelledCounter, CountsFromManyThreadsAtOnceAreAllKept) {
  LabelledCounter counter({"status"});
  constexpr int kThreads = 8;
  constexpr int kCounts = 2000;
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all the counting
    // before the totals are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The number t is captured by value, since the loop changes it while the threads run.
      threads.emplace_back([&counter, t] {
        // Each thread makes a series of its own as it goes, while the others count in theirs.
        for (int i = 0; i < kCounts; ++i) counter.Add({i % 2 == 0 ? "200" : std::to_string(500 + t)});
      });
    }
  }
  std::uint64_t total = 0;
  for (const auto& [values, count] : counter.AllSeries()) {
    total += count;
    if (values[0] == "200") {
      // Half the counts of every thread go to the shared "200": 8 * 2000 / 2 = 8000. The other
      // 1000 of each go to its own status, 500 to 507, which makes 9 series and 16000 counts.
      EXPECT_EQ(count, std::uint64_t{kThreads} * kCounts / 2);
    }
  }
  EXPECT_EQ(counter.AllSeries().size(), std::size_t{kThreads} + 1);
  EXPECT_EQ(total, std::uint64_t{kThreads} * kCounts);
}

TEST(LabelledCounter, ACountWithoutAValueForEachLabelIsRefused) {
  LabelledCounter counter({"action", "status"});
  EXPECT_THROW(counter.Add({"Plaza"}), std::invalid_argument);
  EXPECT_THROW(counter.Add({"Plaza", "200", "x"}), std::invalid_argument);
  // A refused count leaves no series behind.
  EXPECT_TRUE(counter.AllSeries().empty());
}

}  // namespace
}  // namespace cubbet
