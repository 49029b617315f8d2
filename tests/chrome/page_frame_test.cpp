#include "chrome/page_frame.h"

#include <gtest/gtest.h>

#include "support/test_system.h"

namespace cubbet {
namespace {

TEST(PageFrame, WrapsTheBodyInTheHeadAndTheBodyTag) {
  testing::TestSystem t;
  t.system->store.page.Update(
      [](PageParameters& p) { p.Tags.BodyTag = "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"; });
  const std::string title = "<TITLE>CGI Cubbet</TITLE>\r\n";
  const std::string body = "<H3>body</H3>\r\n";
  const struct {
    std::string script;
    std::string page;
  } cases[] = {
      {"",
       "<HTML><HEAD><TITLE>CGI Cubbet</TITLE>\r\n"
       "</HEAD>\r\n"
       "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
       "<H3>body</H3>\r\n"
       "</BODY></HTML>\r\n"},
      {"<SCRIPT>f()</SCRIPT>\r\n",
       "<HTML><HEAD><TITLE>CGI Cubbet</TITLE>\r\n"
       "<SCRIPT>f()</SCRIPT>\r\n"
       "</HEAD>\r\n"
       "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
       "<H3>body</H3>\r\n"
       "</BODY></HTML>\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageFrame(t.system->store, title, c.script, body), c.page);
    // The same frame around a body written in place.
    std::string page;
    BeginPageFrame(page, t.system->store, title, c.script);
    page += body;
    EndPageFrame(page);
    EXPECT_EQ(page, c.page);
  }
}

}  // namespace
}  // namespace cubbet
