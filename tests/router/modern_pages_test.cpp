// The modern look as the module answers: every generated page gains the three lines after its
// <HEAD> and nothing else; without the option every page is the one of the written look.
#include "router/modern_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "router/web_module.h"
#include "support/module_request.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::MakeRequest;
using testing::TestSystem;
using testing::WriteFile;

const std::string kModernLines =
    "<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
    "<LINK rel=\"stylesheet\" href=\"/cubbet/modern.css\">\r\n"
    "<SCRIPT defer src=\"/cubbet/modern.js\"></SCRIPT>\r\n";

Deployment ModernDeployment() {
  Deployment deployment;
  deployment.modernPagesFolder = "/cubbet/";
  return deployment;
}

// A site as its visitors find it: open, with three cubbets.
void OpenSite(TestSystem& t) { WriteFile(t.site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n"); }

// The pages that a new open site answers to the requests, in turn.
std::vector<std::string> AnswerEach(Deployment deployment, const std::vector<Request>& requests) {
  TestSystem t(std::move(deployment));
  OpenSite(t);
  std::vector<std::string> pages;
  for (const Request& request : requests) {
    Response response;
    HandleModuleRequest(*t.system, request, response);
    pages.push_back(response.Content);
  }
  return pages;
}

// The plaza (the page frame), the Cannot Access page and the default page: the same requests to a
// site with the option and to one without.
TEST(ModernPages, EveryGeneratedPageGainsTheThreeLinesAfterItsHeadAndNothingElse) {
  const std::vector<Request> requests = {
      MakeRequest("GET", "/Plaza"),
      MakeRequest("GET", "/Contents", "Session=12345"),
      MakeRequest("GET", ""),
  };
  const std::vector<std::string> writtenPages = AnswerEach({}, requests);
  const std::vector<std::string> modernPages = AnswerEach(ModernDeployment(), requests);

  // Without the option the plaza is the written one, byte for byte.
  EXPECT_TRUE(writtenPages[0].starts_with("<HTML><HEAD><TITLE>Cubbet Plaza</TITLE>\r\n</HEAD>\r\n"));
  EXPECT_EQ(writtenPages[1],
            "<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
            "<H3>アクセス権がありません</H3><HR>\r\n"_sj
            "</BODY></HTML>\r\n");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].PathInfo);
    ASSERT_TRUE(writtenPages[i].starts_with("<HTML><HEAD>")) << writtenPages[i];
    std::string expected = writtenPages[i];
    expected.insert(std::string_view("<HTML><HEAD>").size(), kModernLines);
    EXPECT_EQ(modernPages[i], expected);
  }
}

// What is no generated page goes out as the module made it; and nothing changes with the option off.
TEST(ModernPages, ATextAndAPageOfAnotherHeadStayAsTheyAre) {
  const struct {
    const char* what;
    std::string contentType;
    std::string content;
    std::string_view staticFolder;
  } cases[] = {
      {"a text", "text/plain; charset=Shift_JIS", "<HTML><HEAD>log", "/cubbet/"},
      {"a page of another head", kPageContentType, "<!DOCTYPE html><HTML><HEAD></HEAD></HTML>", "/cubbet/"},
      {"an empty page", kPageContentType, "", "/cubbet/"},
      {"the option off", kPageContentType, "<HTML><HEAD><TITLE>x</TITLE></HEAD></HTML>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Response response;
    response.ContentType = c.contentType;
    response.Content = c.content;
    AddModernHead(response, c.staticFolder);
    EXPECT_EQ(response.Content, c.content);
  }
}

// The folder is the operator's alias, written as an attribute value.
TEST(ModernPages, TheLinesNameTheStaticFolder) {
  EXPECT_EQ(ModernHeadLines("/cubbet/"), kModernLines);
  EXPECT_EQ(ModernHeadLines("/a&b/"),
            "<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
            "<LINK rel=\"stylesheet\" href=\"/a&amp;b/modern.css\">\r\n"
            "<SCRIPT defer src=\"/a&amp;b/modern.js\"></SCRIPT>\r\n");
}

}  // namespace
}  // namespace cubbet
