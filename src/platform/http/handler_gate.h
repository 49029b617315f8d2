#pragma once
// Lets at most a fixed number of module handlers run at once. A request that finds every slot taken
// is turned away at once instead of waiting, so a burst cannot pile up blocked threads.
#include <cstddef>
#include <optional>
#include <semaphore>
#include <utility>

namespace cubbet {

class HandlerGate {
 public:
  // Holds one slot while it lives.
  class Slot {
   public:
    explicit Slot(std::counting_semaphore<>& freeSlots) : freeSlots_(&freeSlots) {}
    Slot(Slot&& other) noexcept : freeSlots_(std::exchange(other.freeSlots_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (freeSlots_ != nullptr) freeSlots_->release();
    }

   private:
    std::counting_semaphore<>* freeSlots_;
  };

  explicit HandlerGate(unsigned slots) : freeSlots_(static_cast<std::ptrdiff_t>(slots)) {}

  std::optional<Slot> TryEnter() {
    if (!freeSlots_.try_acquire()) return std::nullopt;
    return std::optional<Slot>(std::in_place, freeSlots_);
  }

 private:
  std::counting_semaphore<> freeSlots_;
};

}  // namespace cubbet
