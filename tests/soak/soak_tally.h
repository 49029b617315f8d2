#pragma once
// What the clients of a soak did and saw, counted across their threads, and the faults they found:
// an answer that no right server gives.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace cubbet::testing {

enum class SoakEvent {
  kRequest,        // every request sent, a repeated one included
  kBusyAnswer,     // 503: all handlers were running; the request is sent again
  kLogon,          // a session bound to a cubbet
  kClaim,          // of those, a free cubbet claimed
  kSessionsFull,   // the logon found every session slot taken
  kLogonRefused,   // the logon ended its session (the cubbet claimed or released meanwhile)
  kConfigure,      // a cubbet's settings stored
  kPutText,        // a text message stored
  kPutFile,        // a file stored
  kList,           // a contents list shown
  kShow,           // a content shown in the display window
  kShowGone,       // the content shown was removed meanwhile
  kDownload,       // a content downloaded with exactly the bytes stored
  kDownloadGone,   // the content downloaded was removed meanwhile
  kDelete,         // a delete form posted and answered
  kCancel,         // a cubbet given up
  kSessionLost,    // the Cannot Access page: the session ended or its cubbet was given up
  kTimedOut,       // a session left idle past TimeOut was ended by the sweep
  kOutlivedIdle,   // a session left idle past TimeOut was still there: the sweep was late
  kLogoff,         // a session logged off
  kSettingsSaved,  // the administrator saved the settings
  kColoursSaved,   // the administrator saved the page colours
  kClaimRound,     // a round of the claim race with its one winner
};
inline constexpr std::size_t kSoakEvents = static_cast<std::size_t>(SoakEvent::kClaimRound) + 1;

const char* SoakEventName(SoakEvent event);

class SoakTally {
 public:
  void Count(SoakEvent event) { counts_[static_cast<std::size_t>(event)]++; }
  int Of(SoakEvent event) const { return counts_[static_cast<std::size_t>(event)]; }

  // Records a fault; the first few are kept with their text.
  void Fault(const std::string& text);
  int Faults() const;
  std::vector<std::string> FirstFaults() const;

  // One line per event that happened: "name count".
  std::string Figures() const;

 private:
  std::array<std::atomic<int>, kSoakEvents> counts_{};
  mutable std::mutex faultLock_;
  int faults_ = 0;
  std::vector<std::string> firstFaults_;
};

}  // namespace cubbet::testing
