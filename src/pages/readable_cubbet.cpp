/*
 * Decides whether a session may read a cubbet, and hands out the slot that later steps work on.
 */
#include "pages/readable_cubbet.h"

#include "system/cubbet_system.h"

namespace cubbet {

std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, SessionBinding binding, int cubbetNumber) {
  // Comes before the administrator's exemption, so the table is asked for valid numbers only,
  // whoever asks.
  if (!IsCubbetNumber(cubbetNumber)) return nullptr;
  if (binding.AccessKind != kAdministrator && binding.CurrentCubbet != cubbetNumber) return nullptr;
  return system.store.cubbets.Slot(cubbetNumber);
}

std::shared_ptr<CubbetSlot> ReadableCubbet(const CubbetSystem& system, const SessionRef& session, int cubbetNumber) {
  return session ? ReadableCubbet(system, session.entry->Binding.load(), cubbetNumber) : nullptr;
}

}  // namespace cubbet
