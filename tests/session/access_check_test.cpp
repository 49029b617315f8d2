/*
 * Checks whether a request may continue a session when its address differs from the one the
 * session was opened with. The two text helpers come first, since the middle security level
 * compares address prefixes and then host domains. The table then runs CheckAccess on hand-made
 * sessions and counts the host lookups, because a lookup is slow and must happen only when the
 * prefix does not settle the matter. The last tests go through CheckSession and the real session
 * table, covering the removal of a refused session and the locking around a lookup.
 */
#include "session/access_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/request.h"
#include "platform/ranked_mutex.h"
#include "session/host_lookup.h"
#include "session/session_table.h"
#include "support/test_system.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// The separator stays at the end of the prefix. For IPv6, "::" is expanded before the first four
// groups are taken, so "2001:db8::1" gives "2001:db8:0:0:". Leading zeros, upper case and a zone
// such as "%eth0" disappear, an IPv4-mapped address is treated as IPv4, and malformed text gives
// an empty prefix.
TEST(AddressPrefix, UpToTheLastDotForIpv4AndTheSlash64ForIpv6) {
  const struct {
    const char* address;
    const char* prefix;
  } cases[] = {
      {"192.168.10.25", "192.168.10."},
      {"10.0.0.5", "10.0.0."},
      {"localhost", ""},
      {"", ""},
      {"2001:db8:0:1::5", "2001:db8:0:1:"},
      {"2001:0db8:0000:0001:0:0:0:9", "2001:db8:0:1:"},
      {"2001:DB8:0:1:ffff::", "2001:db8:0:1:"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:"},
      {"2001:db8::1", "2001:db8:0:0:"},
      {"::1", "0:0:0:0:"},
      {"fe80::1%eth0", "fe80:0:0:0:"},
      {"::ffff:192.0.2.7", "192.0.2."},
      {"2001:db8::zz", ""},
      {"2001:db8:1", ""},
  };
  // Streams the address into the failure message, since the two compared prefixes would not say
  // which row failed.
  for (const auto& c : cases) EXPECT_EQ(c.prefix, AddressPrefix(c.address)) << c.address;
}

// A host that is itself a bare domain loses its first label as well, so "example.jp" gives "jp".
// No dot, or nothing after it, gives an empty text.
TEST(HostDomain, TheTextAfterTheFirstDot) {
  const struct {
    const char* host;
    const char* domain;
  } cases[] = {
      {"pc12.sales.example.jp", "sales.example.jp"},
      {"example.jp", "jp"},
      {"pc1", ""},
      {"", ""},
      {"pc1.", ""},
      {".example.jp", "example.jp"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.domain, HostDomain(c.host)) << c.host;
}

// A system whose resolver answers from a table and counts its calls. Lookups run the resolver on
// workers that may outlive the test, so everything it uses is shared with them.
struct ResolvingSystem {
  // The resolver owns the table and a share of the counter instead of pointing into this object,
  // so a worker that finishes late still has valid data.
  explicit ResolvingSystem(std::map<std::string, std::string> names)
      : system(
            Deployment{}, LocalNow,
            [table = std::move(names), counter = calls](const std::string& address) {
              // Counts before searching, so a lookup that finds no name is counted too.
              ++*counter;
              const auto found = table.find(address);
              return found == table.end() ? std::nullopt : std::optional(found->second);
            },
            testing::FakeServerHost()) {}

  void SetLevels(std::uint8_t userSecurity, std::uint8_t configSecurity) {
    system.store.config.Update([&](TConfig& config) {
      config.UserSecurity = userSecurity;
      config.ConfigSecurity = configSecurity;
    });
  }

  // Declared before the system because the resolver copies this pointer while the system is being
  // constructed.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  CubbetSystem system;
};

TEST(CheckAccess, TheLevelsOfTheSessionsKind) {
  // The text stored in place of a host name when the lookup found none. One row gives it to both
  // sides to show that two unknown hosts do not count as the same domain.
  const std::string marker = HostNotFoundMarker();
  const struct {
    const char* name;
    std::uint8_t userSecurity;
    std::uint8_t configSecurity;
    std::uint8_t accessKind;
    std::string storedAddr;
    std::string storedHost;
    const char* requestAddr;
    std::map<std::string, std::string> names;
    bool accepted;
    // Calls expected to the resolver. It stays 0 wherever the level, the prefix or the stored
    // marker already decides.
    int lookups;
  } cases[] = {
      {"level 0 accepts any address", 0, 0, kOwner, "10.0.0.5", "pc1.sales.example.jp", "192.0.2.99", {}, true, 0},
      {"level 2 accepts the same address", 2, 2, kOwner, "10.0.0.6", "pc1.sales.example.jp", "10.0.0.6", {}, true, 0},
      {"level 2 refuses another address", 2, 2, kOwner, "10.0.0.6", "pc1.sales.example.jp", "10.0.0.5", {}, false, 0},
      {"level 1, same prefix, no lookup", 1, 1, kOwner, "10.0.0.5", "pc1.sales.example.jp", "10.0.0.6", {}, true, 0},
      {"level 1, other prefix, same domain",
       1,
       1,
       kShared,
       "10.0.0.5",
       "pc1.sales.example.jp",
       "10.0.1.5",
       {{"10.0.1.5", "pc9.sales.example.jp"}},
       true,
       1},
      {"level 1, other prefix, other domain",
       1,
       1,
       kShared,
       "10.0.0.5",
       "pc1.sales.example.jp",
       "10.0.1.5",
       {{"10.0.1.5", "pc9.other.example.jp"}},
       false,
       1},
      {"level 1, other prefix, no name found",
       1,
       1,
       kVisitor,
       "10.0.0.5",
       "pc1.sales.example.jp",
       "10.0.1.5",
       {},
       false,
       1},
      {"level 1, stored DNS marker refuses without a lookup",
       1,
       1,
       kVisitor,
       "10.0.0.5",
       marker,
       "10.0.1.5",
       {{"10.0.1.5", marker}},
       false,
       0},
      {"level 1, two names without a dot", 1, 1, kOwner, "10.0.0.5", "pc1", "10.0.1.5", {{"10.0.1.5", "pc2"}}, true, 1},
      {"level 1, a stored name without a dot and no name found",
       1,
       1,
       kOwner,
       "10.0.0.5",
       "pc1",
       "10.0.1.5",
       {},
       true,
       1},
      {"level 1, IPv6 in the same /64 spelt differently",
       1,
       1,
       kOwner,
       "2001:db8:0:1::5",
       "pc1.sales.example.jp",
       "2001:0db8:0000:0001:0:0:0:9",
       {},
       true,
       0},
      {"level 1, IPv6 in another /64",
       1,
       1,
       kOwner,
       "2001:db8:0:1::5",
       "pc1.sales.example.jp",
       "2001:db8:0:2::5",
       {{"2001:db8:0:2::5", "pc2.other.example.jp"}},
       false,
       1},
      {"level 1, IPv6 in another /64 of the same domain",
       1,
       1,
       kOwner,
       "2001:db8:0:1::5",
       "pc1.sales.example.jp",
       "2001:db8:0:2::5",
       {{"2001:db8:0:2::5", "pc2.sales.example.jp"}},
       true,
       1},
      {"another level refuses", 3, 3, kOwner, "10.0.0.5", "pc1.sales.example.jp", "10.0.0.5", {}, false, 0},
      {"ConfigSecurity governs an administrator", 0, 2, kAdministrator, "10.0.0.5", "pc1", "10.0.0.6", {}, false, 0},
      {"UserSecurity does not govern an administrator",
       2,
       0,
       kAdministrator,
       "10.0.0.5",
       "pc1",
       "10.0.0.6",
       {},
       true,
       0},
      {"UserSecurity governs an owner", 2, 0, kOwner, "10.0.0.5", "pc1", "10.0.0.6", {}, false, 0},
      {"UserSecurity governs a session not yet bound", 2, 0, kNotYetBound, "10.0.0.5", "pc1", "10.0.0.6", {}, false, 0},
      {"ConfigSecurity does not govern a session not yet bound",
       0,
       2,
       kNotYetBound,
       "10.0.0.5",
       "pc1",
       "10.0.0.6",
       {},
       true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvingSystem r(c.names);
    r.SetLevels(c.userSecurity, c.configSecurity);
    // The entry is built by hand and not put into the table, so the verdict rests on its stored
    // address, host and kind.
    const SessionRef session{1, std::make_shared<SessionEntry>(12345, c.storedAddr, c.storedHost, c.accessKind)};
    EXPECT_EQ(c.accepted, CheckAccess(r.system.session, session, c.requestAddr));
    EXPECT_EQ(c.lookups, *r.calls);
  }
}

TEST(CheckAccess, AnAdministratorKindInAVisitorSlotIsGovernedByConfigSecurity) {
  ResolvingSystem r({});
  r.SetLevels(0, 2);
  Request request;
  request.RemoteAddr = "10.0.0.5";
  const int slot = OpenSession(r.system.session, request, "pc1");
  // The reference shares ownership of the entry, so it can still be used after the table gives up
  // the slot.
  const SessionRef session = SessionAt(r.system.session, slot);
  const std::string id = std::to_string(session.entry->SessionId);
  request.RemoteAddr = "10.0.0.6";

  EXPECT_TRUE(CheckSession(r.system.session, id, request));
  session.entry->Binding = {kAdministrator, 0};
  EXPECT_FALSE(CheckSession(r.system.session, id, request));
  // A refusal in CheckSession also empties the slot, so the id cannot be tried again from another
  // address.
  EXPECT_FALSE(SessionAt(r.system.session, slot));
}

TEST(CheckAccess, NoSessionLockIsHeldWhileTheClientsHostIsLookedUp) {
  // Starts as null because the resolver must exist before the system whose lock it probes. While
  // it is null, the resolver skips the probe.
  auto sessionLock = std::make_shared<std::atomic<RankedMutex*>>(nullptr);
  auto lockWasFree = std::make_shared<std::atomic<bool>>(false);
  CubbetSystem system(
      Deployment{}, LocalNow,
      [sessionLock, lockWasFree](const std::string&) -> std::optional<std::string> {
        if (RankedMutex* lock = sessionLock->load()) {
          // Tries the lock without waiting, so a lock held by the checking thread is reported as
          // false instead of stalling the worker. The probe releases it again at the end of the
          // block.
          std::unique_lock probe(*lock, std::try_to_lock);
          *lockWasFree = probe.owns_lock();
        }
        return "pc9.sales.example.jp";
      },
      testing::FakeServerHost());
  // Level 1 is the one that looks up hosts; at the other levels the resolver would not run and
  // nothing would be probed.
  system.store.config.Update([](TConfig& config) { config.UserSecurity = 1; });
  Request request;
  request.RemoteAddr = "10.0.0.5";
  const SessionRef session = SessionAt(system.session, OpenSession(system.session, request, "pc1.sales.example.jp"));
  *sessionLock = &system.session.sessionLock;

  request.RemoteAddr = "10.0.1.5";
  EXPECT_TRUE(CheckSession(system.session, std::to_string(session.entry->SessionId), request));
  // The flag starts as false, so this also proves that the resolver ran and reached the probe.
  EXPECT_TRUE(*lockWasFree);
}

}  // namespace
}  // namespace cubbet
