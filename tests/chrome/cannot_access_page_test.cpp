#include "chrome/cannot_access_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"
#include "platform/http/request.h"
#include "session/session_table.h"
#include "support/test_system.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;

TEST(CannotAccessPage, EveryValueThatNamesNoSessionIsRefusedWithThePageAndALogLine) {
  testing::TestSystem t;
  t.SetCgiDirectory();
  const std::string bodyTag = "<BODY BGCOLOR=\"#FFFFEE\" TEXT=\"#000000\">\r\n";
  t.system->store.page.Update([&](PageParameters& page) { page.Tags.BodyTag = bodyTag; });
  Request request;
  request.RemoteAddr = "10.0.0.5";
  ASSERT_NE(-1, OpenSession(t.system->session, request, "pc1.example.jp"));

  const std::string expected = "<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n" + bodyTag +
                               "<H3>アクセス権がありません</H3><HR>\r\n"_sj + "</BODY></HTML>\r\n";
  std::string log = "CGI_Cubbet System Log <<2003/11>>\r\n\r\n";
  for (const char* text : {"abc", "", "0", "-7", "99999999999", "12abc", " 1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CheckSession(t.system->session, text, request));
    EXPECT_EQ(expected, CannotAccessPage(t.system->store));
    log += "11/20 09:05:33 : === Cannot Access ===\r\n";
  }
  EXPECT_EQ(log, t.Log());
  EXPECT_EQ(1, t.system->store.config.Get()->SessionCount);
}

}  // namespace
}  // namespace cubbet
