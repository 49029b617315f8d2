/*
 * Checks the download page below the HTTP layer by running the router or the handler on a built
 * request and reading the Response it fills in. The fixture adds a text and a file to a prepared
 * cubbet and opens an owner's session. A successful download is recognised by its FileBody, a
 * missing content by the contents list with a note, and a refused session by the Cannot Access
 * page. The marks left on the session entry show how far a request got.
 */
#include "pages/download_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_with_contents.h"
#include "platform/cp932.h"
#include "router/default_routing.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/session_marks.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::BytesOf;
using testing::kCubbetInUse;
using testing::kOtherCubbet;
using Headers = std::vector<std::pair<std::string, std::string>>;

class Download : public testing::CubbetWithContents {
 protected:
  Download() : owner(Session(kOwner)) {
    // Sets the cubbet's last used number, so the two contents stored next become 12 and 13
    // whatever the base fixture holds.
    Change([](CubbetRecord& r) { r.FileNumber = 11; });
    Store("", "two\r\nlines");                  // 12
    Store("photo.jpg", testing::BinaryData());  // 13
  }

  Response Get(const std::string& query, const std::string& fileName = "photo.jpg") {
    return site.Run(DefaultRouting, site.Get("/" + fileName, query));
  }
  // Takes cubbet and content as text, not numbers, so that malformed values such as "4x" or "x"
  // can be sent.
  Response Get(const std::string& session, const std::string& cubbetNo, const std::string& content) {
    return Get("Session=" + session + "&CubbetNo=" + cubbetNo + "&Content=" + content);
  }

  // Builds the expected page from the state at the moment of the call. Call it after the request
  // under test and while the session is still open, since the list is made for the entry that
  // FindSession returns.
  std::string NoFilePage(const std::string& session) {
    return PageFrame(system().store, "<TITLE>List of Cubbet Contents</TITLE>\r\n", GetContentScript(),
                     PageBanner(system().store) + "<H3>ファイルが存在しません</H3>\r\n"_sj +
                         ContentsListPage(system(), FindSession(system().session, session), kCubbetInUse, session));
  }

  std::string owner;
};

TEST_F(Download, TextAndFileContentsAreSentAsAttachmentsWithTheirStoredBytes) {
  const struct {
    std::string content;
    std::string name;
    std::string bytes;
  } cases[] = {
      {"12", "12.txt", "two\r\nlines"},
      {"13", "photo.jpg", testing::BinaryData()},
  };
  for (const auto& c : cases) {
    const Response response = Get(owner, "4", c.content);
    EXPECT_EQ(response.Status, 200) << c.name;
    EXPECT_EQ(response.ContentType, "application/x-octet-stream") << c.name;
    // The whole header list is compared, so an additional custom header would fail the test too.
    EXPECT_EQ(
        response.CustomHeaders,
        (Headers{{"Content-Disposition", "attachment; filename=\"" + c.name + "\"; filename*=UTF-8''" + c.name}}));
    // The bytes travel in FileBody alone; text in Content as well would give the reply two bodies.
    EXPECT_EQ(response.Content, "") << c.name;
    ASSERT_TRUE(response.FileBody) << c.name;
    EXPECT_EQ(BytesOf(*response.FileBody), c.bytes) << c.name;
  }
  EXPECT_TRUE(testing::StampedAndNotBusy(*FindSession(system().session, owner).entry));
}

TEST_F(Download, TheDownloadActionSendsTheSameAsTheLinkThroughTheDefaultAction) {
  const Response response =
      site.Run(DownloadHandler, site.Get("/Download", "Session=" + owner + "&CubbetNo=4&Content=13"));
  ASSERT_TRUE(response.FileBody);
  EXPECT_EQ(BytesOf(*response.FileBody), testing::BinaryData());
}

TEST_F(Download, AContentThatIsNotListedOrWhoseFileIsGoneGetsTheListWithANote) {
  Store("gone.bin", "data");     // 14
  Store("removed.bin", "data");  // 15
  // The two contents are lost in different ways: 14 keeps its record but has no file on disk, 15
  // has lost its record. Both must end in the same page as numbers that are unknown or unreadable.
  std::filesystem::remove(FolderPath() + "/14_gone.bin");
  Remove(15);
  for (const std::string content : {"14", "15", "99", "0", "-1", "x", ""}) {
    const Response response = Get(owner, "4", content);
    EXPECT_FALSE(response.FileBody) << content;
    EXPECT_EQ(response.ContentType, "text/html; charset=Shift_JIS") << content;
    EXPECT_TRUE(response.CustomHeaders.empty()) << content;
    EXPECT_EQ(response.Content, NoFilePage(owner)) << content;
  }
  EXPECT_TRUE(testing::StampedAndNotBusy(*FindSession(system().session, owner).entry));
}

TEST_F(Download, TheAdministratorAnyCubbetInUseEveryOtherSessionOnlyItsOwn) {
  const struct {
    const char* what;
    std::uint8_t kind;
    int boundTo;
    // Kept as text so that a row can hold "4x", which must be refused and not read as 4.
    std::string cubbetNo;
    bool sends;
  } cases[] = {
      {"the owner", kOwner, kCubbetInUse, "4", true},
      {"a shared session", kShared, kCubbetInUse, "4", true},
      {"a visitor", kVisitor, kCubbetInUse, "4", true},
      {"the administrator, bound elsewhere", kAdministrator, kOtherCubbet, "4", true},
      {"the owner of another cubbet", kOwner, kOtherCubbet, "4", false},
      {"a visitor of another cubbet", kVisitor, kOtherCubbet, "4", false},
      {"a session not yet bound", kNotYetBound, 0, "4", false},
      {"a session that gave up its cubbet", kOwner, -1, "4", false},
      {"the administrator, a cubbet not in use", kAdministrator, 5, "5", false},
      {"the administrator, number 0", kAdministrator, 0, "0", false},
      {"the administrator, number 101", kAdministrator, 101, "101", false},
      {"the administrator, no number", kAdministrator, kCubbetInUse, "4x", false},
  };
  for (const auto& c : cases) {
    const std::string session = Session(c.kind, c.boundTo);
    const Response response = Get(session, c.cubbetNo, "13");
    EXPECT_EQ(static_cast<bool>(response.FileBody), c.sends) << c.what;
    if (!c.sends) {
      EXPECT_EQ(response.Content, site.CannotAccess()) << c.what;
      EXPECT_TRUE(response.CustomHeaders.empty()) << c.what;
      // A tick still at 0 shows that the refused request did not count as use of the session.
      EXPECT_EQ(FindSession(system().session, session).entry->LastTick, 0u) << c.what;
    }
  }
  for (const std::string session : {"", "12345678", "x"}) {
    const Response response = Get(session, "4", "13");
    EXPECT_FALSE(response.FileBody) << session;
    EXPECT_EQ(response.Content, site.CannotAccess()) << session;
  }
}

TEST_F(Download, ACubbetReleasedAfterTheCheckIsNoLongerRead) {
  {
    // The inner block drops the lock before the request runs; a handler taking the same lock on
    // this thread could not go on otherwise.
    const auto slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
    std::lock_guard guard(slot->CubbetLock());
    slot->MarkReleased();
  }
  const Response response = Get(owner, "4", "13");
  EXPECT_FALSE(response.FileBody);
  EXPECT_EQ(response.Content, site.CannotAccess());
  // The refusal must also give the session back, or it would stay marked as in use after this
  // request.
  EXPECT_FALSE(FindSession(system().session, owner).entry->Busy);
}

}  // namespace
}  // namespace cubbet
