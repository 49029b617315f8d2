#pragma once
// A few threads that run the blocking reverse lookups of client addresses for the requests, fed
// through a bounded queue: a lookup starts no thread of its own, and a resolver that hangs holds at
// most these threads, however many clients come.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/host_lookup.h"

namespace cubbet {

// How a lookup given to the workers ended.
enum class LookupOutcome {
  kAnswered,   // the resolver returned in time; the name is its answer, nullopt when it found none
  kTimedOut,   // the deadline came first; the resolver's answer, when it comes, is dropped
  kQueueFull,  // every worker was busy and the queue full: the resolver was not asked
  kNoWorker,   // no worker could be started
};
struct LookupResult {
  LookupOutcome outcome;
  std::optional<std::string> name;
};

class HostLookupWorkers {
 public:
  // Lookups are waits on the network, not work: a few workers serve thousands of answers a second,
  // and a resolver that hangs takes no more than these threads.
  static constexpr std::size_t kWorkers = 8;
  // More than the request handlers that can wait at once, so that a full queue means a resolver
  // that has stopped answering.
  static constexpr std::size_t kQueueLength = 64;

  // The workers run their own copy of the resolver, which may outlive this object (below): a resolver
  // must not refer to anything that can be freed before it returns.
  explicit HostLookupWorkers(ReverseResolver resolver, std::size_t workers = kWorkers,
                             std::size_t queueLength = kQueueLength);
  HostLookupWorkers(const HostLookupWorkers&) = delete;
  HostLookupWorkers& operator=(const HostLookupWorkers&) = delete;
  // Stops the workers and joins those that wait for work. One inside the resolver cannot be
  // interrupted and may never return: it is let go, ends when the resolver returns, and touches
  // only what it shares with the others, which it keeps alive; so it never holds up the process's
  // exit.
  ~HostLookupWorkers();

  // Asks a worker for the host of the address and waits for its answer until the bound. A lookup
  // that no worker took by then leaves the queue.
  LookupResult Resolve(const std::string& address, std::chrono::milliseconds bound);
  // How many lookups wait in the queue for a worker.
  std::size_t Waiting() const;

 private:
  struct Shared;
  static void Work(const std::shared_ptr<Shared>& shared, std::size_t index);

  const std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace cubbet
