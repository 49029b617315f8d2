#include "session/halt_ticket.h"

#include <cstdint>
#include <mutex>

#include "common/codecs.h"
#include "platform/crypto_random.h"
#include "session/session_state.h"

namespace cubbet {
namespace {

constexpr int kTicketWords = 4;  // of 32 bits: 128 bits in all

std::string NewTicket() {
  std::string bytes;
  for (int word = 0; word < kTicketWords; ++word) {
    const std::uint32_t value = CryptoRandom32();
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFFu);
  }
  return HexEncode(bytes);
}

// Takes as long for every text of the ticket's length, so that the time of a refusal tells nothing
// of how much of a guess was right.
bool SameTicket(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return difference == 0;
}

}  // namespace

std::string IssueHaltTicket(SessionState& state, const std::string& clientAddr) {
  std::string ticket = NewTicket();
  std::lock_guard guard(state.sessionLock);
  state.haltTicket = {ticket, clientAddr};
  return ticket;
}

bool UseHaltTicket(SessionState& state, std::string_view ticket, const std::string& remoteAddr) {
  std::lock_guard guard(state.sessionLock);
  HaltTicket& out = state.haltTicket;
  if (out.Ticket.empty() || !SameTicket(out.Ticket, ticket) || out.ClientAddr != remoteAddr) return false;
  out = {};
  return true;
}

}  // namespace cubbet
