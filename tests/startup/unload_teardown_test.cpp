#include "startup/unload_teardown.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "startup/open_store.h"
#include "store/cubbet_table.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;

TEST(UnloadTeardown, LogsTheCloseBannerAndFreesTheTables) {
  testing::TestSystem t;
  t.SetCgiDirectory();
  testing::WriteFile(t.site.path() / "_Cubbet.ini",
                     "[_Cubbet_]\r\nVersion=QZKW304\r\n[_List_]\r\n2=Two\r\n[###_2_###]\r\nName=Two\r\nUsedFlag=1\r\n");
  ASSERT_TRUE(OpenStore(*t.system));
  const auto holder = t.system->store.cubbets.Slot(2);
  ASSERT_NE(holder, nullptr);

  ASSERT_NE(t.system->timer.TimerId(), 0u);

  UnloadTeardown(*t.system);
  // The sweep has ended before the tables go.
  EXPECT_TRUE(t.Log().ends_with(testing::LogAfter({"   < タイマ停止 >"_sj, "<<<---  CGI Cubbet Close  --->>>"})
                                    .substr(std::string("CGI_Cubbet System Log <<2003/11>>\r\n\r\n").size())));
  EXPECT_EQ(t.system->timer.TimerId(), 0u);
  EXPECT_EQ(t.system->store.cubbets.Slot(2), nullptr);
  EXPECT_EQ(t.system->store.cubbetList.Count(), 0u);
  // A handler that still holds the slot keeps a valid record and lock.
  std::lock_guard guard(holder->CubbetLock());
  EXPECT_EQ(holder->record.Get()->Name, "Two");
}

}  // namespace
}  // namespace cubbet
