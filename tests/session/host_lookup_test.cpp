#include "session/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "platform/date_time.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace std::chrono_literals;
using namespace cubbet::literals;
using std::chrono::steady_clock;

ReverseResolver Answering(std::optional<std::string> answer) {
  return [answer](const std::string&) { return answer; };
}

// Resolvers that hang until the gate is opened. Every copy of them holds a token, so the test can
// tell when all the workers that ran them have ended.
class Gate {
 public:
  ReverseResolver BlockingResolver() const {
    return [opened = opened_, token = token_](const std::string&) -> std::optional<std::string> {
      opened.wait();
      return "late.example.jp";
    };
  }

  void Open() {
    if (!isOpen_) promise_.set_value();
    isOpen_ = true;
  }

  // Opens the gate and waits until no worker holds one of its resolvers any more.
  bool WaitUntilWorkersEnded() {
    Open();
    const std::weak_ptr<const int> watch = token_;
    token_.reset();
    const auto deadline = steady_clock::now() + 5s;
    while (!watch.expired()) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
  bool isOpen_ = false;
  std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

class LookupClientHostTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(gate.WaitUntilWorkersEnded()); }

  Gate gate;
};

TEST_F(LookupClientHostTest, GivesTheResolversAnswerOrTheMarker) {
  const struct {
    const char* label;
    ReverseResolver resolver;
    std::string expected;
  } cases[] = {
      {"name", [](const std::string& address) { return std::optional("host-" + address); }, "host-192.0.2.10"},
      {"no name", Answering(std::nullopt), "*** DNS 未登録 ***"_sj},
      {"empty name", Answering(""), "*** DNS 未登録 ***"_sj},
      {"throws", [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("resolver"); },
       "*** DNS 未登録 ***"_sj},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto start = steady_clock::now();
    EXPECT_EQ(LookupClientHost(c.resolver, "192.0.2.10"), c.expected);
    EXPECT_LT(steady_clock::now() - start, 500ms);  // a prompt answer is not waited out
  }
}

TEST_F(LookupClientHostTest, GivesUpOnAHangingResolverAfterOneSecond) {
  const auto start = steady_clock::now();
  const std::string host = LookupClientHost(gate.BlockingResolver(), "192.0.2.20");
  const auto elapsed = steady_clock::now() - start;
  EXPECT_EQ(host, "*** DNS 未登録 ***"_sj);
  EXPECT_GE(elapsed, 950ms);
  EXPECT_LT(elapsed, 1500ms);
  // The worker answers after its caller has returned and must touch nothing the caller freed.
  EXPECT_TRUE(gate.WaitUntilWorkersEnded());
}

TEST_F(LookupClientHostTest, SystemLookupUsesItsResolver) {
  CubbetSystem system(Deployment{}, LocalNow, Answering("client.example.jp"));
  EXPECT_EQ(LookupClientHost(system.session, "192.0.2.30"), "client.example.jp");
}

TEST_F(LookupClientHostTest, StartsNoFurtherWorkerWhileTooManyHang) {
  for (int i = 0; i < kMaxHostLookupsInFlight; ++i) {
    ASSERT_EQ(LookupClientHost(gate.BlockingResolver(), "192.0.2.40", 1ms), "*** DNS 未登録 ***"_sj);
  }
  auto asked = std::make_shared<std::atomic<bool>>(false);
  const auto start = steady_clock::now();
  const std::string host = LookupClientHost(
      [asked](const std::string&) {
        *asked = true;
        return std::optional<std::string>("quick.example.jp");
      },
      "192.0.2.41");
  EXPECT_EQ(host, "*** DNS 未登録 ***"_sj);
  EXPECT_FALSE(*asked);
  EXPECT_LT(steady_clock::now() - start, 500ms);

  ASSERT_TRUE(gate.WaitUntilWorkersEnded());
  EXPECT_EQ(LookupClientHost(Answering("quick.example.jp"), "192.0.2.41"), "quick.example.jp");
}

TEST(ResolveServerHost, ChoosesTheNameUnderWhichTheServerIsKnown) {
  const struct {
    std::string configured;
    ServerHostEntry entry;
    std::string expected;
  } cases[] = {
      {"192.0.2.7", {"web", "web.example.jp", "192.0.2.7"}, "192.0.2.7"},
      {"web.example.jp", {"web", "web.example.jp", "192.0.2.7"}, "web.example.jp"},
      {"WEB.example.jp", {"web", "web.example.jp", "192.0.2.7"}, "web.example.jp"},
      {"other.example.jp", {"web.example.jp", "web.example.jp", "192.0.2.7"}, "web.example.jp"},
      {"other.example.jp", {"web", "web.example.jp", "192.0.2.7"}, "web.example.jp"},
      {"other.example.jp", {"web", "web", "192.0.2.7"}, "192.0.2.7"},
      {"", {"web", "web", "192.0.2.7"}, "192.0.2.7"},
      {"", {"web", "web.example.jp", "192.0.2.7"}, "web.example.jp"},
      // The computer's own name has no host entry.
      {"cubbet.example.jp", {"web", "", ""}, "cubbet.example.jp"},
      {"", {"web", "", ""}, "web"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("configured=" + c.configured + " local=" + c.entry.local + " official=" + c.entry.official +
                 " address=" + c.entry.address);
    CubbetSystem system(Deployment{}, LocalNow, Answering(std::nullopt), [entry = c.entry] { return entry; });
    EXPECT_EQ(ResolveServerHost(system.session, c.configured), c.expected);
  }
}

// The texts of the entries written at the given moment ("mm/dd hh:nn:ss : text").
std::vector<std::string> LoggedTexts(const std::filesystem::path& logFile, const std::string& stamp) {
  const std::string content = cubbet::testing::ReadFile(logFile);
  const std::string prefix = stamp + " : ";
  std::vector<std::string> texts;
  for (std::size_t begin = 0, end; (end = content.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = content.substr(begin, end - begin);
    if (line.starts_with(prefix)) texts.push_back(line.substr(prefix.size()));
  }
  return texts;
}

TEST(ResolveServerHost, LogsTheServersNameAndAddress) {
  const struct {
    ServerHostEntry entry;
    std::vector<std::string> expected;
  } cases[] = {
      {{"web", "web.example.jp", "192.0.2.7"},
       {"   Host     = web", "   HostName = web.example.jp", "   HostAddr = 192.0.2.7"}},
      {{"web", "", ""}, {"   Host     = web", "   HostName = ", "   HostAddr = "}},
  };
  const TDateTime moment = EncodeDateTime({2024, 5, 6, 7, 8, 9, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.official);
    cubbet::testing::TempDirectory cgi;
    CubbetSystem system(
        Deployment{}, [moment] { return moment; }, Answering(std::nullopt), [entry = c.entry] { return entry; });
    system.store.config.Update([&](TConfig& config) { config.CgiDirectory = cgi.path().string(); });
    ResolveServerHost(system.session, "");
    EXPECT_EQ(LoggedTexts(cgi.path() / "Cubb_2405.log", "05/06 07:08:09"), c.expected);
  }
}

}  // namespace
}  // namespace cubbet
