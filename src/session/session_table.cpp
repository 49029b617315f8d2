#include "session/session_table.h"

#include <mutex>
#include <utility>

#include "platform/http/remote_address.h"
#include "platform/http/request.h"
#include "platform/tick_count.h"
#include "platform/whole_number.h"
#include "session/access_check.h"
#include "session/session_state.h"

namespace cubbet {
namespace {

constexpr bool IsSlot(int slot) { return slot >= 0 && slot <= kSessionSlots; }
constexpr bool IsVisitorSlot(int slot) { return slot >= 1 && slot <= kSessionSlots; }

// MaxSession lowers the bound of the visitor slots: the administrator sets and reads it as the
// session limit. A value outside 1 to 50 leaves the bound at 50.
int SessionLimit(const TConfig& config) {
  return config.MaxSession >= 1 && config.MaxSession <= kSessionSlots ? config.MaxSession : kSessionSlots;
}

void AddToSessionCount(SessionState& state, std::int32_t change) {
  state.config.Update([change](TConfig& config) { config.SessionCount += change; });
}

// Called under sessionLock.
void EndSessionInSlot(SessionState& state, int slot, std::shared_ptr<SessionEntry> zeroed) {
  if (slot == 0) {
    state.sessions.Put(0, std::move(zeroed));
  } else if (state.sessions.At(slot) != nullptr) {
    state.sessions.Release(slot);
    AddToSessionCount(state, -1);
  }
}

}  // namespace

SessionTable::SessionTable(RandomBelow randomBelow, EndedHook ended)
    : randomBelow_(std::move(randomBelow)), ended_(std::move(ended)) {
  Slot(0) = std::make_shared<SessionEntry>();
}

std::shared_ptr<SessionEntry> SessionTable::At(int slot) const { return IsSlot(slot) ? Slot(slot) : nullptr; }

void SessionTable::Put(int slot, std::shared_ptr<SessionEntry> entry) {
  if (!IsSlot(slot)) return;
  if (Slot(slot) != entry) End(slot);
  Slot(slot) = std::move(entry);
}

void SessionTable::Release(int slot) {
  if (!IsVisitorSlot(slot)) return;
  End(slot);
  Slot(slot).reset();
}

void SessionTable::End(int slot) const {
  if (ended_ && Slot(slot) != nullptr) ended_(*Slot(slot));
}

int SessionTable::LowestEmptySlot() const {
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    if (Slot(slot) == nullptr) return slot;
  }
  return -1;
}

int SessionTable::OccupiedVisitorSlots() const {
  int occupied = 0;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    if (Slot(slot) != nullptr) ++occupied;
  }
  return occupied;
}

int SessionTable::SessionsOf(const std::string& clientKey) const {
  int held = 0;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    if (Slot(slot) != nullptr && ClientAddressKey(Slot(slot)->ClientAddr) == clientKey) ++held;
  }
  return held;
}

int SessionTable::LongestIdleSlotOf(const std::string& clientKey, std::uint32_t now) const {
  // Elapsed time, not the tick itself, orders the sessions: the count wraps every 49.7 days.
  const auto idleFor = [now](const SessionEntry& entry) -> std::uint64_t {
    const std::uint32_t lastTick = entry.LastTick;
    return lastTick == 0 ? UINT64_MAX : static_cast<std::uint32_t>(now - lastTick);
  };
  int longest = -1;
  std::uint64_t longestIdle = 0;
  for (int slot = 1; slot <= kSessionSlots; ++slot) {
    const SessionEntry* entry = Slot(slot).get();
    if (entry == nullptr || entry->Busy || ClientAddressKey(entry->ClientAddr) != clientKey) {
      continue;
    }
    if (longest == -1 || idleFor(*entry) > longestIdle) {
      longest = slot;
      longestIdle = idleFor(*entry);
    }
  }
  return longest;
}

// Draws again until no slot, the administrator's included, holds the id. The lock must stay held
// from here until the entry is stored, or two openings could settle on the same id.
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

int OpenSession(SessionState& state, const Request& request, const std::string& host) {
  const int limit = SessionLimit(*state.config.Get());
  const int perClient = state.sessionsPerAddress;
  const std::string client = ClientAddressKey(request.RemoteAddr);
  int slot = -1;
  bool reused = false;
  {
    std::lock_guard guard(state.sessionLock);
    SessionTable& table = state.sessions;
    if (table.SessionsOf(client) >= perClient) {
      // One client cannot take the table from the others: its longest idle session makes room.
      slot = table.LongestIdleSlotOf(client, GetTickCount());
      reused = slot != -1;
    } else if (table.OccupiedVisitorSlots() < limit) {
      slot = table.LowestEmptySlot();
      if (slot != -1) AddToSessionCount(state, 1);
    }
    if (slot == -1) return -1;
    // Replacing the ended session leaves SessionCount as it is.
    table.Put(slot, std::make_shared<SessionEntry>(table.NewSessionId(), request.RemoteAddr, host, kNotYetBound));
  }
  if (reused) {
    state.log.Write("*** Session[" + std::to_string(slot) + "] ended for a new one; (" + request.RemoteAddr +
                    ") holds " + std::to_string(perClient) + " sessions");
  }
  return slot;
}

void CloseSession(SessionState& state, int slot) {
  auto zeroed = std::make_shared<SessionEntry>();
  std::lock_guard guard(state.sessionLock);
  EndSessionInSlot(state, slot, std::move(zeroed));
}

bool CloseSession(SessionState& state, const SessionRef& ref) {
  if (!ref) return false;
  auto zeroed = std::make_shared<SessionEntry>();
  std::lock_guard guard(state.sessionLock);
  if (state.sessions.At(ref.slot) != ref.entry) return false;
  EndSessionInSlot(state, ref.slot, std::move(zeroed));
  return true;
}

SessionRef FindSession(SessionState& state, std::string_view text) {
  const std::int32_t id = ParseWholeNumber<std::int32_t>(text).value_or(0);
  if (id < 1) return {};

  std::lock_guard guard(state.sessionLock);
  for (int slot = 0; slot <= kSessionSlots; ++slot) {
    auto entry = state.sessions.At(slot);
    if (entry != nullptr && entry->SessionId == id) return {slot, std::move(entry)};
  }
  return {};
}

SessionRef CheckSession(SessionState& state, std::string_view text, const Request& request) {
  if (text.empty() || SessionLookupsSuspended(state, text, request)) return {};
  SessionRef ref = FindSession(state, text);
  if (!ref) {
    if (state.lookupThrottle.CountFailure(ClientAddressKey(request.RemoteAddr))) {
      state.log.Write("*** Session look-ups of (" + request.RemoteAddr + ") suspended for a minute");
    }
    return {};
  }
  if (!CheckAccess(state, ref, request.RemoteAddr)) {
    CloseSession(state, ref);
    return {};
  }
  return ref;
}

bool SessionLookupsSuspended(SessionState& state, std::string_view text, const Request& request) {
  return !text.empty() && state.lookupThrottle.Suspended(ClientAddressKey(request.RemoteAddr));
}

SessionRef SessionAt(SessionState& state, int slot) {
  std::lock_guard guard(state.sessionLock);
  auto entry = state.sessions.At(slot);
  if (entry == nullptr) return {};
  return {slot, std::move(entry)};
}

std::int32_t SignInAdministrator(SessionState& state, const Request& request, const std::string& host) {
  std::lock_guard guard(state.sessionLock);
  auto entry = std::make_shared<SessionEntry>(state.sessions.NewSessionId(), request.RemoteAddr, host, kAdministrator);
  entry->LastTick = GetTickCount();
  const std::int32_t id = entry->SessionId;
  state.sessions.Put(0, std::move(entry));
  return id;
}

void CloseAllVisitorSessions(SessionState& state) {
  std::lock_guard guard(state.sessionLock);
  for (int slot = kSessionSlots; slot >= 1; --slot) state.sessions.Release(slot);
  state.config.Update([](TConfig& config) { config.SessionCount = 0; });
}

void UnbindSessions(SessionState& state, int cubbetNumber) {
  std::lock_guard guard(state.sessionLock);
  for (int slot = 0; slot <= kSessionSlots; ++slot) {
    const auto entry = state.sessions.At(slot);
    if (!entry) continue;
    // A logon may rebind the session meanwhile; only a binding to this cubbet is undone.
    SessionBinding bound = entry->Binding.load();
    while (bound.CurrentCubbet == cubbetNumber &&
           !entry->Binding.compare_exchange_weak(bound, {bound.AccessKind, -1})) {
    }
  }
  state.uploads.DropCubbet(cubbetNumber);
}

}  // namespace cubbet
