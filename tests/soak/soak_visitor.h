#pragma once
// One of the soak's visitors: until the deadline it logs on to one of the shared cubbets with the
// password that all visitors know (claiming the cubbet when it is free, and setting it up), works
// in it and logs off. Its first visit goes through every kind of work once; later visits pick the
// work by chance. A few visitors only claim the spare cubbet, the one after the shared ones, and
// walk away without setting it up, for the sweep to release it a day later. Whatever other
// visitors, the administrator and the sweep do meanwhile, every answer must be one that a right
// server gives; what is not is tallied as a fault.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "soak/soak_client.h"
#include "soak/soak_pages.h"
#include "soak/soak_tally.h"

namespace cubbet::testing {

struct SoakPlan {
  int cubbets = 4;  // the visitors share cubbets 1 to cubbets; cubbets + 1 is the spare one
  // The sessions' TimeOut: a visitor that waits past it must find its session ended by the sweep.
  std::chrono::milliseconds timeOut{1000};
  std::chrono::steady_clock::time_point deadline;
};

// The owner password of cubbet n, which every visitor knows.
std::string TeamPassword(int cubbetNumber);

class SoakVisitor {
 public:
  SoakVisitor(int index, SoakClient client, const SoakPlan& plan, SoakTally& tally);
  void Run();

 private:
  // Each step answers whether the session may go on working in the cubbet.
  bool LogOn(int cubbetNumber);
  bool Configure();
  bool PutText();
  bool PutFile();
  bool List();
  bool Show();
  bool Download();
  bool Delete();
  bool Cancel();
  bool Plaza();
  void Idle();
  void LogOff();
  void WalkAway();

  void FirstVisit();
  void LaterVisit();

  // The answer as a page, or nothing (a fault is tallied) when it is not a whole page with status 200.
  std::optional<std::string> PageOf(const std::optional<HttpReply>& reply, const std::string& what);
  // Tallies the Cannot Access page as a lost session; anything else is a fault.
  bool Lost(const std::string& page, const std::string& what);
  void Fault(const std::string& what, const std::string& page);
  // The session's hidden fields as the pages' forms post them.
  std::string SessionFields() const;
  const ListedContent* AnyListed();

  const int index_;
  SoakClient client_;
  const SoakPlan& plan_;
  SoakTally& tally_;
  std::mt19937 random_;
  int cubbet_ = 0;
  std::string session_;
  std::vector<ListedContent> listed_;  // as the last page listed them
  int stored_ = 0;                     // names the contents this visitor stores
};

}  // namespace cubbet::testing
