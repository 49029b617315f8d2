// The resumable upload on the wire: a site behind the embedded server, a cubbet claimed through its
// pages, and requests as the protocol's clients send them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chrome/cannot_access_page.h"
#include "platform/cp932.h"
#include "session/session_table.h"
#include "startup/command_line.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_record.h"
#include "support/file_size_cap.h"
#include "support/http_client.h"
#include "support/served_site.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using testing::HttpReply;
using testing::SessionOf;

constexpr const char* kModule = "/cubbet/cgi_cubbet.dll";
constexpr int kCubbet = 3;
// 64 bits wide, so that products such as 4 * 1024 * kMiB, which is 4 GiB, do not overflow an int.
constexpr std::int64_t kMiB = 1024 * 1024;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Packs three bytes into 24 bits and writes them as four digits of six bits. "x" is 0x78, so the
// group is 0x780000: its first digit is 30, 'e', its second 0, 'A', and two '=' fill up, which
// gives "eA==". Empty input gives an empty string.
std::string Base64(std::string_view bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      // The cast keeps a byte from 0x80 up from being sign-extended over the bits already
      // gathered. Bytes missing at the end count as zero.
      group = (group << 8) | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0U);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // A group of n bytes needs n + 1 digits, hence <= and not <: one byte gives two digits,
      // three bytes give four.
      text += i <= taken ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return text;
}

// Upload-Metadata of these UTF-8 values, in order.
std::string Metadata(const Headers& pairs) {
  std::string header;
  // Each pair is the key, a space and the encoded value, with commas between pairs: a title of "x"
  // becomes "title eA==". An empty value leaves the key and its space, which is how a form with no
  // file chosen is sent.
  for (const auto& [key, value] : pairs) header += (header.empty() ? "" : ",") + key + " " + Base64(value);
  return header;
}

// Bytes that differ at every position of a page, so that a piece out of place shows.
std::string Patterned(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Since 131 is odd, i * 131 runs through all 256 byte values before it repeats, and i / 4096
  // shifts each page by one against the page before. Two seeds that differ by one give texts that
  // differ at every position, which the test of concurrent appends relies on.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4096 + seed);
  return bytes;
}

const Headers kVersion = {{"Tus-Resumable", "1.0.0"}};

// The first list is taken by value, so kVersion itself stays as it is. A header named in both
// lists is sent twice, not replaced.
Headers With(Headers headers, const Headers& more) {
  headers.insert(headers.end(), more.begin(), more.end());
  return headers;
}

// A site with cubbet 3 claimed through the logon page and set up to take files of up to 5 MB.
class ClaimedSite {
 public:
  // The order matters: the ini file has to be there before the first request, the logon claims the
  // cubbet and its page yields the session, and the settings form needs that session. If the logon
  // fails, owner stays empty, which is why the tests check it before anything else.
  explicit ClaimedSite(Deployment deployment = {}) : site(std::move(deployment)) {
    testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
    owner = SessionOf(site.Post(Module("/Logon"), "Mode=1&Session=&CubbetNo=3&CubbetPW=Secret").body);
    site.Post(Module("/CubbetCfg"), "Session=" + owner +
                                        "&CubbetNo=3&CubbetName=Box&OwnerPW=%01&PublicPW=&EMail=me%40example.jp"
                                        "&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5");
  }

  static std::string Module(const std::string& path) { return kModule + path; }

  HttpReply Send(const std::string& method, const std::string& target, const Headers& headers,
                 const std::string& body = {}) {
    // The request is written out by hand so that a test can leave out or falsify any protocol
    // header.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // PATCH and POST state their length even when it is 0; the other methods do so only with a
    // body. A Content-Length among the given headers would therefore be sent a second time.
    if (!body.empty() || method == "PATCH" || method == "POST") {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return testing::SendRawRequest(site.Port(), request + "\r\n" + body);
  }

  // The metadata of the send-file form's fields for the owner's session.
  std::string OwnerMetadata(const std::string& fileName, const std::string& title = "memo") const {
    // A creation carries no form, so the session and the cubbet number travel in the metadata
    // beside the texts.
    return Metadata({{"filename", fileName},
                     {"title", title},
                     {"name", "Taro"},
                     {"email", "taro@example.jp"},
                     {"session", owner},
                     {"cubbetno", "3"}});
  }

  // Sends no bytes of the file, only its length and metadata. The length goes out unchecked, so
  // tests can ask for more than is allowed.
  HttpReply Create(std::int64_t length, const std::string& metadata) {
    return Send("POST", Module("/Upload"),
                With(kVersion, {{"Upload-Length", std::to_string(length)}, {"Upload-Metadata", metadata}}));
  }

  // The id of a new upload of the owner's.
  std::string CreateId(std::int64_t length, const std::string& fileName) {
    // The checks are EXPECT and not ASSERT because an ASSERT returns without a value and cannot
    // stand in a function that returns a string.
    const HttpReply created = Create(length, OwnerMetadata(fileName));
    EXPECT_EQ(created.status, 201) << created.body;
    const std::string prefix = Module("/Upload/");
    const std::string location = created.Header("Location");
    EXPECT_TRUE(location.starts_with(prefix)) << location;
    // The id is what follows the prefix in Location. The minimum keeps substr from throwing when
    // the header is missing or short; the caller then gets an empty id, and the failed checks
    // above say why.
    return location.substr(std::min(prefix.size(), location.size()));
  }

  // The offset is the client's claim of how many bytes the server already holds. It is passed
  // separately from the bytes so that a test can make the two disagree.
  HttpReply Patch(const std::string& id, std::int64_t offset, const std::string& bytes,
                  const std::string& contentType = "application/offset+octet-stream") {
    return Send("PATCH", Module("/Upload/" + id),
                With(kVersion, {{"Upload-Offset", std::to_string(offset)}, {"Content-Type", contentType}}), bytes);
  }

  HttpReply Head(const std::string& id) { return Send("HEAD", Module("/Upload/" + id), kVersion); }

  HttpReply Uploaded(const std::string& session, const std::string& id) {
    return site.Post(Module("/Uploaded"), "Session=" + session + "&CubbetNo=3&Upload=" + id);
  }

  // The names of the files in the spool folder that hold uploads.
  std::vector<std::string> UploadFiles() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a spool folder that does not exist gives an empty list instead of an
    // exception. The order of the names is up to the file system, so a comparison with more than
    // one name would need sorting first.
    for (const auto& entry : fs::directory_iterator(site.test().site.path() / kSpoolFolder, error)) {
      if (entry.path().extension() == ".upload") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Read straight from the store behind the server, so a test sees what was really stored and not
  // what a page says of it.
  std::vector<ContentRecord> Contents() { return OpenContentIndex(site.system().store, kCubbet).ReadAll(); }
  std::string Folder() { return CubbetFolderPath(site.system().store, kCubbet); }

  testing::ServedSite site;
  // The session number of the logon, sent with every request that acts as the owner.
  std::string owner;
};

class ResumableUpload : public ::testing::Test {
 protected:
  // Each test has a site of its own, so the first content stored there is number 1 and its file
  // name starts with "1_".
  ClaimedSite box;
};

TEST_F(ResumableUpload, OptionsNameTheProtocolAndTheLargestUploadOfTheSessionsCubbet) {
  ASSERT_FALSE(box.owner.empty());
  // Only a session that may add to the cubbet it names learns that cubbet's limit, 5 MiB or
  // 5242880 bytes. A wrong cubbet, an unknown session or no query at all still gets an answer,
  // with the general limit of 100 MiB.
  const struct {
    std::string query;
    std::string largest;
  } cases[] = {
      {"?Session=" + box.owner + "&CubbetNo=3", std::to_string(5 * kMiB)},
      {"?Session=" + box.owner + "&CubbetNo=2", std::to_string(100 * kMiB)},
      {"?Session=12345&CubbetNo=3", std::to_string(100 * kMiB)},
      {"", std::to_string(100 * kMiB)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Sent without a version header: a client asks this to learn the version, so it must be served
    // without one.
    const HttpReply reply = box.Send("OPTIONS", ClaimedSite::Module("/Upload" + c.query), {});
    EXPECT_EQ(reply.status, 204);
    EXPECT_EQ(reply.Header("Tus-Resumable"), "1.0.0");
    EXPECT_EQ(reply.Header("Tus-Version"), "1.0.0");
    EXPECT_EQ(reply.Header("Tus-Extension"), "creation,termination");
    EXPECT_EQ(reply.Header("Tus-Max-Size"), c.largest);
    EXPECT_EQ(reply.body, "");
  }
}

TEST_F(ResumableUpload, ACreationThatIsRefusedMakesNoUpload) {
  ASSERT_FALSE(box.owner.empty());
  const std::string good = box.OwnerMetadata("a.bin");
  // The statuses tell the client what to change: 412 for the protocol version, 400 for a header
  // missing or malformed, 403 for a session or cubbet it may not use, 413 for the size. The length
  // of 19 digits lies above the largest 64-bit signed number, 9223372036854775807, and must be
  // refused rather than wrap round.
  const struct {
    const char* what;
    Headers headers;
    int status;
  } cases[] = {
      {"no version", {{"Upload-Length", "10"}, {"Upload-Metadata", good}}, 412},
      {"another version", {{"Tus-Resumable", "0.2.2"}, {"Upload-Length", "10"}, {"Upload-Metadata", good}}, 412},
      {"no length", With(kVersion, {{"Upload-Metadata", good}}), 400},
      {"a deferred length", With(kVersion, {{"Upload-Defer-Length", "1"}, {"Upload-Metadata", good}}), 400},
      {"a negative length", With(kVersion, {{"Upload-Length", "-1"}, {"Upload-Metadata", good}}), 400},
      {"a length that is no number", With(kVersion, {{"Upload-Length", "1e3"}, {"Upload-Metadata", good}}), 400},
      {"a length of 19 digits", With(kVersion, {{"Upload-Length", "9999999999999999999"}, {"Upload-Metadata", good}}),
       400},
      {"a value that is no base64", With(kVersion, {{"Upload-Length", "10"}, {"Upload-Metadata", good + ",x a*=="}}),
       400},
      {"a key twice", With(kVersion, {{"Upload-Length", "10"}, {"Upload-Metadata", good + ",title eA=="}}), 400},
      {"a title that is no UTF-8",
       With(kVersion, {{"Upload-Length", "10"}, {"Upload-Metadata", good + ",title " + Base64("\x82\xA0")}}), 400},
      {"no session",
       With(kVersion, {{"Upload-Length", "10"}, {"Upload-Metadata", Metadata({{"filename", "a"}, {"cubbetno", "3"}})}}),
       403},
      {"an unknown session",
       With(kVersion, {{"Upload-Length", "10"},
                       {"Upload-Metadata", Metadata({{"filename", "a"}, {"session", "12345"}, {"cubbetno", "3"}})}}),
       403},
      {"a cubbet the session may not add to",
       With(kVersion, {{"Upload-Length", "10"},
                       {"Upload-Metadata", Metadata({{"filename", "a"}, {"session", box.owner}, {"cubbetno", "2"}})}}),
       403},
      {"one byte over the cubbet's MaxSize",
       With(kVersion, {{"Upload-Length", std::to_string(5 * kMiB + 1)}, {"Upload-Metadata", good}}), 413},
  };
  for (const auto& c : cases) {
    const HttpReply reply = box.Send("POST", ClaimedSite::Module("/Upload"), c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // A refusal must not hand out a place to send bytes to, yet it still names the protocol
    // version.
    EXPECT_EQ(reply.Header("Location"), "") << c.what;
    EXPECT_EQ(reply.Header("Tus-Resumable"), "1.0.0") << c.what;
    // A client refused for its version is told which one the server speaks.
    if (c.status == 412) {
      EXPECT_EQ(reply.Header("Tus-Version"), "1.0.0") << c.what;
    }
  }
  // None of the refusals may leave a file behind in the spool folder.
  EXPECT_EQ(box.UploadFiles(), std::vector<std::string>{});
  // The largest upload itself is taken.
  EXPECT_EQ(box.Create(5 * kMiB, good).status, 201);
}

TEST_F(ResumableUpload, ChunksAreStoredOnceAsOneContentWithTheTextsOfTheMetadata) {
  ASSERT_FALSE(box.owner.empty());
  // More than --max-form in one chunk, and over the spool threshold: read from a mapped spool file.
  const std::string data = Patterned(4 * kMiB + 17, 7);
  // The texts arrive as UTF-8 and are stored as CP932. A character without a CP932 form becomes a
  // decimal reference: U+1F642 is 128578 and is stored as &#128578;.
  const std::string title = "予定の表 🙂";  // the emoji has no CP932 form
  const HttpReply created =
      box.Create(static_cast<std::int64_t>(data.size()), Metadata({{"filename", "C:\\書類\\report ✓.bin"},
                                                                   {"title", title},
                                                                   {"name", "山田"},
                                                                   {"email", "taro@example.jp"},
                                                                   {"session", box.owner},
                                                                   {"cubbetno", "3"}}));
  ASSERT_EQ(created.status, 201);
  // Cuts off the module's path and the 8 characters of "/Upload/".
  const std::string id = created.Header("Location").substr(std::string(kModule).size() + 8);
  // The id is also the name of the spool file, and its form is fixed: 32 hexadecimal digits in
  // lower case.
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(box.UploadFiles(), std::vector<std::string>{id + ".upload"});
  EXPECT_EQ(fs::status(box.site.test().site.path() / kSpoolFolder / (id + ".upload")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // Three pieces: 3 MiB, a single byte, and the remaining 1 MiB and 16 bytes. The single byte puts
  // the last piece at an odd offset.
  const std::size_t cuts[] = {0, 3 * kMiB, 3 * kMiB + 1, data.size()};
  for (std::size_t piece = 0; piece + 1 < std::size(cuts); ++piece) {
    // Asks for the offset before each piece, as a client does that resumes after a break; it must
    // equal the sum of the pieces sent so far.
    const HttpReply head = box.Head(id);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Upload-Offset"), std::to_string(cuts[piece]));
    EXPECT_EQ(head.Header("Upload-Length"), std::to_string(data.size()));
    EXPECT_EQ(head.Header("Cache-Control"), "no-store");
    EXPECT_TRUE(box.Contents().empty()) << "stored before its last byte";
    const HttpReply patched =
        box.Patch(id, static_cast<std::int64_t>(cuts[piece]), data.substr(cuts[piece], cuts[piece + 1] - cuts[piece]));
    EXPECT_EQ(patched.status, 204) << patched.body;
    EXPECT_EQ(patched.Header("Upload-Offset"), std::to_string(cuts[piece + 1]));
    EXPECT_EQ(patched.Header("Tus-Resumable"), "1.0.0");
  }

  ContentRecord expected;
  expected.Number = 1;
  expected.IsFile = true;
  expected.Title = "予定の表 &#128578;"_sj;
  expected.Name = "山田"_sj;
  expected.EMail = "taro@example.jp";
  // Taken after the store, so it can match only while the site's clock has not moved on since.
  expected.DateTime = box.site.system().Now();
  // Only the part behind the last backslash is kept of the client's path, and the check mark,
  // U+2713, becomes the reference &#10003;. The file in the folder has the same name behind its
  // number.
  expected.FileName = "report &#10003;.bin";
  expected.Size = static_cast<std::int32_t>(data.size());
  expected.RemoteAddr = "127.0.0.1";
  EXPECT_EQ(box.Contents(), std::vector<ContentRecord>{expected});
  EXPECT_TRUE(testing::ReadFile(box.Folder() + "/1_report &#10003;.bin") == data);  // not printed: megabytes
  // Once stored as a content, the upload has no spool file any more and its id is no longer found.
  EXPECT_EQ(box.UploadFiles(), std::vector<std::string>{});
  EXPECT_EQ(box.Head(id).status, 404);
  // The log names the creation and the completion, not each piece.
  const std::string log = box.site.test().Log();
  EXPECT_NE(log.find("[POST] /Upload ; (127.0.0.1)"), std::string::npos) << log;
  EXPECT_NE(log.find("[PATCH] /Upload/" + id + " ; (127.0.0.1)"), std::string::npos) << log;
  // The first and the last "[PATCH]" are the same one, so of three appends exactly one was logged.
  // The check before has shown that there is one at all.
  EXPECT_EQ(log.find("[PATCH]"), log.rfind("[PATCH]")) << log;
}

TEST_F(ResumableUpload, AnAppendThatDoesNotFitIsRefusedAndStoresNothing) {
  ASSERT_FALSE(box.owner.empty());
  const std::string data = Patterned(1000, 3);
  const std::string id = box.CreateId(static_cast<std::int64_t>(data.size()), "f.bin");
  // Brings the upload to offset 100, the state from which each row below is tried and to which
  // each must leave it.
  ASSERT_EQ(box.Patch(id, 0, data.substr(0, 100)).status, 204);
  // The rows change the offset, the content type, the length, the version or the id. For the
  // length, 901 bytes are sent where 900 are left, and the whole chunk is refused, not just the
  // byte too many. "+100" is refused although its value would fit, because an offset consists of
  // digits alone.
  const struct {
    const char* what;
    std::string id;
    Headers headers;
    std::string body;
    int status;
  } cases[] = {
      {"an offset behind", id,
       With(kVersion, {{"Upload-Offset", "0"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100, 10), 409},
      {"an offset ahead", id,
       With(kVersion, {{"Upload-Offset", "101"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100, 10), 409},
      {"no offset", id, With(kVersion, {{"Content-Type", "application/offset+octet-stream"}}), "x", 400},
      {"an offset that is no number", id,
       With(kVersion, {{"Upload-Offset", "+100"}, {"Content-Type", "application/offset+octet-stream"}}), "x", 400},
      {"another content type", id,
       With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/octet-stream"}}), data.substr(100, 10),
       415},
      {"a form", id, With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/x-www-form-urlencoded"}}),
       "a=b", 415},
      {"one byte past the length", id,
       With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100) + "!", 413},
      {"no version",
       id,
       {{"Upload-Offset", "100"}, {"Content-Type", "application/offset+octet-stream"}},
       data.substr(100, 10),
       412},
      {"an unknown id", "0123456789abcdef0123456789abcdef",
       With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100, 10), 404},
      {"an id in capitals",
       [&] {
         std::string upper = id;
         // std::toupper is defined only for values of unsigned char and EOF, hence the inner cast.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }(),
       With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100, 10), 404},
      {"a path below the upload", id + "/x",
       With(kVersion, {{"Upload-Offset", "100"}, {"Content-Type", "application/offset+octet-stream"}}),
       data.substr(100, 10), 404},
  };
  for (const auto& c : cases) {
    const HttpReply reply = box.Send("PATCH", ClaimedSite::Module("/Upload/" + c.id), c.headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // Asks about the real id and not the row's, so that a request with a wrong id is also shown to
    // have left this upload alone.
    EXPECT_EQ(box.Head(id).Header("Upload-Offset"), "100") << c.what;
  }
  // After all the refusals the remaining 900 bytes still complete the upload, and the stored file
  // is compared whole.
  EXPECT_EQ(box.Patch(id, 100, data.substr(100)).status, 204);
  ASSERT_EQ(box.Contents().size(), 1u);
  EXPECT_EQ(testing::ReadFile(box.Folder() + "/1_f.bin"), data);
}

TEST_F(ResumableUpload, AChunkCutShortKeepsNothingOfItAndTheUploadGoesOnFromItsOffset) {
  ASSERT_FALSE(box.owner.empty());
  const std::string data = Patterned(2 * kMiB, 9);
  const std::string id = box.CreateId(static_cast<std::int64_t>(data.size()), "cut.bin");
  ASSERT_EQ(box.Patch(id, 0, data.substr(0, 1000)).status, 204);
  {
    // The connection breaks half way through the next chunk.
    testing::HttpConnection connection(box.site.Port());
    // The head promises 2 MiB less 1000 bytes, but only 1 MiB follows before the connection goes
    // out of scope. The server thus has a large part of the chunk in hand when it learns that the
    // rest will not come.
    connection.Send("PATCH " + ClaimedSite::Module("/Upload/" + id) +
                    " HTTP/1.1\r\nHost: localhost\r\nTus-Resumable: 1.0.0\r\nUpload-Offset: 1000\r\n"
                    "Content-Type: application/offset+octet-stream\r\nContent-Length: " +
                    std::to_string(data.size() - 1000) + "\r\n\r\n" + data.substr(1000, kMiB));
  }
  // The offset moves by whole chunks only: the 1 MiB that did arrive does not count, and the
  // client sends the chunk again from byte 1000.
  EXPECT_EQ(box.Head(id).Header("Upload-Offset"), "1000");
  EXPECT_EQ(box.Patch(id, 1000, data.substr(1000)).status, 204);
  ASSERT_EQ(box.Contents().size(), 1u);
  EXPECT_TRUE(testing::ReadFile(box.Folder() + "/1_cut.bin") == data);
}

TEST_F(ResumableUpload, ABodyThatFindsNoRoomIsRefusedAndTheUploadKeepsItsOffset) {
  ASSERT_FALSE(box.owner.empty());
  const std::string data = Patterned(60 * 1024, 4);
  const std::string id = box.CreateId(static_cast<std::int64_t>(data.size()), "room.bin");
  {
    // As a full disk: each chunk is held on the heap, but the upload's file may not grow past 32 KiB.
    const testing::FileSizeCap cap(32 * 1024);
    // The first chunk ends at 20 KiB and fits under the cap of 32 KiB. The second would end at 40
    // KiB, so it fails while being written and not before.
    ASSERT_EQ(box.Patch(id, 0, data.substr(0, 20 * 1024)).status, 204);
    EXPECT_EQ(box.Patch(id, 20 * 1024, data.substr(20 * 1024, 20 * 1024)).status, 507);
  }
  // Whatever part of the failed chunk reached the file, the upload still counts 20 KiB.
  EXPECT_EQ(box.Head(id).Header("Upload-Offset"), std::to_string(20 * 1024));
  // The cap ended with the block above, so there is room again. The 40 KiB sent now must overwrite
  // anything the failed append left behind, or the stored file would differ.
  EXPECT_EQ(box.Patch(id, 20 * 1024, data.substr(20 * 1024)).status, 204);
  ASSERT_EQ(box.Contents().size(), 1u);
  EXPECT_EQ(testing::ReadFile(box.Folder() + "/1_room.bin"), data);
}

TEST_F(ResumableUpload, AChunkIsNeverReadAsAForm) {
  ASSERT_FALSE(box.owner.empty());
  // More fields than any form may hold, were it read as one.
  std::string data;
  // 5000 fields of 10 bytes each make 50000 bytes, small as a file but far too many fields for a
  // form.
  for (int field = 0; field < 5000; ++field) data += "Session=1&";
  const std::string id = box.CreateId(static_cast<std::int64_t>(data.size()), "fields.txt");
  EXPECT_EQ(box.Patch(id, 0, data).status, 204);
  EXPECT_EQ(testing::ReadFile(box.Folder() + "/1_fields.txt"), data);
}

TEST_F(ResumableUpload, ATerminatedUploadIsGoneWithItsBytes) {
  ASSERT_FALSE(box.owner.empty());
  const std::string id = box.CreateId(10, "t.bin");
  // Half of the 10 bytes, so that the upload is unfinished and has a spool file when it is
  // deleted.
  ASSERT_EQ(box.Patch(id, 0, "12345").status, 204);
  ASSERT_EQ(box.UploadFiles().size(), 1u);
  const HttpReply deleted = box.Send("DELETE", ClaimedSite::Module("/Upload/" + id), kVersion);
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(deleted.Header("Tus-Resumable"), "1.0.0");
  EXPECT_EQ(box.UploadFiles(), std::vector<std::string>{});
  // From now on the id is unknown to every method: asking, appending and a second delete are all
  // answered with 404.
  EXPECT_EQ(box.Head(id).status, 404);
  EXPECT_EQ(box.Patch(id, 5, "67890").status, 404);
  EXPECT_EQ(box.Send("DELETE", ClaimedSite::Module("/Upload/" + id), kVersion).status, 404);
  EXPECT_TRUE(box.Contents().empty());
  EXPECT_NE(box.site.test().Log().find("[DELETE] /Upload/" + id + " ; (127.0.0.1)"), std::string::npos);
}

TEST_F(ResumableUpload, AHeadAnswersHeadersAndNoBody) {
  ASSERT_FALSE(box.owner.empty());
  const std::string id = box.CreateId(10, "h.bin");
  // Uses the connection directly, because the test has to see the raw bytes that follow the
  // reply's head.
  testing::HttpConnection connection(box.site.Port());
  connection.Send("HEAD " + ClaimedSite::Module("/Upload/" + id) +
                  " HTTP/1.1\r\nHost: localhost\r\nTus-Resumable: 1.0.0\r\nConnection: close\r\n\r\n");
  const HttpReply head = connection.ReadReply(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Upload-Offset"), "0");
  EXPECT_EQ(head.Header("Upload-Length"), "10");
  // Any byte sent as a body would turn up here. The request asked for the connection to be closed,
  // so the read ends with the close and not with the time limit.
  EXPECT_EQ(connection.RestUntilClose(std::chrono::seconds(10)), "");
}

TEST_F(ResumableUpload, AnUploadEndsWithItsSessionOrItsCubbet) {
  ASSERT_FALSE(box.owner.empty());
  // When the session or the claim ends, the upload goes with it and the next append finds nothing,
  // hence 404. When the session moves to cubbet 4 the upload is still known at the next append,
  // which is refused with 403 because the session may no longer add to cubbet 3. In each case
  // neither file nor id is left after that append.
  const struct {
    const char* what;
    std::function<void(ClaimedSite&)> end;
    int patchStatus;
  } cases[] = {
      {"the session ends (a Logoff, the idle sweep)",
       [](ClaimedSite& site) {
         const SessionRef session = FindSession(site.site.system().session, site.owner);
         // A failed ASSERT leaves only this lambda, not the test, so the checks after it still
         // run.
         ASSERT_TRUE(CloseSession(site.site.system().session, session));
       },
       404},
      {"the owner releases the cubbet",
       [](ClaimedSite& site) {
         ASSERT_EQ(site.site.Post(ClaimedSite::Module("/Cancel"), "Session=" + site.owner + "&CubbetNo=3").status, 200);
       },
       404},
      {"the session logs on to another cubbet",
       [](ClaimedSite& site) {
         site.site.Post(ClaimedSite::Module("/Logon"), "Mode=1&Session=" + site.owner + "&CubbetNo=4&CubbetPW=Other");
       },
       403},
  };
  for (const auto& c : cases) {
    // Each row gets its own site, since ending a session or a claim would spoil the site for the
    // next row.
    ClaimedSite site;
    ASSERT_FALSE(site.owner.empty());
    const std::string id = site.CreateId(10, "s.bin");
    ASSERT_EQ(site.Patch(id, 0, "12345").status, 204);
    c.end(site);
    const HttpReply patched = site.Patch(id, 5, "67890");
    EXPECT_EQ(patched.status, c.patchStatus) << c.what;
    EXPECT_EQ(site.UploadFiles(), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(site.Head(id).status, 404) << c.what;
  }
}

TEST_F(ResumableUpload, ConcurrentAppendsOfOneUploadNeverInterleave) {
  ASSERT_FALSE(box.owner.empty());
  const std::string first = Patterned(3000, 1), second = Patterned(3000, 2);
  const std::string id = box.CreateId(3000, "c.bin");
  // Declared outside the block that holds the lock. A future from std::async waits for its task
  // when it is destroyed, and this task can finish only once the lock is free, so inside the block
  // an early exit could hang.
  std::future<HttpReply> winner;
  {
    // The store waits for the cubbet's lock, so the first append holds the upload meanwhile.
    auto slot = box.site.system().store.cubbets.Slot(kCubbet);
    // Held exclusively, so the append can take in all its bytes but cannot store them as a
    // content.
    std::unique_lock held(slot->CubbetLock());
    winner = std::async(std::launch::async, [&] { return box.Patch(id, 0, first); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // An offset of 3000 shows that the first append has all its bytes and now waits to store them.
    // The HEAD is answered although the cubbet is locked, so it must not need that lock. The
    // deadline turns a hang into a failed check.
    while (box.Head(id).Header("Upload-Offset") != "3000" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const HttpReply loser = box.Patch(id, 0, second);
    // 423 and not 409: the second append is turned away because the first still has the upload,
    // before its offset is of interest.
    EXPECT_EQ(loser.status, 423) << loser.body;
  }
  EXPECT_EQ(winner.get().status, 204);
  ASSERT_EQ(box.Contents().size(), 1u);
  // The two texts differ in every byte, so a single byte of the second would show.
  EXPECT_EQ(testing::ReadFile(box.Folder() + "/1_c.bin"), first);
}

TEST_F(ResumableUpload, AnotherSitesPatchOrDeleteIsRefusedAndItsOptionsServed) {
  ASSERT_FALSE(box.owner.empty());
  const std::string id = box.CreateId(10, "x.bin");
  // An Origin that is not the site's own marks the request as coming from another site's page.
  const Headers foreign = {{"Origin", "http://evil.example"}};
  const HttpReply patched = box.Send(
      "PATCH", ClaimedSite::Module("/Upload/" + id),
      With(With(kVersion, foreign), {{"Upload-Offset", "0"}, {"Content-Type", "application/offset+octet-stream"}}),
      "12345");
  // The refusal is the same page that other forbidden requests get, not a status of the upload
  // protocol.
  EXPECT_EQ(patched.body, CannotAccessPage(box.site.system().store));
  const HttpReply deleted = box.Send("DELETE", ClaimedSite::Module("/Upload/" + id), With(kVersion, foreign));
  EXPECT_EQ(deleted.body, CannotAccessPage(box.site.system().store));
  // Both refusals left the upload as it was: it still exists, and none of the five bytes was
  // added.
  EXPECT_EQ(box.Head(id).Header("Upload-Offset"), "0");
  EXPECT_EQ(box.Send("OPTIONS", ClaimedSite::Module("/Upload"), foreign).status, 204);
  // The site's own page is served.
  EXPECT_EQ(box.Patch(id, 0, "12345").status, 204);
}

// The same file sent on two equal sites, once through the send-file form and once resumably: the
// page after the upload is the same, byte for byte, but for the session's number.
TEST(ResumableUploadPage, IsThePageThatThePlainPostAnswers) {
  // The last two rows both hold no bytes and differ only in the file name, since a form with no
  // file chosen sends an empty name.
  const struct {
    const char* what;
    std::string fileName;
    std::string data;
  } cases[] = {
      {"a file", "memo.txt", "two\r\nlines\r\n"},
      {"an empty file", "empty.txt", ""},
      {"no file chosen", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two separate sites, so that the content gets the same number on both and the pages can be
    // equal.
    ClaimedSite plain, resumable;
    ASSERT_FALSE(plain.owner.empty());
    ASSERT_FALSE(resumable.owner.empty());
    const std::string boundary = "----WebKitFormBoundaryq8TMbYmTcLuZ5HX3";
    std::string form;
    // Headers serves here only as an ordered list of names and values. These are the same texts
    // that OwnerMetadata sends, so both ways give the content the same fields.
    for (const auto& [name, value] : Headers{{"Session", plain.owner},
                                             {"CubbetNo", "3"},
                                             {"Title", "memo"},
                                             {"Name", "Taro"},
                                             {"EMail", "taro@example.jp"}}) {
      form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // The file is the last part, and the two hyphens after the final boundary end the form.
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"FName\"; filename=\"" + c.fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + c.data + "\r\n--" + boundary + "--\r\n";
    const HttpReply posted = plain.Send("POST", ClaimedSite::Module("/PutFile"),
                                        {{"Content-Type", "multipart/form-data; boundary=" + boundary}}, form);
    ASSERT_EQ(posted.status, 200);

    const std::string id = resumable.CreateId(static_cast<std::int64_t>(c.data.size()), c.fileName);
    // An upload of length 0 is complete as soon as it is created, so there is nothing to append.
    if (!c.data.empty()) {
      ASSERT_EQ(resumable.Patch(id, 0, c.data).status, 204);
    }
    const HttpReply answered = resumable.Uploaded(resumable.owner, id);
    EXPECT_EQ(answered.status, 200);
    // Puts the same word in place of each session number, as that is the one allowed difference.
    // The session must not be empty, or find would match at the same place for ever; the checks at
    // the top of the loop see to that. The search may go on from the replaced spot because
    // "SESSION" holds no digits.
    const auto withoutSession = [](std::string page, const std::string& session) {
      for (std::size_t at = page.find(session); at != std::string::npos; at = page.find(session, at)) {
        page.replace(at, session.size(), "SESSION");
      }
      return page;
    };
    EXPECT_EQ(withoutSession(answered.body, resumable.owner), withoutSession(posted.body, plain.owner));
    // Asking for the page does not use the outcome up, so loading it again gives the same bytes.
    EXPECT_EQ(resumable.Uploaded(resumable.owner, id).body, answered.body) << "a reload";
    // The records are compared whole, DateTime included, so this also needs the clocks of both
    // sites to read the same.
    EXPECT_EQ(resumable.Contents(), plain.Contents());
  }
}

TEST(ResumableUploadPage, IsCannotAccessForAnUploadThatIsNotTheSessionsFinishedOne) {
  ClaimedSite box;
  ASSERT_FALSE(box.owner.empty());
  const std::string finished = box.CreateId(3, "f.txt");
  ASSERT_EQ(box.Patch(finished, 0, "abc").status, 204);
  const std::string unfinished = box.CreateId(3, "u.txt");
  // A second session of the same owner, as a second logon opens one.
  const std::string other =
      SessionOf(box.site.Post(ClaimedSite::Module("/Logon"), "Mode=0&Session=&CubbetNo=3&CubbetPW=Secret").body);
  ASSERT_FALSE(other.empty());
  // If the second logon gave back the first session, the row "another session" would ask for its
  // own upload and prove nothing.
  ASSERT_NE(other, box.owner);
  const std::string cannotAccess = CannotAccessPage(box.site.system().store);
  // Every mismatch of session, cubbet or id gets the same page, so the answer does not tell which
  // of them was wrong or whether the id exists.
  const struct {
    const char* what;
    std::string form;
  } cases[] = {
      {"another session", "Session=" + other + "&CubbetNo=3&Upload=" + finished},
      {"another cubbet", "Session=" + box.owner + "&CubbetNo=2&Upload=" + finished},
      {"an unfinished upload", "Session=" + box.owner + "&CubbetNo=3&Upload=" + unfinished},
      {"an unknown id", "Session=" + box.owner + "&CubbetNo=3&Upload=0123456789abcdef0123456789abcdef"},
      {"no id", "Session=" + box.owner + "&CubbetNo=3"},
      {"no session", "CubbetNo=3&Upload=" + finished},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(box.site.Post(ClaimedSite::Module("/Uploaded"), c.form).body, cannotAccess) << c.what;
  }
  // The rightful session still gets its page after all those refusals, which shows that the id in
  // the rows was a good one.
  EXPECT_NE(box.Uploaded(box.owner, finished).body.find("<H3>ファイルが送信されました</H3>\r\n"_sj), std::string::npos);
}

TEST(ResumableUploadLimits, APatchOverTheServersLimitIsRefusedByTheServer) {
  Deployment deployment;
  deployment.maxUpload = kMiB;
  ClaimedSite box(deployment);
  ASSERT_FALSE(box.owner.empty());
  // The cubbet would take 5 MiB, but the server's limit of 1 MiB is smaller and decides.
  EXPECT_EQ(box.Create(kMiB + 1, box.OwnerMetadata("big.bin")).status, 413);
  const std::string id = box.CreateId(kMiB, "big.bin");
  // The answer comes from the head alone, before a byte of the body is read, and the connection is
  // closed after it: a client still sending the body may find it closed, so only the head is sent.
  testing::HttpConnection over(box.site.Port());
  // One byte over the limit in Content-Length is enough, whatever the upload's own length is.
  over.Send("PATCH " + ClaimedSite::Module("/Upload/" + id) +
            " HTTP/1.1\r\nHost: localhost\r\nTus-Resumable: 1.0.0\r\nUpload-Offset: 0\r\n"
            "Content-Type: application/offset+octet-stream\r\nContent-Length: " +
            std::to_string(kMiB + 1) + "\r\n\r\n");
  EXPECT_EQ(over.ReadReply().status, 413);
  EXPECT_EQ(box.Head(id).Header("Upload-Offset"), "0");
  // Exactly the limit, so the comparison has to refuse what is larger but not what is equal.
  const std::string data = Patterned(kMiB, 6);
  EXPECT_EQ(box.Patch(id, 0, data).status, 204);
  EXPECT_TRUE(testing::ReadFile(box.Folder() + "/1_big.bin") == data);
}

TEST(ResumableUploadLimits, AnUploadIsNoLargerThanAContentsRecordCanMeasure) {
  Deployment deployment;
  // 4 GiB, set well above 2 GiB so that this limit is not the one that decides here.
  deployment.maxUpload = 4 * 1024 * kMiB;
  ClaimedSite box(deployment);
  ASSERT_FALSE(box.owner.empty());
  // A MaxSize of 0 stands for no limit of the cubbet's own, which leaves only the width of the
  // record's size field.
  box.site.system().store.cubbets.Slot(kCubbet)->record.Update([](CubbetRecord& record) { record.MaxSize = 0; });
  // The largest signed 32-bit number, 2^31 - 1, because a content's Size is stored in that type.
  // One byte more is refused below.
  const std::string largest = "2147483647";
  EXPECT_EQ(box.Send("OPTIONS", ClaimedSite::Module("/Upload?Session=" + box.owner + "&CubbetNo=3"), {})
                .Header("Tus-Max-Size"),
            largest);
  EXPECT_EQ(box.Create(2147483648, box.OwnerMetadata("huge.bin")).status, 413);
  // Only the creation is tested; no bytes are sent.
  EXPECT_EQ(box.Create(2147483647, box.OwnerMetadata("huge.bin")).status, 201);
}

TEST(ResumableUploadLimits, ASessionHoldsAFewUnfinishedUploadsAtOnce) {
  ClaimedSite box;
  ASSERT_FALSE(box.owner.empty());
  std::vector<std::string> ids;
  // Fills the session's allowance with uploads that have no bytes yet. The next creation is
  // refused with 429, although its size and metadata are good.
  for (std::size_t i = 0; i < UploadTable::kUnfinishedPerSession; ++i) ids.push_back(box.CreateId(5, "n.bin"));
  EXPECT_EQ(box.Create(5, box.OwnerMetadata("n.bin")).status, 429);
  // Only unfinished uploads count: the last byte of one frees its place at once, without a delete.
  ASSERT_EQ(box.Patch(ids[0], 0, "12345").status, 204);
  EXPECT_EQ(box.Create(5, box.OwnerMetadata("n.bin")).status, 201) << "a finished upload makes room";
}

TEST(ResumableUploadLimits, ASessionKeepsTheOutcomesOfItsLatestUploads) {
  ClaimedSite box;
  ASSERT_FALSE(box.owner.empty());
  // An empty file is finished by its creation.
  std::vector<std::string> ids;
  // The <= makes one upload more than the session keeps outcomes for. Being finished at once, none
  // of them counts as unfinished, so the limit on those does not get in the way.
  for (std::size_t i = 0; i <= UploadTable::kOutcomesPerSession; ++i) ids.push_back(box.CreateId(0, "e.txt"));
  const std::string cannotAccess = CannotAccessPage(box.site.system().store);
  EXPECT_EQ(box.Uploaded(box.owner, ids.front()).body, cannotAccess) << "the oldest outcome is forgotten";
  // Starts at 1, since only the first outcome had to give way. An upload without bytes stores no
  // content, so the page that is kept for it says that nothing was sent.
  for (std::size_t i = 1; i < ids.size(); ++i) {
    EXPECT_NE(box.Uploaded(box.owner, ids[i]).body.find("<H3>なにも送信されず</H3>\r\n"_sj), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace cubbet
