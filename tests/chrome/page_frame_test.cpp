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

  EXPECT_EQ(PageFrame(t.system->store, title, "", "<H3>body</H3>\r\n"),
            "<HTML><HEAD><TITLE>CGI Cubbet</TITLE>\r\n"
            "</HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
            "<H3>body</H3>\r\n"
            "</BODY></HTML>\r\n");
  EXPECT_EQ(PageFrame(t.system->store, title, "<SCRIPT>f()</SCRIPT>\r\n", "<H3>body</H3>\r\n"),
            "<HTML><HEAD><TITLE>CGI Cubbet</TITLE>\r\n"
            "<SCRIPT>f()</SCRIPT>\r\n"
            "</HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
            "<H3>body</H3>\r\n"
            "</BODY></HTML>\r\n");
}

}  // namespace
}  // namespace cubbet
