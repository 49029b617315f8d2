#include "pages/object_data_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/url_encoding.h"
#include "pages/cubbet_with_contents.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/session_marks.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::BytesOf;
using testing::kCubbetInUse;
using testing::kOtherCubbet;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Expected on refusals as well as on served files, so the tests below name it in both.
const std::pair<std::string, std::string> kSandbox{"Content-Security-Policy", "sandbox"};

class ObjectData : public testing::CubbetWithContents {
 protected:
  ObjectData() : owner(Session(kOwner)) {}

  // Only the file name is percent-encoded, because the cases put backslashes, a NUL byte and CP932
  // bytes into it. The other three values go into the query as they are.
  Response Get(const std::string& session, const std::string& cubbetNo, const std::string& content,
               const std::string& fileName) {
    return site.Run(ObjectDataHandler,
                    site.Get("/ObjectData", "Session=" + session + "&CubbetNo=" + cubbetNo + "&Content=" + content +
                                                "&FileName=" + PercentEncode(fileName)));
  }

  std::string owner;
};

TEST_F(ObjectData, TheFileGoesOutInlineAsTheMediaTypeOfItsExtensionInASandbox) {
  const struct {
    std::string name;
    std::string type;
    std::string disposition;
  } cases[] = {
      // Inline, so that a browser shows a document in the OBJECT element instead of saving it.
      {"photo.jpg", "image/jpeg", "inline; filename=\"photo.jpg\"; filename*=UTF-8''photo.jpg"},
      {"PHOTO.JPEG", "image/jpeg", "inline; filename=\"PHOTO.JPEG\"; filename*=UTF-8''PHOTO.JPEG"},
      {"anim.gif", "image/gif", "inline; filename=\"anim.gif\"; filename*=UTF-8''anim.gif"},
      {"page.html", "text/html", "inline; filename=\"page.html\"; filename*=UTF-8''page.html"},
      {"notes.txt", "text/plain", "inline; filename=\"notes.txt\"; filename*=UTF-8''notes.txt"},
      {"setup.exe", "application/x-octet-stream", "inline; filename=\"setup.exe\"; filename*=UTF-8''setup.exe"},
      {"README", "application/x-octet-stream", "inline; filename=\"README\"; filename*=UTF-8''README"},
      // The trail bytes 0x5C of 予 and 表 are no backslashes of a path.
      {"予定表.jpg"_sj, "image/jpeg",
       "inline; filename=\"\x97\\\\\x92\xE8\x95\\\\.jpg\"; filename*=UTF-8''%E4%BA%88%E5%AE%9A%E8%A1%A8.jpg"},
  };
  for (const auto& c : cases) {
    const std::string data = testing::BinaryData() + c.name;
    const ContentRecord stored = Store(c.name, data);
    const Response response = Get(owner, "4", std::to_string(stored.Number), c.name);
    EXPECT_EQ(response.ContentType, c.type) << c.type;
    EXPECT_EQ(response.CustomHeaders, (Headers{{"Content-Disposition", c.disposition}, kSandbox})) << c.type;
    ASSERT_TRUE(response.FileBody) << c.type;
    EXPECT_EQ(BytesOf(*response.FileBody), data) << c.type;
  }
  // The embedding is no use of the session.
  EXPECT_TRUE(testing::UnstampedAndNotBusy(*FindSession(system().session, owner).entry));
}

TEST_F(ObjectData, ARefusalOrANameOfNoFileGetsAnEmptyResponse) {
  Store("photo.jpg", "data");  // 1
  // This file really exists under number 2, so the refusal of its name below comes from the two
  // dots and not from a missing file.
  Store("a..b.jpg", "data");   // 2
  const std::string bound = Session(kAdministrator, kOtherCubbet);
  const std::string other = Session(kOwner, kOtherCubbet);
  // Most rows differ from a request that would succeed in a single value, which makes that value
  // the reason for the refusal.
  const struct {
    const char* what;
    std::string session;
    std::string cubbetNo;
    std::string content;
    std::string fileName;
  } cases[] = {
      {"a backslash", owner, "4", "1", "x\\photo.jpg"},
      {"a slash", owner, "4", "1", "x/photo.jpg"},
      {"a colon", owner, "4", "1", "c:photo.jpg"},
      {"a way up", owner, "4", "1", "../_4_/1_photo.jpg"},
      {"two dots", owner, "4", "2", "a..b.jpg"},
      {"only two dots", owner, "4", "1", ".."},
      {"no name", owner, "4", "1", ""},
      // Cut at the NUL, the path would name 1_photo.jpg.
      {"a NUL byte", owner, "4", "1", std::string("photo.jpg\0.txt", 14)},
      {"another content's number", owner, "4", "2", "photo.jpg"},
      {"no content number", owner, "4", "x", "photo.jpg"},
      {"no session", "", "4", "1", "photo.jpg"},
      {"an unknown session", "12345678", "4", "1", "photo.jpg"},
      {"the owner of another cubbet", other, "4", "1", "photo.jpg"},
      {"the administrator, a cubbet not in use", bound, "5", "1", "photo.jpg"},
      {"the administrator, number 0", bound, "0", "1", "photo.jpg"},
      {"the administrator, number 101", bound, "101", "1", "photo.jpg"},
  };
  for (const auto& c : cases) {
    const Response response = Get(c.session, c.cubbetNo, c.content, c.fileName);
    EXPECT_FALSE(response.FileBody) << c.what;
    EXPECT_EQ(response.Content, "") << c.what;
    EXPECT_EQ(response.CustomHeaders, Headers{kSandbox}) << c.what;
  }
  // The counterpart to the refused administrator rows: the same session, bound to another cubbet,
  // does get the file of cubbet 4, so those rows fail by their cubbet number.
  EXPECT_TRUE(Get(bound, "4", "1", "photo.jpg").FileBody);
}

}  // namespace
}  // namespace cubbet
