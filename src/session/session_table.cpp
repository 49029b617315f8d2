#include "session/session_table.h"

#include <mutex>
#include <utility>

#include "front/cubbet_system.h"
#include "platform/http/request.h"
#include "platform/tick_count.h"
#include "platform/whole_number.h"
#include "session/access_check.h"

namespace cubbet {
namespace {

constexpr bool IsSlot(int slot) { return slot >= 0 && slot <= kSessionSlots; }
constexpr bool IsVisitorSlot(int slot) { return slot >= 1 && slot <= kSessionSlots; }

// MaxSession lowers the bound of the visitor slots: the administrator sets and reads it as the
// session limit. A value outside 1 to 50 leaves the bound at 50.
int SessionLimit(const TConfig& config) {
  return config.MaxSession >= 1 && config.MaxSession <= kSessionSlots ? config.MaxSession
                                                                      : kSessionSlots;
}

void AddToSessionCount(CubbetSystem& system, std::int32_t change) {
  system.config.Update([change](TConfig& config) { config.SessionCount += change; });
}

// Called under SessionLock.
void EndSessionInSlot(CubbetSystem& system, int slot, std::shared_ptr<SessionEntry> zeroed) {
  if (slot == 0) {
    system.sessions.Put(0, std::move(zeroed));
  } else if (system.sessions.At(slot) != nullptr) {
    system.sessions.Release(slot);
    AddToSessionCount(system, -1);
  }
}

}  // namespace

SessionTable::SessionTable(RandomBelow randomBelow) : randomBelow_(std::move(randomBelow)) {
  slots_[0] = std::make_shared<SessionEntry>();
}

std::shared_ptr<SessionEntry> SessionTable::At(int slot) const {
  return IsSlot(slot) ? slots_[slot] : nullptr;
}

void SessionTable::Put(int slot, std::shared_ptr<SessionEntry> entry) {
  if (IsSlot(slot)) slots_[slot] = std::move(entry);
}

void SessionTable::Release(int slot) {
  if (IsVisitorSlot(slot)) slots_[slot].reset();
}

int SessionTable::LowestEmptySlot() const {
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    if (slots_[slot] == nullptr) return slot;
  }
  return -1;
}

int SessionTable::OccupiedVisitorSlots() const {
  int occupied = 0;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    if (slots_[slot] != nullptr) ++occupied;
  }
  return occupied;
}

std::int32_t SessionTable::NewSessionId() const {
  const auto isLive = [this](std::int32_t id) {
    for (const auto& entry : slots_) {
      if (entry != nullptr && entry->SessionId == id) return true;
    }
    return false;
  };
  std::int32_t id = 0;
  do {
    id = static_cast<std::int32_t>(randomBelow_(kHighestSessionId)) + 1;
  } while (isLive(id));
  return id;
}

int OpenSession(CubbetSystem& system, const Request& request, const std::string& host) {
  const int limit = SessionLimit(*system.config.Get());
  std::lock_guard guard(system.sessionLock);
  SessionTable& table = system.sessions;
  const int slot = table.OccupiedVisitorSlots() < limit ? table.LowestEmptySlot() : -1;
  if (slot == -1) return -1;
  auto entry = std::make_shared<SessionEntry>(table.NewSessionId(), request.RemoteAddr, host,
                                              kNotYetBound);
  AddToSessionCount(system, 1);
  table.Put(slot, std::move(entry));
  return slot;
}

void CloseSession(CubbetSystem& system, int slot) {
  auto zeroed = std::make_shared<SessionEntry>();
  std::lock_guard guard(system.sessionLock);
  EndSessionInSlot(system, slot, std::move(zeroed));
}

bool CloseSession(CubbetSystem& system, const SessionRef& ref) {
  if (!ref) return false;
  auto zeroed = std::make_shared<SessionEntry>();
  std::lock_guard guard(system.sessionLock);
  if (system.sessions.At(ref.slot) != ref.entry) return false;
  EndSessionInSlot(system, ref.slot, std::move(zeroed));
  return true;
}

SessionRef FindSession(CubbetSystem& system, std::string_view text) {
  const std::int32_t id = ParseWholeNumber<std::int32_t>(text).value_or(0);
  if (id < 1) return {};

  std::lock_guard guard(system.sessionLock);
  for (int slot = 0; slot <= kSessionSlots; ++slot) {
    auto entry = system.sessions.At(slot);
    if (entry != nullptr && entry->SessionId == id) return {slot, std::move(entry)};
  }
  return {};
}

SessionRef CheckSession(CubbetSystem& system, std::string_view text, const Request& request) {
  SessionRef ref = FindSession(system, text);
  if (!ref) return {};
  if (!CheckAccess(system, ref, request.RemoteAddr)) {
    CloseSession(system, ref);
    return {};
  }
  return ref;
}

SessionRef SessionAt(CubbetSystem& system, int slot) {
  std::lock_guard guard(system.sessionLock);
  auto entry = system.sessions.At(slot);
  if (entry == nullptr) return {};
  return {slot, std::move(entry)};
}

std::int32_t SignInAdministrator(CubbetSystem& system, const Request& request,
                                 const std::string& host) {
  std::lock_guard guard(system.sessionLock);
  auto entry = std::make_shared<SessionEntry>(system.sessions.NewSessionId(), request.RemoteAddr,
                                              host, kAdministrator);
  entry->LastTick = GetTickCount();
  const std::int32_t id = entry->SessionId;
  system.sessions.Put(0, std::move(entry));
  return id;
}

void CloseAllVisitorSessions(CubbetSystem& system) {
  std::lock_guard guard(system.sessionLock);
  for (int slot = kSessionSlots; slot >= 1; --slot) system.sessions.Release(slot);
  system.config.Update([](TConfig& config) { config.SessionCount = 0; });
}

void UnbindSessions(CubbetSystem& system, int cubbetNumber) {
  std::lock_guard guard(system.sessionLock);
  for (int slot = 0; slot <= kSessionSlots; ++slot) {
    const auto entry = system.sessions.At(slot);
    if (entry && entry->CurrentCubbet == cubbetNumber) entry->CurrentCubbet = -1;
  }
}

}  // namespace cubbet
