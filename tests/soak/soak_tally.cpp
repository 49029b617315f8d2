/*
 * Gathers what many client threads report into one result for the test. Events are atomic counters
 * indexed by SoakEvent and need no lock; faults share one mutex, which covers both their number
 * and their texts. Figures turns the counters into text through SoakEventName, so a new event
 * needs a name there as well as a place in the enum.
 */
#include "soak/soak_tally.h"

namespace cubbet::testing {
namespace {

// Bounds the text kept when one cause makes many requests fail: after 25 faults, Faults gives 25
// but FirstFaults only 20 texts.
constexpr std::size_t kFaultsKept = 20;

}  // namespace

const char* SoakEventName(SoakEvent event) {
  switch (event) {
    case SoakEvent::kRequest:
      return "requests";
    case SoakEvent::kBusyAnswer:
      return "busy answers (503)";
    case SoakEvent::kLogon:
      return "logons";
    case SoakEvent::kClaim:
      return "claims";
    case SoakEvent::kSessionsFull:
      return "logons with all sessions taken";
    case SoakEvent::kLogonRefused:
      return "logons refused";
    case SoakEvent::kConfigure:
      return "cubbet settings stored";
    case SoakEvent::kPutText:
      return "texts stored";
    case SoakEvent::kPutFile:
      return "files stored";
    case SoakEvent::kList:
      return "lists shown";
    case SoakEvent::kShow:
      return "contents shown";
    case SoakEvent::kShowGone:
      return "contents shown after their removal";
    case SoakEvent::kDownload:
      return "downloads with the bytes stored";
    case SoakEvent::kDownloadGone:
      return "downloads after their removal";
    case SoakEvent::kDelete:
      return "deletes";
    case SoakEvent::kCancel:
      return "cubbets given up";
    case SoakEvent::kSessionLost:
      return "answers Cannot Access";
    case SoakEvent::kTimedOut:
      return "idle sessions found ended by the sweep";
    case SoakEvent::kOutlivedIdle:
      return "idle sessions the sweep had not come to";
    case SoakEvent::kLogoff:
      return "logoffs";
    case SoakEvent::kSettingsSaved:
      return "settings saved";
    case SoakEvent::kColoursSaved:
      return "page colours saved";
    case SoakEvent::kClaimRound:
      return "claim rounds";
  }
  // Reached only by a value outside the enumerators; as the switch has no default, a compiler can
  // warn when a new event lacks a case.
  return "?";
}

void SoakTally::Fault(const std::string& text) {
  std::lock_guard guard(faultLock_);
  ++faults_;
  if (firstFaults_.size() < kFaultsKept) firstFaults_.push_back(text);
}

int SoakTally::Faults() const {
  std::lock_guard guard(faultLock_);
  return faults_;
}

std::vector<std::string> SoakTally::FirstFaults() const {
  std::lock_guard guard(faultLock_);
  return firstFaults_;
}

std::string SoakTally::Figures() const {
  std::string figures;
  // The enumerators count up from 0 without gaps and kSoakEvents is one past the last, so each
  // index casts to an event.
  for (std::size_t event = 0; event < kSoakEvents; ++event) {
    if (counts_[event] == 0) continue;
    figures += std::string(SoakEventName(static_cast<SoakEvent>(event))) + ": " + std::to_string(counts_[event]) + "\n";
  }
  return figures;
}

}  // namespace cubbet::testing
