// Contents downloaded over real HTTP, as a browser follows the links of the contents list: the
// stored bytes, both forms of the attachment's name, byte ranges, and the embedding of a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "common/url_encoding.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "store/content_index.h"
#include "support/patterned_bytes.h"
#include "support/served_site.h"
#include "system/cubbet_system.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

using testing::PatternedBytes;
using namespace literals;
using testing::HttpReply;
using testing::SessionOf;

// Starts a whole site behind a real port and checks the status, headers and body of its replies to
// raw GET requests and posted forms. The fixture claims cubbet 3 through the pages, keeps the
// owner's session text and puts four contents straight into the store, so the tests can name them
// by number. Each test then builds a link or an ObjectData target from session, cubbet and content
// number. A derived fixture starts the same site with the modern pages turned on, and one shared
// helper checks the same files under both settings.
constexpr const char* kModule = "/cubbet/cgi_cubbet.dll";
// Has to lie within the MaxCubbet=5 that the fixture writes; some targets below spell the number
// out as CubbetNo=3.
constexpr int kCubbet = 3;
// The object's own sandbox and the frame policy of every answer, in one policy.
constexpr const char* kSandboxedObjectPolicy = "sandbox; frame-ancestors 'self'";

// The files that the modern look embeds, each with the type it goes out as with --modern-pages;
// without the option the written table knows none of them.
const struct {
  // Goes unescaped into the query and into both forms of the expected Content-Disposition, so a
  // name added here must be plain ASCII without spaces, quotes or backslashes. The order matters
  // too: the files are stored after the fixture's four contents, so clip.webm, sixth in the table,
  // becomes content 10, which the range test asks for.
  std::string name;
  std::string modernType;
} kCurrentFiles[] = {
    {"shot.png", "image/png"},        {"shot.webp", "image/webp"}, {"logo.svg", "image/svg+xml"},
    {"paper.pdf", "application/pdf"}, {"clip.mp4", "video/mp4"},   {"clip.webm", "video/webm"},
    {"clip.ogv", "video/ogg"},        {"song.ogg", "audio/ogg"},   {"song.oga", "audio/ogg"},
    {"talk.m4a", "audio/mp4"},
};

// An SVG that would run script if it were ever opened as a document outside its sandbox.
const std::string kScriptedSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><script>alert(1)</script></svg>";

// Gives each test a site of its own, a claimed cubbet and four stored contents. The large content
// has 3 * 1024 * 1024 + 5 = 3145733 bytes, a little past a round size, so a reply cut off at a
// whole block would show.
class DownloadOverHttp : public ::testing::Test {
 protected:
  explicit DownloadOverHttp(Deployment deployment = {})
      : site(std::move(deployment)), large(PatternedBytes(3 * 1024 * 1024 + 5)) {
    testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
    // Claiming comes before storing, because Store dereferences the slot that SlotWithRecord gives
    // for this cubbet.
    owner = Claim(kCubbet);
    // Contents are numbered in the order they are stored, and the tests use the numbers as
    // literals. A further content belongs at the end, and the starting count in
    // ExpectTheCurrentFilesSentAs then has to rise with it.
    Store("予定表.bin"_sj, large);                             // 1
    Store("say \"hi\".txt", "quoted");                         // 2
    // Without a file name the record is a text message, not a file; its download is expected under
    // a name made from its number, 3.txt.
    Store("", "a message\r\n");                                // 3
    // The length is given because the data holds a zero byte: built from the literal alone, the
    // string would end after three bytes.
    Store("photo.jpg", std::string("\xFF\xD8\xFF\0jpeg", 8));  // 4
  }

  // Claims and sets up cubbet n through its pages; the owner's session.
  std::string Claim(int n) {
    const std::string number = std::to_string(n);
    // The empty Session field asks for a new session, whose text is then read out of the returned
    // page; the settings form below has to carry it.
    const std::string session = SessionOf(
        site.Post(std::string(kModule) + "/Logon", "Mode=1&Session=&CubbetNo=" + number + "&CubbetPW=pw").body);
    site.Post(std::string(kModule) + "/CubbetCfg",
              "Session=" + session + "&CubbetNo=" + number +
                  "&CubbetName=Box&OwnerPW=%01&PublicPW=&EMail=me%40example.jp&PublicF=0&ObjectF=1"
                  "&MaxDays=10&MaxFiles=50&MaxSize=5");
    return session;
  }

  // Goes past the upload page and writes through PutContent, so the stored bytes are exactly those
  // given. A failed ASSERT leaves only this function, and the test goes on without the content.
  void Store(const std::string& fileName, const std::string& data) {
    ContentRecord record = NewContentRecord(site.system(), Request{}, {"title", "", "", ""});
    record.IsFile = !fileName.empty();
    record.FileName = fileName;
    const auto slot = site.system().store.cubbets.SlotWithRecord(kCubbet);
    ASSERT_TRUE(PutContent(site.system(), *slot, kCubbet, record, data));
  }

  // Takes a content out of the index as if another visitor had deleted it. The cubbet's lock is
  // held from opening the index to removing the record, so that the position found still fits when
  // it is used.
  void Remove(int contentNumber) {
    const auto slot = site.system().store.cubbets.SlotWithRecord(kCubbet);
    std::lock_guard guard(slot->CubbetLock());
    ContentIndex index = OpenContentIndex(site.system().store, kCubbet);
    const auto [found, record] = FindContentRecord(index, contentNumber);
    // Position 0 means that no record has this number; stopping here keeps it from being passed on
    // as a position to remove.
    ASSERT_NE(found, 0);
    RemoveContentRecord(site.system().store, kCubbet, index, found, record);
  }

  // The link of the contents list, below the module.
  std::string Link(const std::string& name, int content, const std::string& session) {
    // The names contain Shift_JIS bytes, spaces and quotes, which would break the request line if
    // they went out as they are.
    return std::string(kModule) + "/" + PercentEncode(name) + "?Session=" + session +
           "&CubbetNo=" + std::to_string(kCubbet) + "&Content=" + std::to_string(content);
  }

  // The extra headers are spliced in just before the last header, so each one passed in must end
  // with its own \r\n.
  HttpReply Get(const std::string& target, const std::string& headers = {}) {
    return testing::SendRawRequest(
        site.Port(), "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "Connection: close\r\n\r\n");
  }

  // Stores each file of a type that only the modern look knows and fetches its object data as the
  // display window does: the type it goes out as, in a sandbox, and its bytes.
  void ExpectTheCurrentFilesSentAs(bool modern) {
    // The fixture has used numbers 1 to 4. The count is raised inside the request below, so the
    // first file of the table is asked for as content 5.
    int content = 4;
    for (const auto& file : kCurrentFiles) {
      SCOPED_TRACE(file.name);
      // Each file's bytes contain its own name, so a reply that carried another file's data would
      // not match.
      const std::string bytes = file.name == "logo.svg" ? kScriptedSvg : "bytes of " + file.name;
      Store(file.name, bytes);
      const HttpReply object = Get(std::string(kModule) + "/ObjectData?Session=" + owner +
                                   "&CubbetNo=3&Content=" + std::to_string(++content) + "&FileName=" + file.name);
      EXPECT_EQ(object.status, 200);
      EXPECT_EQ(object.Header("Content-Type"), modern ? file.modernType : "application/x-octet-stream");
      EXPECT_EQ(object.Header("Content-Security-Policy"), kSandboxedObjectPolicy);
      EXPECT_EQ(object.Header("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(object.Header("Content-Disposition"),
                "inline; filename=\"" + file.name + "\"; filename*=UTF-8''" + file.name);
      EXPECT_EQ(object.body, bytes);
    }
  }

  testing::ServedSite site;
  std::string owner;
  std::string large;
};

class ModernDownloadOverHttp : public DownloadOverHttp {
 protected:
  // Static because it runs as an argument to the base constructor, before any part of the object
  // exists.
  static Deployment Modern() {
    Deployment deployment;
    deployment.modernPagesFolder = "/cubbet/";
    return deployment;
  }
  ModernDownloadOverHttp() : DownloadOverHttp(Modern()) {}
};

TEST_F(DownloadOverHttp, EveryContentArrivesByteForByteUnderBothFormsOfItsName) {
  ASSERT_FALSE(owner.empty());
  const struct {
    std::string name;
    int content;
    std::string bytes;
    // Bytes as sent, in the server's code page. In the first name two characters end in the byte
    // 5C, a backslash, and the quoted form doubles it: 97 5C 92 E8 95 5C is expected as 97 5C 5C
    // 92 E8 95 5C 5C. The second form holds the same name as percent-encoded UTF-8.
    std::string disposition;
  } cases[] = {
      {"予定表.bin"_sj, 1, large,
       "attachment; filename=\"\x97\\\\\x92\xE8\x95\\\\.bin\"; filename*=UTF-8''%E4%BA%88%E5%AE%9A%E8%A1%A8.bin"},
      {"say \"hi\".txt", 2, "quoted",
       "attachment; filename=\"say \\\"hi\\\".txt\"; filename*=UTF-8''say%20%22hi%22.txt"},
      {"3.txt", 3, "a message\r\n", "attachment; filename=\"3.txt\"; filename*=UTF-8''3.txt"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Get(Link(c.name, c.content, owner));
    EXPECT_EQ(reply.status, 200) << c.content;
    EXPECT_EQ(reply.Header("Content-Type"), "application/x-octet-stream") << c.content;
    EXPECT_EQ(reply.Header("Content-Disposition"), c.disposition) << c.content;
    EXPECT_EQ(reply.Header("Accept-Ranges"), "bytes") << c.content;
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << c.content;
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(c.bytes.size())) << c.content;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both operands on a mismatch, here
    // some three megabytes each.
    EXPECT_TRUE(reply.body == c.bytes) << "content " << c.content << " differs from the stored bytes";
  }
  // The Download action, by any method, sends the same.
  const HttpReply posted = site.Post(std::string(kModule) + "/Download?Session=" + owner + "&CubbetNo=3&Content=2", "");
  // Session, cubbet and content travel in the query string of the POST while its form is empty.
  EXPECT_EQ(posted.body, "quoted");
}

TEST_F(DownloadOverHttp, OneRangeOfTheFileIsAnsweredSoThatADownloadCanResume) {
  const std::string size = std::to_string(large.size());
  const std::uint64_t end = large.size();
  const struct {
    const char* what;
    std::string range;
    int status;
    std::string contentRange;  // empty: none
    std::string body;
  } cases[] = {
      {"the first bytes", "bytes=0-99", 206, "bytes 0-99/" + size, large.substr(0, 100)},
      {"the last bytes", "bytes=-100", 206,
       "bytes " + std::to_string(end - 100) + "-" + std::to_string(end - 1) + "/" + size, large.substr(end - 100)},
      {"an open end", "bytes=1048576-", 206, "bytes 1048576-" + std::to_string(end - 1) + "/" + size,
       large.substr(1048576)},
      {"beyond the end", "bytes=" + size + "-", 416, "bytes */" + size, ""},
      {"several ranges", "bytes=0-9,100-109", 200, "", large},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Get(Link("予定表.bin"_sj, 1, owner), "Range: " + c.range + "\r\n");
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.Header("Content-Range"), c.contentRange) << c.what;
    EXPECT_EQ(reply.Header("Accept-Ranges"), "bytes") << c.what;
    // What a 416 reply carries as its body is left open here.
    if (c.status != 416) {
      EXPECT_TRUE(reply.body == c.body) << c.what << ": the body differs";
    }
  }
  // A resumption names the version it began with.
  const std::string tag = Get(Link("予定表.bin"_sj, 1, owner)).Header("ETag");
  // The tag matches the unchanged file, so the range is honoured and the last 145733 bytes arrive.
  // By the HTTP rules a tag that no longer matched would bring the whole file with status 200.
  const HttpReply resumed = Get(Link("予定表.bin"_sj, 1, owner), "Range: bytes=3000000-\r\nIf-Range: " + tag + "\r\n");
  EXPECT_EQ(resumed.status, 206);
  EXPECT_TRUE(resumed.body == large.substr(3000000));
}

TEST_F(DownloadOverHttp, AContentRemovedBetweenTheListAndTheDownloadGetsTheListWithANote) {
  const HttpReply list = site.Post(std::string(kModule) + "/Contents", "Session=" + owner + "&CubbetNo=3");
  const std::string link = PercentEncode("say \"hi\".txt") + "?Session=" + owner + "&CubbetNo=3&Content=2";
  // Proves that the link requested after the removal is, letter for letter, one that the list
  // offered.
  ASSERT_NE(list.body.find("<A HREF=\"./" + link + "\">"), std::string::npos) << "the list has no link to content 2";
  Remove(2);
  const HttpReply reply = Get(std::string(kModule) + "/" + link);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=Shift_JIS");
  // Without this header the browser shows the page instead of saving it under the file's name.
  EXPECT_FALSE(reply.HasHeader("Content-Disposition"));
  EXPECT_NE(reply.body.find("<H3>ファイルが存在しません</H3>\r\n"_sj), std::string::npos);
  EXPECT_EQ(reply.body.find("quoted"), std::string::npos);
}

TEST_F(DownloadOverHttp, ASessionBoundToAnotherCubbetGetsNothingOfThisOne) {
  const std::string neighbour = Claim(2);
  ASSERT_FALSE(neighbour.empty());
  const HttpReply download = Get(Link("予定表.bin"_sj, 1, neighbour));
  // The two ways to a file refuse differently: the link answers with a page that the visitor can
  // read, while ObjectData, which fills an embedded frame, answers 200 with an empty body and
  // still sends the sandbox policy.
  EXPECT_NE(download.body.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  EXPECT_FALSE(download.HasHeader("Content-Disposition"));

  const HttpReply object =
      Get(std::string(kModule) + "/ObjectData?Session=" + neighbour + "&CubbetNo=3&Content=4&FileName=photo.jpg");
  EXPECT_EQ(object.status, 200);
  EXPECT_EQ(object.body, "");
  EXPECT_EQ(object.Header("Content-Security-Policy"), kSandboxedObjectPolicy);
  EXPECT_FALSE(object.HasHeader("Content-Disposition"));
}

TEST_F(DownloadOverHttp, AnEmbeddedFileGoesOutInlineAsItsMediaTypeInASandbox) {
  const HttpReply object =
      Get(std::string(kModule) + "/ObjectData?Session=" + owner + "&CubbetNo=3&Content=4&FileName=photo.jpg");
  EXPECT_EQ(object.status, 200);
  EXPECT_EQ(object.Header("Content-Type"), "image/jpeg");
  EXPECT_EQ(object.Header("Content-Security-Policy"), kSandboxedObjectPolicy);
  EXPECT_EQ(object.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(object.Header("Content-Disposition"), "inline; filename=\"photo.jpg\"; filename*=UTF-8''photo.jpg");
  EXPECT_EQ(object.body, std::string("\xFF\xD8\xFF\0jpeg", 8));
}

TEST_F(ModernDownloadOverHttp, EachFileOfACurrentTypeGoesOutAsItsTypeInASandbox) {
  ExpectTheCurrentFilesSentAs(true);
  // A video or a sound is played from ranges of its file, so that the player can seek.
  const HttpReply part =
      Get(std::string(kModule) + "/ObjectData?Session=" + owner + "&CubbetNo=3&Content=10&FileName=clip.webm",
          "Range: bytes=9-12\r\n");
  // The stored data is "bytes of clip.webm". Its first nine characters, "bytes of ", take offsets
  // 0 to 8, so offsets 9 to 12 hold "clip".
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.Header("Content-Type"), "video/webm");
  EXPECT_EQ(part.Header("Content-Security-Policy"), kSandboxedObjectPolicy);
  EXPECT_EQ(part.body, "clip");
}

TEST_F(DownloadOverHttp, WithoutTheModernLookTheFilesOfCurrentTypesStayOfNoKnownType) {
  ExpectTheCurrentFilesSentAs(false);
}

}  // namespace
}  // namespace cubbet
