/*
 * Work goes from Submit through one queue to sleeping workers, oldest first. It is called with the
 * mutex released, so it may submit more itself. Stopping empties the queue, which is what lets the
 * workers leave.
 */
#include "platform/http/handler_pool.h"

#include <utility>

namespace cubbet {

HandlerPool::HandlerPool(Limits limits, std::shared_ptr<WaitClock> clock) : limits_(limits), clock_(std::move(clock)) {
  workers_.reserve(limits_.workers);
  for (unsigned i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { Serve(); });
}

HandlerPool::~HandlerPool() { Stop(); }

bool HandlerPool::Submit(Work work) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || waiting_.size() >= limits_.queueLength) return false;
    waiting_.push_back({std::move(work), clock_->Now()});
  }
  workArrived_.notify_one();
  return true;
}

void HandlerPool::StopTaking() {
  std::deque<Waiting> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taken out under the lock that sets the flag, so no worker can also call a dropped item.
    dropped.swap(waiting_);
  }
  workArrived_.notify_all();
  for (Waiting& waiting : dropped) waiting.work(false);
}

void HandlerPool::Stop() {
  StopTaking();
  workers_.clear();  // joins: the running work ends first
}

void HandlerPool::Serve() {
  for (;;) {
    Waiting next;
    {
      std::unique_lock lock(mutex_);
      workArrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // At the default limit of 5000 ms, work that waited 5000 still runs and 5001 does not.
    next.work(clock_->Now() - next.since <= limits_.longestWait);
  }
}

}  // namespace cubbet
