#include "soak/soak_visitor.h"

#include <array>
#include <thread>
#include <utility>

#include "common/url_encoding.h"
#include "soak/content_payload.h"

namespace cubbet::testing {
namespace {

using std::chrono::milliseconds;

// How long a visitor that found no session waits before it tries again.
constexpr milliseconds kRetryPause{20};
// Past TimeOut, by when a sweep has ended the session as a rule: under a heavy load of writes a
// sweep may wait longer for its locks.
constexpr milliseconds kIdleMargin{700};
// The contents a cubbet keeps before the oldest go; small, so that stores rotate often.
constexpr int kMaxFiles = 8;
constexpr const char* kDownloadType = "application/x-octet-stream";

// How long a visitor that walked away from its claim stays away: more than the half second in which
// the soak's dates pass a day, so that the sweep may release the claim meanwhile.
constexpr milliseconds kAway{1000};

// Of every sixteen visitors, one gives its cubbet up on its first visit and four first wait past
// TimeOut, so that even a short run has both; of every thirty-two, one walks away from its claims.
bool GivesUpFirst(int index) { return index % 16 == 0; }
bool IdlesFirst(int index) { return index % 4 == 1; }
bool WalksAway(int index) { return index % 32 == 2; }

}  // namespace

std::string TeamPassword(int cubbetNumber) { return "Team" + std::to_string(cubbetNumber); }

SoakVisitor::SoakVisitor(int index, SoakClient client, const SoakPlan& plan, SoakTally& tally)
    : index_(index),
      client_(std::move(client)),
      plan_(plan),
      tally_(tally),
      random_(static_cast<std::mt19937::result_type>(index)) {}

void SoakVisitor::Run() {
  bool first = true;
  while (std::chrono::steady_clock::now() < plan_.deadline) {
    if (WalksAway(index_)) {
      WalkAway();
      continue;
    }
    if (!LogOn(std::uniform_int_distribution(1, plan_.cubbets)(random_))) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (first) {
      FirstVisit();
      first = false;
    } else {
      LaterVisit();
    }
    LogOff();
  }
}

void SoakVisitor::FirstVisit() {
  bool working = PutText() && PutFile() && List() && Show() && Download() && Delete();
  if (working && GivesUpFirst(index_)) working = Cancel();
  if (working && IdlesFirst(index_)) Idle();
}

void SoakVisitor::LaterVisit() {
  struct Work {
    int weight;
    bool (SoakVisitor::*step)();
  };
  static constexpr std::array<Work, 8> kWork = {{
      {25, &SoakVisitor::PutText},
      {15, &SoakVisitor::PutFile},
      {15, &SoakVisitor::List},
      {15, &SoakVisitor::Show},
      {15, &SoakVisitor::Download},
      {10, &SoakVisitor::Delete},
      {4, &SoakVisitor::Plaza},
      {1, &SoakVisitor::Cancel},
  }};
  std::vector<int> weights;
  for (const Work& work : kWork) weights.push_back(work.weight);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  const int steps = std::uniform_int_distribution(2, 12)(random_);
  for (int step = 0; step < steps; ++step) {
    if (!(this->*kWork[pick(random_)].step)()) return;
  }
}

bool SoakVisitor::LogOn(int cubbetNumber) {
  cubbet_ = cubbetNumber;
  session_.clear();
  listed_.clear();
  const auto page = PageOf(client_.Post("/Logon", "Mode=0&Session=&CubbetNo=" + std::to_string(cubbet_) +
                                                      "&CubbetPW=" + TeamPassword(cubbet_)),
                           "the logon");
  if (!page) return false;
  if (Shows(*page, Notes().sessionsFull)) {
    tally_.Count(SoakEvent::kSessionsFull);
    return false;
  }
  if (Shows(*page, Notes().sessionEnded)) {
    tally_.Count(SoakEvent::kLogonRefused);
    return false;
  }
  session_ = PageSession(*page);
  if (session_.empty()) {
    Fault("the logon handed on no session", *page);
    return false;
  }
  tally_.Count(SoakEvent::kLogon);
  if (Shows(*page, Notes().settingsForm)) {
    if (!Shows(*page, Notes().notSetUp)) tally_.Count(SoakEvent::kClaim);
    return WalksAway(index_) || Configure();
  }
  if (!Shows(*page, Notes().contentsList)) {
    Fault("the logon showed neither the settings nor the contents", *page);
    return false;
  }
  listed_ = ListedContents(*page);
  return true;
}

bool SoakVisitor::Configure() {
  // Odd cubbets are kept for a day only, so that the sweep ends their use when they lie idle.
  const std::string maxDays = cubbet_ % 2 == 1 ? "1" : "10";
  const auto page =
      PageOf(client_.Post("/CubbetCfg", SessionFields() + "&CubbetName=Box" + std::to_string(cubbet_) +
                                            "&OwnerPW=%01&PublicPW=&EMail=team%40example.jp"
                                            "&PublicF=0&ObjectF=0&MaxDays=" +
                                            maxDays + "&MaxFiles=" + std::to_string(kMaxFiles) + "&MaxSize=5"),
             "the settings");
  if (!page) return false;
  if (!Shows(*page, Notes().settingsStored)) return Lost(*page, "the settings");
  tally_.Count(SoakEvent::kConfigure);
  return true;
}

bool SoakVisitor::PutText() {
  const std::string title = "t" + std::to_string(index_) + "-" + std::to_string(++stored_);
  const auto page =
      PageOf(client_.Post("/PutText", SessionFields() + "&Title=" + title + "&Name=v" + std::to_string(index_) +
                                          "&EMail=&URL=&Message=" + PercentEncode(ContentPayload(title))),
             "the text " + title);
  if (!page) return false;
  if (!Shows(*page, Notes().textStored)) return Lost(*page, "the text " + title);
  tally_.Count(SoakEvent::kPutText);
  listed_ = ListedContents(*page);
  return true;
}

bool SoakVisitor::PutFile() {
  UploadForm form;
  form.session = session_;
  form.cubbetNo = std::to_string(cubbet_);
  form.title = "f" + std::to_string(index_) + "-" + std::to_string(++stored_);
  form.name = "v" + std::to_string(index_);
  form.clientPath = form.title + ".bin";
  form.data = ContentPayload(form.title);
  const auto page = PageOf(client_.Upload("/PutFile", form), "the file " + form.title);
  if (!page) return false;
  if (!Shows(*page, Notes().fileStored)) return Lost(*page, "the file " + form.title);
  tally_.Count(SoakEvent::kPutFile);
  listed_ = ListedContents(*page);
  return true;
}

bool SoakVisitor::List() {
  const auto page = PageOf(client_.Post("/Contents", SessionFields()), "the list");
  if (!page) return false;
  if (!Shows(*page, Notes().contentsList)) return Lost(*page, "the list");
  tally_.Count(SoakEvent::kList);
  listed_ = ListedContents(*page);
  return true;
}

bool SoakVisitor::Show() {
  const ListedContent* content = AnyListed();
  if (!content) return List();
  const std::string what = "the display of " + content->title;
  const auto page =
      PageOf(client_.Post("/GetContent", SessionFields() + "&Content=" + std::to_string(content->number)), what);
  if (!page) return false;
  if (Shows(*page, Notes().noContent)) {
    tally_.Count(SoakEvent::kShowGone);
    return true;
  }
  if (!Shows(*page, ">" + content->title + "</TD>")) return Lost(*page, what);
  // A text is shown whole; its letters and digits need no escaping.
  if (content->title.starts_with("t") && !Shows(*page, ContentPayload(content->title))) {
    Fault(what + " does not show its text", *page);
    return false;
  }
  tally_.Count(SoakEvent::kShow);
  return true;
}

bool SoakVisitor::Download() {
  const ListedContent* content = AnyListed();
  if (!content) return List();
  const std::string what = "the download of " + content->title;
  const std::optional<HttpReply> reply = client_.Get("/" + content->link);
  if (reply && reply->status == 200 && reply->Header("Content-Type") == kDownloadType) {
    if (reply->body != ContentPayload(content->title)) {
      Fault(what + " gave other bytes than were stored", reply->body.substr(0, 200));
      return false;
    }
    tally_.Count(SoakEvent::kDownload);
    return true;
  }
  const auto page = PageOf(reply, what);
  if (!page) return false;
  if (Shows(*page, Notes().noFile)) {
    tally_.Count(SoakEvent::kDownloadGone);
    listed_ = ListedContents(*page);
    return true;
  }
  return Lost(*page, what);
}

bool SoakVisitor::Delete() {
  const ListedContent* content = AnyListed();
  if (!content) return List();
  std::string ticked = "&" + std::to_string(content->number) + "=ON";
  if (const ListedContent* another = AnyListed()) ticked += "&" + std::to_string(another->number) + "=ON";
  const auto page = PageOf(client_.Post("/DeleteCont", SessionFields() + ticked), "the delete");
  if (!page) return false;
  if (!Shows(*page, Notes().deleted)) return Lost(*page, "the delete");
  tally_.Count(SoakEvent::kDelete);
  listed_ = ListedContents(*page);
  return true;
}

bool SoakVisitor::Cancel() {
  const auto page = PageOf(client_.Post("/Cancel", SessionFields()), "the cancel");
  if (!page) return false;
  if (!Shows(*page, Notes().givenUp)) return Lost(*page, "the cancel");
  tally_.Count(SoakEvent::kCancel);
  // The session stays, bound to no cubbet.
  return false;
}

bool SoakVisitor::Plaza() {
  const auto page = PageOf(client_.Post("/Plaza", "Session=" + session_), "the plaza");
  return page.has_value();
}

// Claims the spare cubbet, or enters it while it is still without settings, and leaves the
// session open for the sweep to end.
void SoakVisitor::WalkAway() {
  LogOn(plan_.cubbets + 1);
  session_.clear();
  std::this_thread::sleep_for(kAway);
}

void SoakVisitor::Idle() {
  std::this_thread::sleep_for(plan_.timeOut + kIdleMargin);
  const auto page = PageOf(client_.Post("/Contents", SessionFields()), "the list after a pause");
  if (!page) return;
  // A sweep held up behind the writes of a heavy load may not have come round to the session yet.
  if (Shows(*page, Notes().cannotAccess)) {
    tally_.Count(SoakEvent::kTimedOut);
    session_.clear();
  } else if (Shows(*page, Notes().contentsList)) {
    tally_.Count(SoakEvent::kOutlivedIdle);
  } else {
    Fault("the list after a pause gave an answer of no kind expected", *page);
  }
}

void SoakVisitor::LogOff() {
  if (session_.empty()) return;
  const auto page = PageOf(client_.Get("/Logoff?Session=" + session_), "the logoff");
  session_.clear();
  if (!page) return;
  if (Shows(*page, Notes().loggedOff)) {
    tally_.Count(SoakEvent::kLogoff);
  } else {
    Lost(*page, "the logoff");
  }
}

std::optional<std::string> SoakVisitor::PageOf(const std::optional<HttpReply>& reply, const std::string& what) {
  if (!reply) return std::nullopt;
  if (reply->status != 200 || !IsWholePage(reply->body)) {
    Fault(what + " was answered with status " + std::to_string(reply->status), reply->body);
    return std::nullopt;
  }
  return reply->body;
}

bool SoakVisitor::Lost(const std::string& page, const std::string& what) {
  if (Shows(page, Notes().cannotAccess)) {
    tally_.Count(SoakEvent::kSessionLost);
  } else {
    Fault(what + " gave an answer of no kind expected", page);
  }
  return false;
}

void SoakVisitor::Fault(const std::string& what, const std::string& page) {
  tally_.Fault("visitor " + std::to_string(index_) + " (" + client_.address() + "), cubbet " + std::to_string(cubbet_) +
               ": " + what + ": " + page.substr(0, 300));
}

std::string SoakVisitor::SessionFields() const {
  return "Session=" + session_ + "&CubbetNo=" + std::to_string(cubbet_);
}

const ListedContent* SoakVisitor::AnyListed() {
  if (listed_.empty()) return nullptr;
  return &listed_[std::uniform_int_distribution<std::size_t>(0, listed_.size() - 1)(random_)];
}

}  // namespace cubbet::testing
