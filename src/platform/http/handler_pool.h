#pragma once
// The module handlers run on a fixed pool of workers, fed through a bounded queue, so that the
// connection threads never wait for a handler: a request waits its turn in the queue, and is turned
// away only when the queue is full or the request waited too long to be worth answering.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wait_clock.h"

namespace cubbet {

class HandlerPool {
 public:
  // Called once for every piece of work that was taken: on a worker with true, or with false when
  // the work waited longer than the limit (on a worker) or the pool stopped before it began (on the
  // thread that stops the pool), so that its request can be answered at once without being run.
  using Work = std::function<void(bool run)>;

  struct Limits {
    unsigned workers = 32;
    std::size_t queueLength = 1024;               // work waiting for a worker
    std::chrono::milliseconds longestWait{5000};  // in the queue; a client has given up by then
  };

  HandlerPool(Limits limits, std::shared_ptr<WaitClock> clock);
  ~HandlerPool();  // stops the pool
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // False, without taking the work, when the queue is full or the pool has stopped.
  bool Submit(Work work);
  // Takes no more work and calls the waiting work with false; the running work goes on.
  void StopTaking();
  // Stops taking and waits for the running work to end. Idempotent.
  void Stop();

 private:
  struct Waiting {
    Work work;
    std::chrono::milliseconds since;
  };

  void Serve();

  const Limits limits_;
  const std::shared_ptr<WaitClock> clock_;
  std::mutex mutex_;  // guards waiting_ and stopping_
  std::condition_variable workArrived_;
  std::deque<Waiting> waiting_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace cubbet
