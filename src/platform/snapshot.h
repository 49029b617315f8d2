#pragma once
// A value that many threads read while a few change it: readers take the current version as an
// immutable snapshot, writers replace it as a whole. A reader therefore sees the old version or the
// new one, never a mix.
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/ranked_mutex.h"

namespace cubbet {

template <class T>
class Snapshot {
 public:
  // writerRank places the writer lock in the lock order when a writer's change takes other locks.
  explicit Snapshot(LockRank writerRank = LockRank::kUnranked)
      : writeLock_(writerRank), current_(std::make_shared<const T>()) {}

  std::shared_ptr<const T> Get() const {
    std::lock_guard guard(readLock_);
    return current_;
  }

  // Applies change to a copy of the current version and publishes the copy unless change throws.
  // Writers are serialised, so no change is lost. Returns what change returns.
  template <class Change>
  auto Update(Change&& change) {
    std::lock_guard writer(writeLock_);
    auto next = std::make_shared<T>(*Get());
    if constexpr (std::is_void_v<std::invoke_result_t<Change&, T&>>) {
      change(*next);
      Publish(std::move(next));
    } else {
      auto result = change(*next);
      Publish(std::move(next));
      return result;
    }
  }

  void Set(T value) {
    std::lock_guard writer(writeLock_);
    Publish(std::make_shared<T>(std::move(value)));
  }

 private:
  void Publish(std::shared_ptr<T> next) {
    std::lock_guard guard(readLock_);
    current_ = std::move(next);
  }

  mutable std::mutex readLock_;
  RankedMutex writeLock_;
  std::shared_ptr<const T> current_;
};

}  // namespace cubbet
