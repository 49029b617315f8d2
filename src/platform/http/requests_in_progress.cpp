/*
 * Counts live Entry objects under one mutex and lets a stopping thread wait for zero: the Leave
 * that empties the count requests stop on the token that the clock waits with.
 */
#include "platform/http/requests_in_progress.h"

namespace cubbet {

RequestsInProgress::Entry::Entry(RequestsInProgress& requests) : requests_(requests) {
  std::lock_guard guard(requests_.mutex_);
  ++requests_.count_;
}

RequestsInProgress::Entry::~Entry() { requests_.Leave(); }

void RequestsInProgress::Leave() {
  std::lock_guard guard(mutex_);
  if (--count_ == 0 && awaiting_ != nullptr) awaiting_->request_stop();
}

bool RequestsInProgress::AwaitNone(WaitClock& clock, std::chrono::milliseconds deadline) {
  std::stop_source none;
  {
    std::lock_guard guard(mutex_);
    if (count_ == 0) return true;
    awaiting_ = &none;
  }
  clock.WaitUntil(deadline, none.get_token());
  // Clearing the pointer under the mutex keeps a later Leave from reaching none after it is
  // destroyed.
  std::lock_guard guard(mutex_);
  awaiting_ = nullptr;
  return count_ == 0;
}

}  // namespace cubbet
