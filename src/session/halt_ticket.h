#pragma once
// The ticket that an administrator's Logoff hands out with the Halt button and that the Halt takes
// back. It is a random text of its own rather than the ended session's SessionId, which travelled
// in the query of every GET of that session (and so in browser histories and proxy logs): it
// cannot be guessed, it is good for one Halt only, and only from the address where the ended
// session was signed in.
#include <string>
#include <string_view>

namespace cubbet {

struct SessionState;

// Guarded by SessionState::sessionLock.
struct HaltTicket {
  std::string Ticket;      // 32 hexadecimal digits; empty when none is out
  std::string ClientAddr;  // the address of the ended session
};

// A new ticket for the session whose ClientAddr is given; it replaces any earlier one.
std::string IssueHaltTicket(SessionState& state, const std::string& clientAddr);
// True when ticket is the one out and remoteAddr its address; the ticket is then used up. Read,
// compared and cleared in one step, so that only one Halt can use it.
bool UseHaltTicket(SessionState& state, std::string_view ticket, const std::string& remoteAddr);

}  // namespace cubbet
