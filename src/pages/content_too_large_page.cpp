#include "pages/content_too_large_page.h"

#include <string_view>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/upload_limit.h"
#include "platform/cp932.h"
#include "system/cubbet_system.h"

namespace cubbet {

using namespace literals;

namespace {

constexpr int kContentTooLargeStatus = 413;
constexpr std::string_view kTitleElement = "<TITLE>Send File</TITLE>\r\n";

}  // namespace

// No session is known: the body that names it was never read. The link leads back into the site.
void AnswerContentTooLarge(const CubbetSystem& system, Response& response) {
  std::string body = PageBanner(system.store);
  body += "<H3>ファイルが大きすぎます</H3>\r\n"_sj;
  body += "送信できるファイルは "_sj + MegabytesText(system.deployment().maxUpload) + " MBytes 以内です<HR>\r\n"_sj;
  body += "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>\r\n"_sj;
  response.Status = kContentTooLargeStatus;
  response.Content = PageFrame(system.store, kTitleElement, "", body);
}

}  // namespace cubbet
