#pragma once
// The listener a monitor scrapes: GET (or HEAD) /metrics answers the exposition text; any other path
// is 404 and any other method 405. It is a daemon of its own, with its own thread and a small
// connection limit, so that scrapes never take the visitors' connections or handler workers, nor
// they a scrape's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cubbet {

struct MetricsListenerOptions {
  std::string listenAddress = "127.0.0.1";  // IPv4 or IPv6 literal
  std::uint16_t port = 0;                   // 0 picks a free port (see MetricsListener::Port)
};

class MetricsListener {
 public:
  // Called on the listener's thread for every scrape.
  using Exposition = std::function<std::string()>;

  MetricsListener(MetricsListenerOptions options, Exposition exposition);
  ~MetricsListener();  // stops listening
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

  // Throws std::runtime_error when the address cannot be bound.
  void Start();
  // Closes the listener and its connections. Idempotent.
  void Stop();
  std::uint16_t Port() const;  // the bound port, valid after Start

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cubbet
