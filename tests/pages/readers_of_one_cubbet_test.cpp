// The readers of one cubbet over real HTTP: the contents list, the display window and a download are
// served while another reader is inside the cubbet, and a store waits until the readers are out.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "store/cubbet_table.h"
#include "support/served_site.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using testing::HttpReply;
using testing::SessionOf;

constexpr const char* kModule = "/cubbet/cgi_cubbet.dll";
constexpr int kCubbet = 3;

// True once a writer waits for the lock: a reader that comes after it is held back. The probe is
// made from a thread of its own, which holds nothing.
bool AWriterWaits(RankedSharedMutex& lock) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    bool heldBack = false;
    std::thread([&] {
      std::shared_lock reader(lock, std::try_to_lock);
      heldBack = !reader.owns_lock();
    }).join();
    if (heldBack) return true;
  }
  return false;
}

class ReadersOfOneCubbet : public ::testing::Test {
 protected:
  ReadersOfOneCubbet() {
    testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
    owner = SessionOf(site.Post(std::string(kModule) + "/Logon", "Mode=1&Session=&CubbetNo=3&CubbetPW=Secret").body);
    Post("CubbetCfg",
         "&CubbetName=Box&OwnerPW=%01&PublicPW=&EMail=me%40example.jp&PublicF=0&ObjectF=0&MaxDays=10"
         "&MaxFiles=50&MaxSize=5");
    Post("PutText", "&Title=first&Name=&EMail=&URL=&Message=one");
    Post("PutText", "&Title=second&Name=&EMail=&URL=&Message=two");
  }

  // A form of the owner's session for the cubbet, with the fields given.
  HttpReply Post(const std::string& action, const std::string& fields) {
    return site.Post(std::string(kModule) + "/" + action,
                     "Session=" + owner + "&CubbetNo=" + std::to_string(kCubbet) + fields);
  }

  int StoredContents() { return site.system().store.cubbets.SlotWithRecord(kCubbet)->record.Get()->CurrentFiles; }

  testing::ServedSite site;
  std::string owner;
};

TEST_F(ReadersOfOneCubbet, AreServedWhileAnotherReaderIsInside) {
  ASSERT_EQ(StoredContents(), 2);
  const struct {
    const char* what;
    std::function<HttpReply()> read;
    const char* shows;
  } cases[] = {
      {"the contents list", [&] { return Post("Contents", ""); }, "2 : second</A>"},
      {"the display window", [&] { return Post("GetContent", "&Content=2"); }, "second"},
      {"a download",
       [&] { return site.Get(std::string(kModule) + "/2.txt?Session=" + owner + "&CubbetNo=3&Content=2"); }, "two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply alone = c.read();
    ASSERT_EQ(alone.status, 200);
    ASSERT_NE(alone.body.find(c.shows), std::string::npos);
    // A reader inside the cubbet, as a download or a list in progress.
    std::shared_lock inside(site.system().store.cubbets.SlotWithRecord(kCubbet)->CubbetLock());
    const HttpReply beside = c.read();
    EXPECT_EQ(beside.status, 200);
    EXPECT_EQ(beside.body, alone.body);
  }
}

TEST_F(ReadersOfOneCubbet, AStoreWaitsUntilTheReadersInsideAreOut) {
  const auto slot = site.system().store.cubbets.SlotWithRecord(kCubbet);
  std::future<HttpReply> store;  // waited for once the reader below has left, however the test ends
  std::shared_lock inside(slot->CubbetLock());
  store =
      std::async(std::launch::async, [&] { return Post("PutText", "&Title=third&Name=&EMail=&URL=&Message=three"); });
  ASSERT_TRUE(AWriterWaits(slot->CubbetLock())) << "the store does not wait for the lock, or readers pass it by";
  EXPECT_EQ(StoredContents(), 2);
  inside.unlock();
  const HttpReply stored = store.get();
  EXPECT_EQ(stored.status, 200);
  EXPECT_NE(stored.body.find("3 : third</A>"), std::string::npos);
  EXPECT_EQ(StoredContents(), 3);
}

}  // namespace
}  // namespace cubbet
