#pragma once
// The requests that the server has begun and not yet finished (their answer sent or given up),
// counted so that a stop can give them time to end. An idle kept-alive connection holds none.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stop_token>

#include "platform/wait_clock.h"

namespace cubbet {

class RequestsInProgress {
 public:
  // Counts one request while it lives.
  class Entry {
   public:
    explicit Entry(RequestsInProgress& requests);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    RequestsInProgress& requests_;
  };

  RequestsInProgress() = default;
  RequestsInProgress(const RequestsInProgress&) = delete;
  RequestsInProgress& operator=(const RequestsInProgress&) = delete;

  // Blocks until no request is in progress or the clock reaches deadline; true when none is. One
  // caller at a time.
  bool AwaitNone(WaitClock& clock, std::chrono::milliseconds deadline);

 private:
  void Leave();

  std::mutex mutex_;  // guards count_ and awaiting_
  std::size_t count_ = 0;
  std::stop_source* awaiting_ = nullptr;  // ends the wait of AwaitNone while it waits
};

}  // namespace cubbet
