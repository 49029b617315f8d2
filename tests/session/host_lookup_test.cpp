/*
 * Covers the two directions of name lookup: a client's address to its host name, and the server's
 * own host entry to the name it goes by. Client lookups run the resolver on a worker, give up
 * after about a second and keep the result, success or failure, for a minute. Two clocks are
 * therefore in play: the tests move an injected steady clock to age the kept answers, while real
 * time measures how long a call took. The server tests inject a host entry and read back the
 * chosen name and the log.
 */
#include "session/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/date_time.h"
#include "session/host_name_cache.h"
#include "support/resolver_gate.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace std::chrono_literals;
using namespace cubbet::literals;
using std::chrono::steady_clock;

// The answer is copied into the resolver, which therefore depends on nothing in the calling test.
ReverseResolver Answering(std::optional<std::string> answer) {
  return [answer](const std::string&) { return answer; };
}

// A system over the resolver, whose steady clock the test moves.
struct LookingUpSystem {
  // The clock reads through a shared pointer, so Advance changes the time that the finished system
  // sees.
  explicit LookingUpSystem(ReverseResolver resolver)
      : system(
            Deployment{}, LocalNow, std::move(resolver), [] { return ServerHostEntry{}; },
            [now = steadyNow] { return now->load(); }) {}

  std::string Lookup(const std::string& address) { return LookupClientHost(system.session, address); }
  // Reads and writes in two separate steps, which is enough as long as one thread moves the clock.
  void Advance(std::chrono::milliseconds step) { steadyNow->store(steadyNow->load() + step); }

  // Declared before the system, whose clock copies this pointer during construction.
  // Value-initialised, so time starts at the clock's epoch.
  std::shared_ptr<std::atomic<steady_clock::time_point>> steadyNow =
      std::make_shared<std::atomic<steady_clock::time_point>>();
  CubbetSystem system;
};

class LookupClientHostTest : public ::testing::Test {
 protected:
  // A lookup that gave up leaves its worker still inside the resolver. Waiting here keeps such
  // workers from running on into the next test.
  void TearDown() override { EXPECT_TRUE(gate.WaitUntilWorkersEnded()); }

  cubbet::testing::ResolverGate gate;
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
    // Each row has its own system: all rows ask for the same address, and a kept answer would
    // otherwise hide the later resolvers.
    LookingUpSystem looking(c.resolver);
    const auto start = steady_clock::now();
    EXPECT_EQ(looking.Lookup("192.0.2.10"), c.expected);
    EXPECT_LT(steady_clock::now() - start, 500ms);  // a prompt answer is not waited out
  }
}

TEST_F(LookupClientHostTest, GivesUpOnAHangingResolverAfterOneSecond) {
  LookingUpSystem looking(gate.BlockingResolver());
  // Real time, not the injected clock, because the limit on waiting for a worker passes in real
  // time.
  const auto start = steady_clock::now();
  const std::string host = looking.Lookup("192.0.2.20");
  const auto elapsed = steady_clock::now() - start;
  EXPECT_EQ(host, "*** DNS 未登録 ***"_sj);
  // The lower bound shows that the resolver was really given its second, with a little tolerance
  // for timing. The upper bound leaves room for a busy machine.
  EXPECT_GE(elapsed, 950ms);
  EXPECT_LT(elapsed, 1500ms);
}

TEST_F(LookupClientHostTest, KeepsTheAnswerOrTheFailureOfAnAddressForAMinute) {
  struct Counted {
    // Shared with the wrapped resolver, because a worker stuck in the blocking resolver can
    // outlast this object.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    ReverseResolver Around(ReverseResolver resolver) const {
      return [calls = calls, resolver = std::move(resolver)](const std::string& address) {
        // Counts before calling on, so a lookup that hangs is counted although it has not
        // returned.
        ++*calls;
        return resolver(address);
      };
    }
  };
  const struct {
    const char* label;
    ReverseResolver resolver;
    std::string expected;
  } cases[] = {
      {"name", Answering("pc1.example.jp"), "pc1.example.jp"},
      {"no name", Answering(std::nullopt), "*** DNS 未登録 ***"_sj},
      {"no answer in time", gate.BlockingResolver(), "*** DNS 未登録 ***"_sj},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Counted counted;
    LookingUpSystem looking(counted.Around(c.resolver));
    EXPECT_EQ(looking.Lookup("192.0.2.50"), c.expected);
    EXPECT_EQ(*counted.calls, 1);

    // A repeat within the minute is answered without the resolver, however it answered.
    looking.Advance(HostNameCache::kAge - 1ms);
    const auto start = steady_clock::now();
    EXPECT_EQ(looking.Lookup("192.0.2.50"), c.expected);
    // Matters most for the resolver that hangs: a quick reply shows that its failure was kept and
    // the second of waiting was not repeated.
    EXPECT_LT(steady_clock::now() - start, 500ms);
    EXPECT_EQ(*counted.calls, 1);

    // Another address is its own.
    EXPECT_EQ(looking.Lookup("192.0.2.51"), c.expected);
    EXPECT_EQ(*counted.calls, 2);

    // A minute after it was found, the address is looked up again.
    looking.Advance(1ms);
    EXPECT_EQ(looking.Lookup("192.0.2.50"), c.expected);
    EXPECT_EQ(*counted.calls, 3);
  }
}

TEST_F(LookupClientHostTest, SystemLookupUsesItsResolver) {
  CubbetSystem system(Deployment{}, LocalNow, Answering("client.example.jp"));
  EXPECT_EQ(LookupClientHost(system.session, "192.0.2.30"), "client.example.jp");
}

// A configured name wins if it is the address or, ignoring case, the official name, and the
// entry's own spelling is returned. Otherwise the official name is used, unless it is just the
// local name without a domain: "web" for both gives the address, "web.example.jp" for both gives
// the name. With no host entry the configured name is used, and the local name if that is empty.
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
    // The client resolver plays no part here; the entry comes from the last argument, copied so
    // that the function owns it.
    CubbetSystem system(Deployment{}, LocalNow, Answering(std::nullopt), [entry = c.entry] { return entry; });
    EXPECT_EQ(ResolveServerHost(system.session, c.configured), c.expected);
  }
}

// The texts of the entries written at the given moment ("mm/dd hh:nn:ss : text").
std::vector<std::string> LoggedTexts(const std::filesystem::path& logFile, const std::string& stamp) {
  const std::string content = cubbet::testing::ReadFile(logFile);
  const std::string prefix = stamp + " : ";
  std::vector<std::string> texts;
  // Splits at each CRLF and skips its two characters: in "A\r\nB\r\n" the lines begin at 0 and 3.
  // Text after the last CRLF is ignored, so an unfinished entry does not count.
  for (std::size_t begin = 0, end; (end = content.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = content.substr(begin, end - begin);
    // For the stamp "05/06 07:08:09" the prefix is 17 characters long. Blank lines, headings and
    // entries of other moments lack it and are dropped.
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
  // A fixed clock makes both the file name and the stamp predictable: May 2024 gives
  // Cubb_2405.log, and the entries begin with 05/06 07:08:09.
  const TDateTime moment = EncodeDateTime({2024, 5, 6, 7, 8, 9, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.official);
    // Created before the system, so the folder is still there while the system is being destroyed.
    cubbet::testing::TempDirectory cgi;
    CubbetSystem system(
        Deployment{}, [moment] { return moment; }, Answering(std::nullopt), [entry = c.entry] { return entry; });
    // Sets the directory by hand, giving the log a place without a start-up whose own lines would
    // carry the same stamp and spoil the comparison.
    system.store.config.Update([&](TConfig& config) { config.CgiDirectory = cgi.path().string(); });
    ResolveServerHost(system.session, "");
    // Compares the whole list, so order and number matter too. A missing official name or address
    // must still produce its line with an empty value.
    EXPECT_EQ(LoggedTexts(cgi.path() / "Cubb_2405.log", "05/06 07:08:09"), c.expected);
  }
}

}  // namespace
}  // namespace cubbet
