#include "pages/readable_cubbet.h"

#include "front/cubbet_system.h"

namespace cubbet {

std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, SessionBinding binding, int cubbetNumber) {
  if (!IsCubbetNumber(cubbetNumber)) return nullptr;
  std::shared_ptr<CubbetSlot> slot = system.cubbets.Slot(cubbetNumber);
  if (!slot) return nullptr;
  if (binding.AccessKind != kAdministrator && binding.CurrentCubbet != cubbetNumber) return nullptr;
  return slot;
}

}  // namespace cubbet
