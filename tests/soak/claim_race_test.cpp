// Thirty-two visitors, each from an address of its own, claim the one free cubbet at the same
// moment, a hundred rounds over, while the sweep runs every 100 ms: each round has exactly one
// winner, whose password the cubbet then has, and every other claimant is told that the cubbet was
// taken meanwhile. The winner gives the cubbet up for the next round.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "soak/soak_client.h"
#include "soak/soak_pages.h"
#include "soak/soak_site.h"
#include "soak/soak_tally.h"
#include "support/temp_directory.h"

namespace cubbet::testing {
namespace {

constexpr std::size_t kClaimants = 32;
constexpr int kRounds = 100;
constexpr int kCubbet = 3;

enum class Claim { kNone, kWon, kTaken, kOther };

struct Claimant {
  std::string address;
  Claim claim = Claim::kNone;
  std::string session;  // the winner's
  std::string answer;   // an answer of no kind expected

  void Forget() {
    claim = Claim::kNone;
    session.clear();
    answer.clear();
  }
};

std::string ClaimPassword(std::size_t claimant, int round) {
  return "C" + std::to_string(claimant) + "R" + std::to_string(round);
}

void ClaimOnce(SoakClient& client, Claimant& claimant, std::size_t index, int round) {
  claimant.Forget();
  const auto reply = client.Post(
      "/Logon", "Mode=1&Session=&CubbetNo=" + std::to_string(kCubbet) + "&CubbetPW=" + ClaimPassword(index, round));
  if (!reply) {
    claimant.claim = Claim::kOther;
    return;
  }
  const std::string& page = reply->body;
  if (reply->status == 200 && Shows(page, Notes().claimTaken)) {
    claimant.claim = Claim::kTaken;
  } else if (reply->status == 200 && Shows(page, Notes().settingsForm) && !PageSession(page).empty()) {
    claimant.claim = Claim::kWon;
    claimant.session = PageSession(page);
  } else {
    claimant.claim = Claim::kOther;
    claimant.answer = "status " + std::to_string(reply->status) + ": " + page.substr(0, 300);
  }
}

// What is wrong with a round of claims and the winner's cancel; empty when nothing is.
std::string RoundFault(SoakSite& site, SoakTally& tally, const std::array<Claimant, kClaimants>& claimants, int round) {
  std::optional<std::size_t> winner;
  for (std::size_t index = 0; index < kClaimants; ++index) {
    const Claimant& claimant = claimants[index];
    if (claimant.claim == Claim::kOther) return "claimant " + std::to_string(index) + ": " + claimant.answer;
    if (claimant.claim != Claim::kWon) continue;
    if (winner) return "claimants " + std::to_string(*winner) + " and " + std::to_string(index) + " both won";
    winner = index;
  }
  if (!winner) return "no claimant won";
  const auto slot = site.system().store.cubbets.Slot(kCubbet);
  if (!slot) return "the cubbet has no record after the claims";
  if (slot->record.Get()->OwnerPW !=
      PasswordInMemory(ClaimPassword(*winner, round), site.system().deployment().maskKey)) {
    return "the cubbet has another password than its winner's, claimant " + std::to_string(*winner);
  }

  SoakClient owner(site.Port(), claimants[*winner].address, tally);
  const std::string session = claimants[*winner].session;
  const auto cancelled = owner.Post("/Cancel", "Session=" + session + "&CubbetNo=" + std::to_string(kCubbet));
  if (!cancelled) return "the winner could not give the cubbet up: no answer";
  if (!Shows(cancelled->body, Notes().givenUp)) {
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(site.path()))
      if (file.path().extension() == ".log") log += ReadFile(file.path());
    return "the winner could not give the cubbet up: status " + std::to_string(cancelled->status) + ": " +
           cancelled->body.substr(0, 400) + " session " + session +
           " log tail: " + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  }
  if (site.system().store.cubbets.Slot(kCubbet)) return "the cubbet given up still has a record";
  owner.Get("/Logoff?Session=" + session);
  return {};
}

TEST(ClaimRace, ThirtyTwoClaimsOfOneFreeCubbetHaveExactlyOneWinnerEachRound) {
  SoakSite site("Status=1\r\nMaxCubbet=4\r\nTimerInterval=100\r\n", 0.0);
  SoakTally tally;
  std::array<Claimant, kClaimants> claimants;
  for (std::size_t index = 0; index < kClaimants; ++index)
    claimants[index].address = "127.0.2." + std::to_string(index + 1);
  // The claimants and this thread meet before each round's claims and after them; once a round has
  // gone wrong, the claimants leave at the next meeting.
  std::barrier meeting(static_cast<std::ptrdiff_t>(kClaimants) + 1);
  std::atomic<bool> over{false};
  std::vector<std::jthread> threads;
  for (std::size_t index = 0; index < kClaimants; ++index) {
    threads.emplace_back([&, index] {
      SoakClient client(site.Port(), claimants[index].address, tally);
      for (int round = 0; round < kRounds; ++round) {
        meeting.arrive_and_wait();
        if (over) return;
        ClaimOnce(client, claimants[index], index, round);
        meeting.arrive_and_wait();
      }
    });
  }

  for (int round = 0; round < kRounds; ++round) {
    meeting.arrive_and_wait();
    meeting.arrive_and_wait();
    const std::string fault = RoundFault(site, tally, claimants, round);
    if (!fault.empty()) {
      ADD_FAILURE() << "round " << round << ": " << fault;
      over = true;
      meeting.arrive_and_wait();
      break;
    }
    tally.Count(SoakEvent::kClaimRound);
  }
  threads.clear();
  EXPECT_EQ(tally.Faults(), 0) << ::testing::PrintToString(tally.FirstFaults());
  EXPECT_EQ(tally.Of(SoakEvent::kClaimRound), kRounds);
}

}  // namespace
}  // namespace cubbet::testing
