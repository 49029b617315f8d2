#pragma once
// The session table: slot 0 is the administrator's and always holds an entry (a zeroed one while
// no administrator is signed in); slots 1 to 50 are empty or hold the sessions of visitors. The
// slot number is a session's handle inside the state, its SessionId its name in pages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/crypto_random.h"
#include "session/session_entry.h"

namespace cubbet {

struct SessionState;
struct Request;

inline constexpr int kSessionSlots = 50;
inline constexpr std::int32_t kHighestSessionId = 99'999'999;

// A session that a handler found. The handler keeps entry for as long as it works on the session
// and never looks the slot up again: when the sweep, a Logoff or a refused check on a parallel
// request closes the slot meanwhile, the handler's reads and writes land in its own released entry.
struct SessionRef {
  int slot = -1;
  std::shared_ptr<SessionEntry> entry;

  explicit operator bool() const { return entry != nullptr; }
};

// The slots themselves. The table has no lock of its own: every call is made under
// sessionLock.
class SessionTable {
 public:
  // A uniformly distributed number from 0 to bound - 1.
  using RandomBelow = std::function<std::uint32_t(std::uint32_t bound)>;
  // Told of each session that leaves the table, under sessionLock.
  using EndedHook = std::function<void(const SessionEntry& ended)>;

  explicit SessionTable(RandomBelow randomBelow = CryptoRandomBelow, EndedHook ended = {});
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  // The entry in slot 0 to 50; nullptr for an empty slot or any other number.
  std::shared_ptr<SessionEntry> At(int slot) const;
  // Puts entry into slot 0 to 50; other numbers leave the table as it is. The session it replaces
  // ends.
  void Put(int slot, std::shared_ptr<SessionEntry> entry);
  // Empties slot 1 to 50, ending its session; slot 0 is never empty, other numbers leave the table as
  // it is.
  void Release(int slot);

  // The lowest empty slot among 1 to 50, or -1.
  int LowestEmptySlot() const;
  int OccupiedVisitorSlots() const;
  // The visitor sessions of one client, named by its ClientAddressKey.
  int SessionsOf(const std::string& clientKey) const;
  // Of that client's visitor sessions that are not Busy, the one idle longest at tick count now, a
  // session that has not completed a request yet before any other; -1 when every one is Busy.
  int LongestIdleSlotOf(const std::string& clientKey, std::uint32_t now) const;
  // A new SessionId from 1 to 99,999,999 that no session in the table has: an id of 0 could never
  // be found, and an id drawn twice would hand one client another's session.
  std::int32_t NewSessionId() const;

 private:
  // The element of slot 0 to 50: slots are numbered as ints everywhere else.
  std::shared_ptr<SessionEntry>& Slot(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const std::shared_ptr<SessionEntry>& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

  // Tells ended_ of the session in a slot that is about to leave it.
  void End(int slot) const;

  RandomBelow randomBelow_;
  EndedHook ended_;
  std::array<std::shared_ptr<SessionEntry>, kSessionSlots + 1> slots_;
};

// Opens a session not yet bound to a cubbet in the lowest empty slot, for the request's address and
// the host that the caller looked up. -1 when the visitor slots are full, or when as many sessions as
// MaxSession allows are open (MaxSession outside 1 to 50 allows 50). A client (ClientAddressKey) that
// already holds sessionsPerAddress sessions gets the slot of its longest idle one instead, which
// ends; -1 when all of them are Busy.
int OpenSession(SessionState& state, const Request& request, const std::string& host);

// Ends the session in a slot: slots 1 to 50 become empty, the administrator slot is reset to a
// zeroed entry without changing SessionCount.
void CloseSession(SessionState& state, int slot);
// Ends the session that ref found, but only while its slot still holds it: a session opened in the
// same slot meanwhile stays. True when it ended the session.
bool CloseSession(SessionState& state, const SessionRef& ref);

// The session whose SessionId the decimal text names; an empty ref for anything else. Slot 0 is
// looked at first.
SessionRef FindSession(SessionState& state, std::string_view text);

// The first step of every page handler: the session that the request's "Session" value names,
// provided the access level accepts the request's address. A refused check ends the session. A
// text that names no session counts as a failed look-up of the client (an empty one is no guess);
// while the client's look-ups are suspended, nothing is looked up.
SessionRef CheckSession(SessionState& state, std::string_view text, const Request& request);

// Whether a non-empty session text goes without a look-up, the client having failed too many of
// them lately. A handler that answers a text naming no session with anything but the Cannot Access
// page gives that page in this case, so that a guesser cannot tell a hit by the answer.
bool SessionLookupsSuspended(SessionState& state, std::string_view text, const Request& request);

// The session in a slot, an empty ref when the slot is empty.
SessionRef SessionAt(SessionState& state, int slot);

// Fills the administrator slot in one step with a new administrator session, replacing any earlier
// one, and returns its SessionId.
std::int32_t SignInAdministrator(SessionState& state, const Request& request, const std::string& host);

// Ends every visitor session (slots 50 down to 1) and sets SessionCount to 0; the administrator slot
// stays as it is.
void CloseAllVisitorSessions(SessionState& state);
// Unbinds every session bound to cubbet n (CurrentCubbet becomes -1), when its use ends: the number
// may be claimed again by someone else, and a session of the old use must not reach the new one.
// The unfinished uploads into it end.
void UnbindSessions(SessionState& state, int cubbetNumber);

}  // namespace cubbet
