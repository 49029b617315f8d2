#include "session/host_lookup_workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/ranked_mutex.h"

namespace cubbet {
namespace {

// A lookup in the queue or in a worker's hands; its caller and its worker share it.
struct PendingLookup {
  explicit PendingLookup(std::string target) : address(std::move(target)) {}
  const std::string address;
  std::optional<std::string> name;
  bool done = false;
  std::condition_variable_any answered;
};

std::optional<std::string> AskResolver(const ReverseResolver& resolver, const std::string& address) {
  try {
    return resolver(address);
  } catch (...) {
    return std::nullopt;  // a resolver that fails has found no name
  }
}

}  // namespace

// What the workers share with the pool, kept alive by each of them: a worker let go inside the
// resolver outlives the pool.
struct HostLookupWorkers::Shared {
  Shared(ReverseResolver reverseResolver, std::size_t workers, std::size_t queueLength)
      : resolver(std::move(reverseResolver)), mostWaiting(queueLength), resolving(workers, false) {}

  const ReverseResolver resolver;
  const std::size_t mostWaiting;
  // Guards the rest, and the lookups' answers.
  RankedMutex lock{LockRank::kHostLookupQueueLock};
  std::condition_variable_any work;
  std::deque<std::shared_ptr<PendingLookup>> queue;
  std::vector<bool> resolving;  // by worker: inside the resolver
  bool stopping = false;
};

HostLookupWorkers::HostLookupWorkers(ReverseResolver resolver, std::size_t workers, std::size_t queueLength)
    : shared_(std::make_shared<Shared>(std::move(resolver), workers, queueLength)) {
  for (std::size_t index = 0; index < shared_->resolving.size(); ++index) {
    try {
      threads_.emplace_back(Work, shared_, index);
    } catch (const std::system_error&) {
      break;  // the workers started serve alone; with none, every lookup answers that it cannot start
    }
  }
}

HostLookupWorkers::~HostLookupWorkers() {
  std::vector<bool> resolving;
  {
    std::lock_guard guard(shared_->lock);
    shared_->stopping = true;
    resolving = shared_->resolving;
  }
  shared_->work.notify_all();
  for (std::size_t index = 0; index < threads_.size(); ++index) {
    if (resolving[index]) {
      threads_[index].detach();
    } else {
      threads_[index].join();
    }
  }
}

LookupResult HostLookupWorkers::Resolve(const std::string& address, std::chrono::milliseconds bound) {
  if (threads_.empty()) return {LookupOutcome::kNoWorker, std::nullopt};
  auto pending = std::make_shared<PendingLookup>(address);
  std::unique_lock guard(shared_->lock);
  if (shared_->queue.size() >= shared_->mostWaiting) return {LookupOutcome::kQueueFull, std::nullopt};
  shared_->queue.push_back(pending);
  shared_->work.notify_one();
  if (!pending->answered.wait_for(guard, bound, [&] { return pending->done; })) {
    std::erase(shared_->queue, pending);
    return {LookupOutcome::kTimedOut, std::nullopt};
  }
  return {LookupOutcome::kAnswered, std::move(pending->name)};
}

std::size_t HostLookupWorkers::Waiting() const {
  std::lock_guard guard(shared_->lock);
  return shared_->queue.size();
}

void HostLookupWorkers::Work(const std::shared_ptr<Shared>& shared, std::size_t index) {
  std::unique_lock guard(shared->lock);
  for (;;) {
    shared->work.wait(guard, [&] { return shared->stopping || !shared->queue.empty(); });
    if (shared->stopping) return;
    const std::shared_ptr<PendingLookup> pending = std::move(shared->queue.front());
    shared->queue.pop_front();
    shared->resolving[index] = true;
    guard.unlock();
    std::optional<std::string> name = AskResolver(shared->resolver, pending->address);
    guard.lock();
    shared->resolving[index] = false;
    pending->name = std::move(name);
    pending->done = true;
    pending->answered.notify_one();
  }
}

}  // namespace cubbet
