/*
 * Runs a real HttpServer on a free local port and talks to it in raw HTTP text, so that the tests
 * can send what no proper client would. The fixture lays out a small site, Start installs a module
 * handler, and Send returns the parsed reply. Handlers and the report callback run on the server's
 * threads and leave what they saw in seen_ and reported_ under mutex_; the tests read copies
 * through Seen and Reported once the reply is in. A test adjusts Options before Start, and needs
 * Start before it can ask for the port.
 */
#include "platform/http/http_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/cp932.h"
#include "support/blocked_handlers.h"
#include "support/http_client.h"
#include "support/mapping_of.h"
#include "support/patterned_bytes.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

using testing::PatternedBytes;
using namespace cubbet::literals;
using testing::HttpConnection;
using testing::HttpReply;
using testing::MappingOf;
using testing::SendRawRequest;
using testing::TempDirectory;
using testing::WriteFile;
namespace fs = std::filesystem;

// Finding this body in a reply shows that the module's handler ran, as neither the static files
// nor the server's own pages contain it.
constexpr std::string_view kModulePage = "<HTML>module page</HTML>";
// The type expected on the server's own pages, on static HTML and on a module answer that sets no
// type itself.
constexpr std::string_view kPageType = "text/html; charset=Shift_JIS";

// Asks the server to close after the answer, so each request has a connection of its own. The
// target is put in as it stands, without any escaping, which lets the tests send broken escapes
// and dot segments.
std::string Get(std::string_view target, std::string_view method = "GET") {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

// The length is taken from the body, so this always declares the true size. Tests that need a
// wrong, missing or doubled length write their request by hand.
std::string Post(std::string_view target, std::string_view contentType, std::string_view body) {
  return "POST " + std::string(target) +
         " HTTP/1.1\r\nHost: test\r\nConnection: close\r\nContent-Type: " + std::string(contentType) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string Repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string Chunk(std::string_view data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// The server's own pages are compared as a whole and not by status alone, so any text from a
// failure or a request that slipped into them would be noticed.
constexpr std::string_view kTooLargePage =
    "<HTML><HEAD><TITLE>413 Content Too Large</TITLE></HEAD><BODY><H1>413 Content Too Large</H1></BODY></HTML>\r\n";
constexpr std::string_view kInternalErrorPage =
    "<HTML><HEAD><TITLE>500 Internal Server Error</TITLE></HEAD>"
    "<BODY><H1>500 Internal Server Error</H1></BODY></HTML>\r\n";
constexpr std::string_view kBusyPage =
    "<HTML><HEAD><TITLE>503 Service Unavailable</TITLE></HEAD><BODY><H1>503 Service Unavailable</H1></BODY></HTML>\r\n";
constexpr std::string_view kNoRoomPage =
    "<HTML><HEAD><TITLE>507 Insufficient Storage</TITLE></HEAD>"
    "<BODY><H1>507 Insufficient Storage</H1></BODY></HTML>\r\n";

constexpr std::string_view kBadRequestPage =
    "<HTML><HEAD><TITLE>400 Bad Request</TITLE></HEAD><BODY><H1>400 Bad Request</H1></BODY></HTML>\r\n";
constexpr std::string_view kNotImplementedPage =
    "<HTML><HEAD><TITLE>501 Not Implemented</TITLE></HEAD><BODY><H1>501 Not Implemented</H1></BODY></HTML>\r\n";

constexpr std::size_t kMiB = 1024 * 1024;
// The boundary has to be the one that UploadBody writes around its file part.
constexpr std::string_view kUploadType = "multipart/form-data; boundary=XX";

// An upload of exactly size bytes (at least 100) whose file holds every byte value, in an order that
// does not repeat within a page, so that a piece lost, doubled or misplaced shows.
std::string UploadBody(std::size_t size) {
  // The head is 72 bytes and the tail 10, so the two alone take 82 of the requested size and the
  // rest is the content of the file.
  const std::string head = "--XX\r\nContent-Disposition: form-data; name=\"FName\"; filename=\"a.bin\"\r\n\r\n";
  const std::string tail = "\r\n--XX--\r\n";
  std::string body = head;
  // An xorshift generator stays at zero for ever once it is zero, so the start must be another
  // value. It is fixed, so each run and each call with the same size gives the same bytes.
  std::uint32_t state = 2463534242u;
  // Leaves room for the tail: for a size of 100 the loop stops at 90 bytes, 18 of them generated,
  // and the tail makes it 100. The subtraction is unsigned and would wrap for a size below the
  // tail's, which the stated minimum rules out.
  while (body.size() < size - tail.size()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    body += static_cast<char>(state);
  }
  return body + tail;
}

// Sends the body in the given number of pieces, a moment apart, so that the server takes it in
// several pieces too; chunked without a declared length.
std::string BodyHead(std::string_view contentType, std::size_t length, bool chunked) {
  // Builds just the head. With chunked set, the length is ignored, so the server cannot know the
  // size of the body in advance.
  return "POST /cubbet/cgi_cubbet.dll/PutFile HTTP/1.1\r\nHost: test\r\nConnection: close\r\nContent-Type: " +
         std::string(contentType) + "\r\n" +
         (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(length) + "\r\n\r\n");
}

// Writes the head and then the body in pieces, in chunk framing if asked. It does not read
// anything, so the caller must fetch the reply afterwards.
void SendBody(HttpConnection& connection, std::string_view contentType, std::string_view body, int pieces,
              bool chunked) {
  connection.Send(BodyHead(contentType, body.size(), chunked));
  // Rounded up so that no more than the given number of pieces results, though it can be fewer.
  // Ten bytes in 4 pieces go as 3, 3, 3 and 1; eight bytes go as 3, 3 and 2.
  const std::size_t pieceSize = body.size() / static_cast<std::size_t>(pieces) + 1;
  for (std::size_t at = 0; at < body.size(); at += pieceSize) {
    const std::string_view piece = body.substr(at, pieceSize);
    connection.Send(chunked ? Chunk(piece) : std::string(piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The chunk of size zero ends the body; without it the server would go on waiting for more.
  if (chunked) connection.Send("0\r\n\r\n");
}

// What this process still holds of files in the folder: the targets of its descriptors and the
// lines of its mappings that name one.
std::vector<std::string> HeldIn(const fs::path& folder) {
  // The slash keeps a neighbour whose name merely begins like the folder's from matching.
  const std::string prefix = folder.string() + "/";
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The link of an open file that was deleted still begins with its old path, so unnamed spool
    // files are found as well. A descriptor may be closed between the listing and this read; the
    // error code makes the loop pass over it instead of throwing.
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(prefix)) held.push_back(target);
  }
  // A mapping keeps a file alive after its descriptor is closed, so the descriptors alone would
  // not tell whether it has been let go.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(prefix) != std::string::npos) held.push_back(line);
  }
  return held;
}

// Whether the condition holds within a few seconds: the server frees a request only after its answer.
bool Eventually(const std::function<bool()>& condition) {
  // Up to 500 tries with 10 ms between them make about five seconds. The condition is tested
  // before the first sleep, so one that already holds costs no time, and a failure takes the full
  // wait.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Holds the process's file-size limit while it lives, so that spooling runs out of room as on a
// full disk. As in cubbetd, a write past the limit then fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, so there is no moment at which a write past
  // the limit could end the process. The limit holds for the whole process, the test's own files
  // included, so the object should live only around the request that needs it.
  explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    // Only the soft limit is lowered. The hard one stays as it was, since a process without
    // privileges could not raise it again and the destructor could not restore the saved state.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Restores in reverse order: the limit goes back first, while the signal is still ignored, and
  // the handler after it.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the saved limit and handler a second time, possibly while another object
  // still needs its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*previousHandler_)(int);
  rlimit saved_{};
};

// A site with a www directory of static pages and a secret file beside it, and a module that records
// every request it gets.
class HttpServerTest : public ::testing::Test {
 protected:
  HttpServerTest() : www_(temp_.path() / "www") {
    fs::create_directories(www_ / "sub");
    // A directory with the name of a page: a check of the extension alone would take it for one.
    fs::create_directories(www_ / "folder.html");
    WriteFile(www_ / "index.html", "<HTML>" + "ようこそ"_sj + "</HTML>");
    WriteFile(www_ / "CubbHelp.html", "help");
    WriteFile(www_ / "style.css", "body {}");
    WriteFile(www_ / "sub" / "page.htm", "sub page");
    // This file, notes.md and the file beside www all have the word secret in their text, so one
    // search of a reply shows whether any of them got out.
    WriteFile(www_ / ".hidden.html", "hidden secret");
    WriteFile(www_ / "notes.md", "notes secret");
    WriteFile(temp_.path() / "secret.html", "secret");
    // The link has a permitted name and lies inside www, but its target lies outside.
    fs::create_symlink(temp_.path() / "secret.html", www_ / "link.html");
  }

  // The common starting point, which a test changes before it calls Start. Port 0 lets the system
  // pick a free port, so test processes running side by side do not collide; the number is read
  // back with Port.
  HttpServerOptions Options() const {
    HttpServerOptions options;
    options.port = 0;
    options.wwwDirectory = www_;
    options.spoolDirectory = Spool();
    options.connectionTimeoutSeconds = 5;
    return options;
  }

  // Builds the server, replaces any earlier one and starts it. The report callback comes from the
  // server's threads, so it takes the same mutex as Reported does on the test's thread.
  void Start(HttpServerOptions options, ModuleHandler handler) {
    server_ = std::make_unique<HttpServer>(std::move(options), std::move(handler), [this](const std::string& text) {
      const std::lock_guard lock(mutex_);
      reported_.push_back(text);
    });
    server_->Start();
  }

  void Start(HttpServerOptions options) { Start(std::move(options), Recorder()); }

  // A module that stores the request and answers kModulePage. The request is stored before the
  // answer goes out, so once a test has its reply, the request is sure to be in seen_.
  ModuleHandler Recorder() {
    return [this](const Request& request, Response& response) {
      const std::lock_guard lock(mutex_);
      seen_.push_back(request);
      response.Content = kModulePage;
    };
  }

  // One request on a connection of its own. The text should ask for the connection to close, as
  // Get, Post and WithHeaders do.
  HttpReply Send(std::string_view requestText) { return SendRawRequest(server_->Port(), requestText); }

  fs::path Spool() const { return temp_.path() / "spool"; }
  // No spooled body left: none named in the folder, none held open or mapped.
  bool SpoolIsEmpty() const { return (!fs::exists(Spool()) || fs::is_empty(Spool())) && HeldIn(Spool()).empty(); }

  // Returns a copy, so that a test can go through the list while the server's threads add to the
  // original. References into the result last only as long as the copy is kept.
  std::vector<Request> Seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

  std::vector<std::string> Reported() {
    const std::lock_guard lock(mutex_);
    return reported_;
  }

  // Comes before www_, whose path is built from it, and before server_: members are destroyed in
  // reverse order, so the folder is still there while the server shuts down.
  TempDirectory temp_;
  fs::path www_;
  std::unique_ptr<HttpServer> server_;
  std::mutex mutex_;
  std::vector<Request> seen_;
  std::vector<std::string> reported_;
};

// The expected split of one target: scriptName in the spelling of the request, pathInfo with its
// escapes decoded, and query as sent.
struct ModuleCase {
  std::string target;
  std::string scriptName;
  std::string pathInfo;
  std::string query;
};

TEST_F(HttpServerTest, ModuleSeesTheMountAsSentAndTheRestDecoded) {
  Start(Options());
  // The mount matches in any case. In the path a plus stays a plus, the bytes 82 A0 are one CP932
  // character, and escapes that are broken, such as %zz or a cut %4, stay as text. The query
  // begins at the first question mark, so a second one belongs to its value.
  const ModuleCase cases[] = {
      {"/cubbet/cgi_cubbet.dll", "/cubbet/cgi_cubbet.dll", "", ""},
      {"/CUBBET/CGI_Cubbet.DLL/Plaza?Session=12", "/CUBBET/CGI_Cubbet.DLL", "/Plaza", "Session=12"},
      {"/cubbet/cgi_cubbet.dll/a%20b+c%2Fd%82%a0", "/cubbet/cgi_cubbet.dll", "/a b+c/d" + "あ"_sj, ""},
      {"/cubbet/cgi_cubbet.dll/%zz%4", "/cubbet/cgi_cubbet.dll", "/%zz%4", ""},
      {"/cubbet/cgi_cubbet.dll/?", "/cubbet/cgi_cubbet.dll", "/", ""},
      {"/cubbet/cgi_cubbet.dll?Title=%41+b&x?y=%2", "/cubbet/cgi_cubbet.dll", "", "Title=%41+b&x?y=%2"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Send(Get(c.target));
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.body, kModulePage) << c.target;
    const std::vector<Request> seen = Seen();
    ASSERT_FALSE(seen.empty()) << c.target;
    // The requests go one after another, so the last entry belongs to the reply just read.
    const Request& request = seen.back();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.ScriptName, c.scriptName) << c.target;
    EXPECT_EQ(request.PathInfo, c.pathInfo) << c.target;
    EXPECT_EQ(request.Query, c.query) << c.target;
    EXPECT_EQ(request.QueryFields.All(), FormFields::Parse(c.query).All()) << c.target;
    EXPECT_EQ(request.RemoteAddr, "127.0.0.1");
    EXPECT_EQ(request.ContentLength, 0);
    EXPECT_EQ(request.ContentView(), "");
  }
  // The last query had Title=%41+b: in a field %41 becomes A and the plus a blank, unlike in the
  // path, and the name is found without regard to case.
  EXPECT_EQ(Seen().back().QueryFields.Value("title"), "A b");
}

TEST_F(HttpServerTest, PathsBesideTheMountNeverReachTheModule) {
  Start(Options());
  // The mount has to end where the name ends, so one letter more or less misses it. It is compared
  // before decoding, so %63 for the letter c does not match either.
  for (const std::string target : {"/cubbet/cgi_cubbet.dllx", "/cubbet/cgi_cubbet.dl", "/other/cgi_cubbet.dll",
                                   "/cgi_cubbet.dll", "/cubbet/%63gi_cubbet.dll", "/cubbet/sub/cgi_cubbet.dll"}) {
    EXPECT_EQ(Send(Get(target)).status, 404) << target;
  }
  EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpServerTest, EmptyAliasMountsTheModuleAndThePagesAtTheRoot) {
  HttpServerOptions options = Options();
  options.alias = "";
  Start(options);
  // With no alias the script name starts right at the root, and it is still matched in any case.
  EXPECT_EQ(Send(Get("/Cgi_Cubbet.dll/Plaza")).body, kModulePage);
  const std::vector<Request> seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ScriptName, "/Cgi_Cubbet.dll");
  EXPECT_EQ(seen[0].PathInfo, "/Plaza");

  const HttpReply index = Send(Get("/"));
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<HTML>" + "ようこそ"_sj + "</HTML>");
  // The default alias has no meaning once it is replaced by the empty one.
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll")).status, 404);
}

TEST_F(HttpServerTest, ModuleGetsTheWholeBodyAndItsFields) {
  Start(Options());
  const std::string form = "Session=5&Text=%82%A0+x&Text=second";
  EXPECT_EQ(Send(Post("/cubbet/cgi_cubbet.dll/PutText", "application/x-www-form-urlencoded", form)).status, 200);
  // The part's content looks like form fields on purpose, so that a parser run over this body by
  // mistake would find a and c.
  const std::string multipart = "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\na=b&c=d\r\n--XX--\r\n";
  EXPECT_EQ(Send(Post("/cubbet/cgi_cubbet.dll/PutFile", "Multipart/form-data; boundary=XX", multipart)).status, 200);

  // A body in pieces, with pauses between them, arrives whole; so does a chunked one.
  HttpConnection slow(server_->Port());
  slow.Send("POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nX-Probe: one\r\nContent-Length: 9\r\n\r\n");
  // The pieces have 4, 4 and 1 bytes, together the 9 that were declared. The cut inside the value
  // 222 shows that the fields are parsed from the joined body and not piece by piece.
  for (const std::string piece : {"a=1&", "b=22", "2"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    slow.Send(piece);
  }
  EXPECT_EQ(slow.ReadReply().status, 200);
  // Sent on the connection of the previous request, which therefore has to have been read exactly
  // to its end. The chunks of 4 and 2 bytes join to c=33&d.
  slow.Send(
      "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\nc=33\r\n2\r\n&d\r\n0\r\n\r\n");
  EXPECT_EQ(slow.ReadReply().status, 200);

  const std::vector<Request> seen = Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].ContentView(), form);
  EXPECT_EQ(seen[0].ContentLength, static_cast<std::int64_t>(form.size()));
  EXPECT_EQ(seen[0].ContentType, "application/x-www-form-urlencoded");
  // Text was sent twice, and Value gives the first of the two.
  EXPECT_EQ(seen[0].ContentFields.Value("text"), "あ"_sj + " x");
  EXPECT_EQ(seen[0].ContentFields.Value("Session"), "5");

  EXPECT_EQ(seen[1].ContentView(), multipart);
  EXPECT_TRUE(seen[1].ContentFields.All().empty());

  EXPECT_EQ(seen[2].ContentView(), "a=1&b=222");
  EXPECT_EQ(seen[2].ContentFields.Value("b"), "222");
  const auto& headers = seen[2].Headers;
  EXPECT_NE(std::find(headers.begin(), headers.end(), std::pair<std::string, std::string>("X-Probe", "one")),
            headers.end());

  EXPECT_EQ(seen[3].ContentView(), "c=33&d");
  // A chunked body declares no length, so ContentLength stays 0 although there are six bytes. A
  // handler has to take the size from ContentView.
  EXPECT_EQ(seen[3].ContentLength, 0);
}

TEST_F(HttpServerTest, ModuleAnswerCarriesItsStatusTypeHeadersAndBody) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The answer must carry all ten bytes.
  WriteFile(temp_.path() / "object.bin", std::string("file\0bytes", 10));
  Start(Options(), [this](const Request& request, Response& response) {
    if (request.PathInfo == "/File") {
      response.FileBody = BodyFile::Open((temp_.path() / "object.bin").string());
    } else {
      response.Content = std::string("raw\0data", 8);
    }
    // Set for both branches, so the status, type and header are shown to apply to a body from
    // memory and to one from a file alike.
    response.Status = 201;
    response.ContentType = "application/octet-stream";
    response.SetCustomHeader("Content-Disposition", "attachment; filename=\"a.txt\"");
  });

  const HttpReply content = Send(Get("/cubbet/cgi_cubbet.dll/Download"));
  EXPECT_EQ(content.status, 201);
  EXPECT_EQ(content.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(content.Header("Content-Disposition"), "attachment; filename=\"a.txt\"");
  EXPECT_EQ(content.body, std::string("raw\0data", 8));
  // Ranges are offered for answers from a file, not for content held in memory.
  EXPECT_FALSE(content.HasHeader("Accept-Ranges"));

  const HttpReply head = Send(Get("/cubbet/cgi_cubbet.dll/Download", "HEAD"));
  EXPECT_EQ(head.status, 201);
  // HEAD tells the length of the body that a GET would have brought.
  EXPECT_EQ(head.Header("Content-Length"), "8");
  EXPECT_EQ(head.Header("Content-Disposition"), "attachment; filename=\"a.txt\"");

  const HttpReply file = Send(Get("/cubbet/cgi_cubbet.dll/File"));
  EXPECT_EQ(file.status, 201);
  EXPECT_EQ(file.body, std::string("file\0bytes", 10));
  EXPECT_EQ(file.Header("Content-Disposition"), "attachment; filename=\"a.txt\"");
}

// Like Get, with further header lines. Each line in headers must end with CR LF itself; an empty
// string adds none.
std::string WithHeaders(std::string_view method, std::string_view target, std::string_view headers) {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n" +
         std::string(headers) + "\r\n";
}

// A file larger than one sendfile call sends, which the module removes and writes anew once it has
// opened it: the answer comes from the open descriptor alone.
class FileBodyTest : public HttpServerTest {
 protected:
  // data_ is filled in the initializer list, before Start makes the handler that writes it to
  // disk. The odd size of 5 MiB and 7 bytes keeps the end of the file off any round boundary.
  FileBodyTest() : data_(PatternedBytes(5 * kMiB + 7)) {
    Start(Options(), [this](const Request& request, Response& response) {
      const std::string path = (temp_.path() / "content.bin").string();
      WriteFile(path, data_);
      response.FileBody = BodyFile::Open(path);
      // Removing the name and creating a new file leaves the opened one untouched. Writing to the
      // same path without the removal would cut the very file that the descriptor refers to.
      fs::remove(path);
      WriteFile(path, "replaced");
      if (request.PathInfo == "/Created") response.Status = 201;
      response.ContentType = "application/x-octet-stream";
    });
  }

  HttpReply Fetch(std::string_view method, std::string_view headers, std::string_view path = "/File") {
    return Send(WithHeaders(method, "/cubbet/cgi_cubbet.dll" + std::string(path), headers));
  }

  std::string data_;
};

TEST_F(FileBodyTest, TheWholeFileComesFromTheDescriptorOpenedByTheModule) {
  const HttpReply whole = Fetch("GET", "");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("Content-Length"), std::to_string(data_.size()));
  EXPECT_EQ(whole.Header("Content-Type"), "application/x-octet-stream");
  EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");
  EXPECT_FALSE(whole.Header("ETag").empty());
  EXPECT_EQ(whole.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(whole.HasHeader("Content-Range"));
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both megabyte strings on a failure.
  EXPECT_TRUE(whole.body == data_) << "the body differs from the file";
}

TEST_F(FileBodyTest, ARangeIsCutFromAnywhereInTheFile) {
  // The range runs from 2097149 to 2097158. Both ends are included, so it holds ten bytes: three
  // before the 2 MiB mark and seven from it on.
  const std::size_t first = 2 * kMiB - 3;  // across the end of the first sendfile call
  const std::string range = std::to_string(first) + "-" + std::to_string(first + 9);
  const HttpReply part = Fetch("GET", "Range: bytes=" + range + "\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.Header("Content-Range"), "bytes " + range + "/" + std::to_string(data_.size()));
  EXPECT_EQ(part.Header("Content-Length"), "10");
  EXPECT_EQ(part.Header("Accept-Ranges"), "bytes");
  EXPECT_TRUE(part.body == data_.substr(first, 10));

  // Without an end the range goes on to the last byte, here 4 MiB and 7 bytes from the 1 MiB mark.
  const HttpReply rest = Fetch("GET", "Range: bytes=" + std::to_string(kMiB) + "-\r\n");
  EXPECT_EQ(rest.status, 206);
  EXPECT_TRUE(rest.body == data_.substr(kMiB)) << "the rest of the file differs";
}

TEST_F(FileBodyTest, ARangeBeyondTheEndIsRefusedWithTheSize) {
  // Positions count from 0, so the size itself is the first one that does not exist.
  const HttpReply refused = Fetch("GET", "Range: bytes=" + std::to_string(data_.size()) + "-\r\n");
  EXPECT_EQ(refused.status, 416);
  EXPECT_EQ(refused.Header("Content-Range"), "bytes */" + std::to_string(data_.size()));
  // The refusal must not carry the start of the file as its body.
  EXPECT_EQ(refused.body.find(data_.substr(0, 16)), std::string::npos);
}

TEST_F(FileBodyTest, TheRangeIsAnsweredOnlyToAGetOfAnUnchangedFileThatTheModuleAnsweredWith200) {
  const std::string range = "Range: bytes=0-9\r\n";
  // Shows first that this range works for a plain GET. Without it the answers below could be whole
  // merely because the range was never understood.
  ASSERT_EQ(Fetch("GET", range).status, 206);
  // A date names no version that the server can tell.
  EXPECT_EQ(Fetch("GET", range + "If-Range: Sat, 01 Jan 2000 00:00:00 GMT\r\n").status, 200);
  const HttpReply posted = Fetch("POST", range + "Content-Length: 0\r\n");
  EXPECT_EQ(posted.status, 200);
  EXPECT_TRUE(posted.body == data_);
  // HEAD ignores the range and tells the length of the whole file.
  const HttpReply head = Fetch("HEAD", range);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(data_.size()));
  // The module's 201 stands, and the whole file goes with it; a partial answer would have replaced
  // the status that the module chose.
  const HttpReply created = Fetch("GET", range, "/Created");
  EXPECT_EQ(created.status, 201);
  EXPECT_FALSE(created.HasHeader("Content-Range"));
  EXPECT_TRUE(created.body == data_);
}

TEST_F(HttpServerTest, ARangeResumesOnlyTheVersionNamedInIfRange) {
  WriteFile(temp_.path() / "kept.bin", "0123456789");
  Start(Options(), [this](const Request&, Response& response) {
    response.FileBody = BodyFile::Open((temp_.path() / "kept.bin").string());
  });
  const std::string target = "/cubbet/cgi_cubbet.dll/Kept";
  const std::string tag = Send(Get(target)).Header("ETag");
  ASSERT_FALSE(tag.empty());
  // The tag still names the current file, so the ten bytes are cut from position 4 and six remain.
  const HttpReply resumed = Send(WithHeaders("GET", target, "Range: bytes=4-\r\nIf-Range: " + tag + "\r\n"));
  EXPECT_EQ(resumed.status, 206);
  EXPECT_EQ(resumed.body, "456789");

  // The new content has the same ten bytes of length, so the size cannot tell the versions apart;
  // the pause puts the second write at a clearly later time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile(temp_.path() / "kept.bin", "abcdefghij");  // the same size, written anew
  const HttpReply changed = Send(WithHeaders("GET", target, "Range: bytes=4-\r\nIf-Range: " + tag + "\r\n"));
  EXPECT_EQ(changed.status, 200);
  // The whole new file comes, not its bytes from 4 on: joined to the first four bytes of the old
  // version, those would make a file that never existed.
  EXPECT_EQ(changed.body, "abcdefghij");
  EXPECT_NE(changed.Header("ETag"), tag);
}

TEST_F(HttpServerTest, AnEmptyFileIsAnEmptyBodyOfWhichNoRangeCanBeCut) {
  WriteFile(temp_.path() / "empty.bin", "");
  Start(Options(), [this](const Request&, Response& response) {
    response.FileBody = BodyFile::Open((temp_.path() / "empty.bin").string());
  });
  const std::string target = "/cubbet/cgi_cubbet.dll/Empty";
  const HttpReply whole = Send(Get(target));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("Content-Length"), "0");
  EXPECT_EQ(whole.body, "");
  // Even position 0 lies beyond the end of an empty file, so an open range from the start is
  // refused, with 0 as the size.
  const HttpReply range = Send(WithHeaders("GET", target, "Range: bytes=0-\r\n"));
  EXPECT_EQ(range.status, 416);
  EXPECT_EQ(range.Header("Content-Range"), "bytes */0");
}

TEST_F(HttpServerTest, AHeaderValueWithAControlByteIsNeverSent) {
  Start(Options(), [](const Request& request, Response& response) {
    response.Content = "page";
    // Value returns the decoded text, so %0D%0A in the query arrives here as a real CR LF and goes
    // into the header as such.
    const std::string value = request.QueryFields.Value("v");
    if (request.PathInfo == "/Type") {
      response.ContentType = "text/plain" + value;
    } else if (request.PathInfo == "/Policy") {
      response.SetCustomHeader("Content-Security-Policy", "sandbox" + value);
    } else {
      response.SetCustomHeader("Content-Disposition", "attachment; filename=\"a" + value + "\"");
    }
  });
  // A line break could end the header and begin another one. The single CR, the zero byte, 01 and
  // 7F show that other control bytes are refused too. Each value is tried in the type, in an
  // ordinary header and in the policy that the server merges with its own.
  for (const std::string value : {"%0D%0AX-Injected:+1", "%0AX-Injected:+1", "%0D", "%00b", "%01", "%7F"}) {
    for (const std::string path : {"/Type", "/Header", "/Policy"}) {
      const HttpReply reply = Send(Get("/cubbet/cgi_cubbet.dll" + path + "?v=" + value));
      EXPECT_EQ(reply.status, 500) << path << " " << value;
      EXPECT_FALSE(reply.HasHeader("X-Injected")) << path << " " << value;
      EXPECT_FALSE(reply.HasHeader("Content-Disposition")) << path << " " << value;
      // The error page has the server's own policy alone; the module's sandbox part is dropped
      // together with the refused value.
      EXPECT_EQ(reply.Header("Content-Security-Policy"), "frame-ancestors 'self'") << path << " " << value;
    }
  }
  const std::vector<std::string> reported = Reported();
  ASSERT_FALSE(reported.empty());
  // The report tells of the refusal without repeating the value.
  for (const std::string& text : reported) EXPECT_EQ(text.find("X-Injected"), std::string::npos) << text;
  // A tab is a blank inside a value.
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Header?v=%09b")).Header("Content-Disposition"),
            "attachment; filename=\"a\tb\"");
}

struct StaticCase {
  std::string target;
  std::string contentType;
  std::string body;
};

TEST_F(HttpServerTest, ServesTheStaticPages) {
  Start(Options());
  // The alias matches in any case and a query is ignored. %48 is the letter H, so Cubb%48elp.html
  // is the file CubbHelp.html; unlike the module's name, a file name is decoded before it is
  // looked up.
  const StaticCase cases[] = {
      {"/cubbet/", std::string(kPageType), "<HTML>" + "ようこそ"_sj + "</HTML>"},
      {"/cubbet/index.html?x=1", std::string(kPageType), "<HTML>" + "ようこそ"_sj + "</HTML>"},
      {"/Cubbet/Cubb%48elp.html", std::string(kPageType), "help"},
      {"/cubbet/sub/page.htm", std::string(kPageType), "sub page"},
      {"/cubbet/style.css", "text/css", "body {}"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Send(Get(c.target));
    EXPECT_EQ(reply.status, 200) << c.target;
    EXPECT_EQ(reply.Header("Content-Type"), c.contentType) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
  const HttpReply head = Send(Get("/cubbet/CubbHelp.html", "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "4");

  // A static page takes no body, so the 405 has to name the methods it does take. The request must
  // not fall through to the module either.
  const HttpReply post = Send(Post("/cubbet/index.html", "application/x-www-form-urlencoded", "a=b"));
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");
  EXPECT_TRUE(Seen().empty());
}

// A browser that holds a static file names its ETag and is told to keep it; a file that changed
// since, or any other tag, gets the file again.
TEST_F(HttpServerTest, AStaticFileNamesItsVersionAndAnswers304ToABrowserThatHoldsIt) {
  Start(Options());
  const HttpReply first = Send(Get("/cubbet/style.css"));
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.Header("ETag");
  // An entity tag is a quoted string, and the cases below rely on the quotes when they cut one
  // off.
  ASSERT_TRUE(tag.size() > 2 && tag.front() == '"' && tag.back() == '"') << tag;
  const auto conditional = [](std::string_view target, const std::string& ifNoneMatch) {
    return "GET " + std::string(target) +
           " HTTP/1.1\r\nHost: test\r\nConnection: close\r\nIf-None-Match: " + ifNoneMatch + "\r\n\r\n";
  };
  // The tag matches alone, marked as weak, or anywhere in a list, and a star matches any version.
  // A tag without its closing quote is not the same tag, and an empty header is no condition, so
  // both get the file.
  const struct {
    std::string ifNoneMatch;
    int status;
  } cases[] = {
      {tag, 304}, {"W/" + tag, 304},  {"\"other\", " + tag, 304},
      {"*", 304}, {"\"other\"", 200}, {tag.substr(0, tag.size() - 1), 200},
      {"", 200},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Send(conditional("/cubbet/style.css", c.ifNoneMatch));
    EXPECT_EQ(reply.status, c.status) << c.ifNoneMatch;
    // A 304 carries the tag as well, without a body.
    EXPECT_EQ(reply.Header("ETag"), tag) << c.ifNoneMatch;
    EXPECT_EQ(reply.body, c.status == 200 ? "body {}" : "") << c.ifNoneMatch;
  }

  // The old tag now names a version that is gone, so the same condition brings the new file with a
  // new tag.
  WriteFile(www_ / "style.css", "body { margin: 0 }");
  const HttpReply changed = Send(conditional("/cubbet/style.css", tag));
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "body { margin: 0 }");
  EXPECT_NE(changed.Header("ETag"), tag);
  // Another file never matches the tag of this one.
  EXPECT_EQ(Send(conditional("/cubbet/CubbHelp.html", tag)).body, "help");
}

TEST_F(HttpServerTest, RefusesEveryStaticPathOutsideThePages) {
  Start(Options());
  // Covers dot segments plain and escaped, names that begin with a dot, an extension that is not
  // served, the link, directories, doubled slashes, an escaped backslash, a zero byte before a
  // second extension, and paths that leave out the alias. All get the same 404, so the answer does
  // not tell which of them exist.
  for (const std::string target :
       {"/cubbet/../secret.html", "/cubbet/%2E%2E/secret.html", "/cubbet/sub/../../secret.html",
        "/cubbet/sub/%2e%2e/%2e%2e/secret.html", "/cubbet/.hidden.html", "/cubbet/%2Ehidden.html", "/cubbet/notes.md",
        "/cubbet/link.html", "/cubbet/folder.html", "/cubbet/sub/", "/cubbet/sub", "/cubbet//index.html",
        "/cubbet/./index.html", "/cubbet/..%5Csecret.html", "/cubbet/index.html%00.txt", "/cubbet/missing.html",
        "/www/index.html", "/secret.html", "/index.html"}) {
    const HttpReply reply = Send(Get(target));
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << target;
  }
}

TEST_F(HttpServerTest, RedirectsTheRootAndTheBareAliasToThePages) {
  Start(Options());
  const HttpReply root = Send(Get("/"));
  // The root only points to the pages for now, so its redirect is the temporary 302, while the
  // alias without its slash gets the permanent 301. The slash matters because a browser resolves
  // the relative links of a page against the folder in its address.
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.Header("Location"), "/cubbet/");
  for (const std::string target : {"/cubbet", "/CUBBET"}) {
    const HttpReply bare = Send(Get(target));
    EXPECT_EQ(bare.status, 301) << target;
    EXPECT_EQ(bare.Header("Location"), "/cubbet/") << target;
  }
}

TEST_F(HttpServerTest, RefusesAFormBodyOverTheFormLimit) {
  HttpServerOptions options = Options();
  // Both limits count bytes: 16 still fit and 17 do not.
  options.maxForm = 16;
  options.maxBody = 32;  // an upload's limit never applies to a form
  Start(options);

  // The answer comes before any of the declared body is sent.
  HttpConnection declared(server_->Port());
  // Declares one byte over the limit and sends none of them. A server that waited for the body
  // would leave ReadReply without an answer here.
  declared.Send("POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: 17\r\n\r\n");
  const HttpReply tooLarge = declared.ReadReply();
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.body, kTooLargePage);

  // The refused body is never read as a request of its own.
  const std::string smuggled = "GET /cubbet/cgi_cubbet.dll/Smuggled HTTP/1.1\r\nHost: test\r\n\r\n";
  HttpConnection refused(server_->Port());
  // The body is itself a complete request. If the connection stayed open after the 413, these
  // bytes would be next in line, so the server has to close it.
  refused.Send("POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: " +
               std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
  EXPECT_EQ(refused.ReadReply().status, 413);
  EXPECT_TRUE(refused.WaitForClose(std::chrono::seconds(2)));

  HttpConnection huge(server_->Port());
  // Twenty nines exceed what 64 bits can hold. Such a length must count as too large and must not
  // wrap round to a small number.
  huge.Send(
      "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: 99999999999999999999\r\n\r\n");
  EXPECT_EQ(huge.ReadReply().status, 413);

  // A chunked body cannot be refused by its header; it is refused once it has outgrown the limit.
  HttpConnection chunked(server_->Port());
  // Each chunk has the hexadecimal size a, which is ten bytes. The first fits into 16, and the
  // second brings the body to 20.
  chunked.Send(
      "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n"
      "a\r\n0123456789\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  chunked.Send("a\r\n0123456789\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.ReadReply().status, 413);
  EXPECT_TRUE(Seen().empty());

  // Sixteen bytes, exactly the limit, still reach the module; this is also the first request that
  // it gets to see in this test.
  EXPECT_EQ(Send(Post("/cubbet/cgi_cubbet.dll/PutText", "text/plain", "0123456789abcdef")).status, 200);
  const std::vector<Request> seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ContentView(), "0123456789abcdef");
}

// What becomes of a body by its kind and size.
enum class BodyOutcome {
  Taken,          // the module gets it whole
  Refused,        // the server's own 413 page; the module never runs
  TooLargeUpload  // the module gets the request without its body, marked as too large
};

struct BodyLimitCase {
  std::string contentType;  // empty: no Content-Type header
  std::size_t size;
  bool chunked;  // in two chunks, so that it outgrows its limit on the way
  BodyOutcome outcome;
};

TEST_F(HttpServerTest, OnlyAMultipartBodyMayExceedTheFormLimit) {
  HttpServerOptions options = Options();
  options.maxForm = 16;
  options.maxBody = 32;
  Start(options);
  const std::string form = "application/x-www-form-urlencoded";
  const std::string multipart = "multipart/form-data; boundary=XX";
  using enum BodyOutcome;
  // Each kind is tried at its limit and one byte above it, with a declared length and in chunks. A
  // body without a type counts as a form, and any multipart type, in any case, gets the higher
  // limit.
  const BodyLimitCase cases[] = {
      {form, 16, false, Taken},
      {form, 16, true, Taken},
      {form, 17, false, Refused},
      {form, 17, true, Refused},
      {"", 17, false, Refused},
      {"text/plain", 17, true, Refused},
      {multipart, 32, false, Taken},
      {"Multipart/Mixed", 32, true, Taken},
      {multipart, 33, false, TooLargeUpload},
      {multipart, 33, true, TooLargeUpload},
  };
  for (const auto& c : cases) {
    const std::string label = c.contentType + " " + std::to_string(c.size) + (c.chunked ? " chunked" : "");
    const std::string body(c.size, 'a');
    std::string head = "POST /cubbet/cgi_cubbet.dll/PutFile HTTP/1.1\r\nHost: test\r\nConnection: close\r\n";
    if (!c.contentType.empty()) head += "Content-Type: " + c.contentType + "\r\n";
    // Taken before the request, so that the checks below can tell a request that reached the
    // module from one that did not.
    const std::size_t seenBefore = Seen().size();
    HttpConnection connection(server_->Port());
    if (c.chunked) {
      // For 17 bytes the chunks have 8 and 9, so the first is still within the limit of 16 and the
      // second crosses it. For 33 they have 16 and 17, against a limit of 32.
      const std::size_t half = c.size / 2;
      connection.Send(head + "Transfer-Encoding: chunked\r\n\r\n" + Chunk(body.substr(0, half)));
      connection.Send(Chunk(body.substr(half)) + "0\r\n\r\n");
    } else {
      connection.Send(head + "Content-Length: " + std::to_string(c.size) + "\r\n\r\n" + body);
    }
    const HttpReply reply = connection.ReadReply();
    const std::vector<Request> seen = Seen();
    if (c.outcome == Refused) {
      EXPECT_EQ(reply.status, 413) << label;
      EXPECT_EQ(reply.body, kTooLargePage) << label;
      EXPECT_EQ(seen.size(), seenBefore) << label;
      continue;
    }
    EXPECT_EQ(reply.status, 200) << label;
    EXPECT_EQ(reply.body, kModulePage) << label;
    ASSERT_EQ(seen.size(), seenBefore + 1) << label;
    // A refused upload still runs the module, and this mark is what tells it apart from an upload
    // whose body is empty.
    EXPECT_EQ(seen.back().ContentTooLarge, c.outcome == TooLargeUpload) << label;
    EXPECT_EQ(seen.back().ContentView(), c.outcome == Taken ? body : "") << label;
  }
  EXPECT_TRUE(SpoolIsEmpty());
}

// The module answers an upload over the limit itself, without a byte of its body: the server asks
// for none (no 100 Continue), and closes the connection after the answer, so that the rest of the
// body is never read as a request of its own.
TEST_F(HttpServerTest, AnUploadDeclaredOverTheLimitGoesToTheModuleUnread) {
  HttpServerOptions options = Options();
  options.maxBody = 32;
  Start(options);
  const std::string head =
      "POST /cubbet/cgi_cubbet.dll/PutFile HTTP/1.1\r\nHost: test\r\n"
      "Content-Type: multipart/form-data; boundary=XX\r\n";

  HttpConnection waiting(server_->Port());
  // The client announces that it waits for permission to send. Since the first thing it reads is
  // the final 200, no interim 100 came before it.
  waiting.Send(head + "Expect: 100-continue\r\nContent-Length: 40\r\n\r\n");
  const HttpReply answer = waiting.ReadReply();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kModulePage);
  EXPECT_TRUE(waiting.WaitForClose(std::chrono::seconds(2)));

  const std::string smuggled = "GET /cubbet/cgi_cubbet.dll/Smuggled HTTP/1.1\r\nHost: test\r\n\r\n";
  HttpConnection sent(server_->Port());
  // Here the client sends the body without waiting. The bytes form a whole request of more than 32
  // bytes, which must be neither given to the module nor answered.
  sent.Send(head + "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
  EXPECT_EQ(sent.ReadReply().body, kModulePage);
  EXPECT_TRUE(sent.WaitForClose(std::chrono::seconds(2)));

  const std::vector<Request> seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  for (const Request& request : seen) {
    EXPECT_EQ(request.PathInfo, "/PutFile");
    EXPECT_TRUE(request.ContentTooLarge);
    EXPECT_EQ(request.ContentView(), "");
  }
  // The declared length is passed on although none of the bytes were read.
  EXPECT_EQ(seen[0].ContentLength, 40);
  EXPECT_TRUE(SpoolIsEmpty());
}

// One request with a query and a body. For a status of 413 the two counts are not checked, as the
// module gets nothing to count.
struct FieldCapCase {
  std::string label;
  std::string query;
  std::string contentType;  // empty: no Content-Type header
  std::string body;
  int status;
  std::size_t queryFields;
  std::size_t contentFields;
};

TEST_F(HttpServerTest, AQueryOrAFormOfTooManyFieldsIsRefusedBeforeTheModuleRuns) {
  HttpServerOptions options = Options();
  options.maxFields = 3;
  Start(options);
  const std::string form = "application/x-www-form-urlencoded";
  // Empty pieces between separators do not count: a=1&&b&&c=& has the three fields a, b and c.
  // Query and form are counted apart, since three of each pass although they make six. A body
  // without a type is parsed as a form and so falls under the cap, while a multipart one does not.
  const FieldCapCase cases[] = {
      {"query at the cap, empty pieces are no fields", "a=1&&b&&c=&", form, "", 200, 3, 0},
      {"query over the cap", "a&b&c&d", form, "", 413, 0, 0},
      {"form at the cap", "a&b&c", form, "&&d=1&e&f&&", 200, 3, 3},
      {"form over the cap", "", form, "a&a&a&a", 413, 0, 0},
      {"form over the cap without a type", "", "", "a&a&a&a", 413, 0, 0},
      {"a multipart body is not parsed into fields", "", "multipart/form-data; boundary=XX", "a&a&a&a", 200, 0, 0},
  };
  for (const auto& c : cases) {
    const std::size_t seenBefore = Seen().size();
    std::string request =
        "POST /cubbet/cgi_cubbet.dll/DeleteCont?" + c.query +
        " HTTP/1.1\r\nHost: test\r\nConnection: close\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
    if (!c.contentType.empty()) request += "Content-Type: " + c.contentType + "\r\n";
    const HttpReply reply = Send(request + "\r\n" + c.body);
    EXPECT_EQ(reply.status, c.status) << c.label;
    const std::vector<Request> seen = Seen();
    if (c.status == 413) {
      EXPECT_EQ(reply.body, kTooLargePage) << c.label;
      EXPECT_EQ(seen.size(), seenBefore) << c.label;
    } else {
      ASSERT_EQ(seen.size(), seenBefore + 1) << c.label;
      EXPECT_EQ(seen.back().QueryFields.All().size(), c.queryFields) << c.label;
      EXPECT_EQ(seen.back().ContentFields.All().size(), c.contentFields) << c.label;
      EXPECT_EQ(seen.back().ContentView(), c.body) << c.label;
    }
  }
}

TEST_F(HttpServerTest, AnExceptionFromTheModuleBecomesTheInternalErrorPage) {
  HttpServerOptions options = Options();
  // With a single worker, one slot lost to an exception would leave the last request of this test
  // without an answer.
  options.handlers.workers = 1;
  Start(options, [](const Request& request, Response& response) {
    // Set before the throw, so the checks also show that content prepared before a failure is
    // thrown away.
    response.Content = kModulePage;
    if (request.PathInfo == "/Std") throw std::runtime_error("cannot write /data/secret-folder/Content.dat");
    // An int is no std::exception, so it passes a handler that catches only that type and has no
    // text of its own; the report must still say something.
    if (request.PathInfo == "/Other") throw 42;
  });

  const HttpReply standard = Send(Get("/cubbet/cgi_cubbet.dll/Std"));
  EXPECT_EQ(standard.status, 500);
  EXPECT_EQ(standard.Header("Content-Type"), kPageType);
  EXPECT_EQ(standard.body, kInternalErrorPage);
  const HttpReply other = Send(Get("/cubbet/cgi_cubbet.dll/Other"));
  EXPECT_EQ(other.status, 500);
  EXPECT_EQ(other.body, kInternalErrorPage);
  ASSERT_EQ(Reported().size(), 2u);
  // The text of the exception goes to the report, while the page sent to the client is the fixed
  // one, without the path.
  EXPECT_EQ(Reported()[0], "cannot write /data/secret-folder/Content.dat");
  EXPECT_FALSE(Reported()[1].empty());

  // The one handler slot was given back on the way out.
  const HttpReply next = Send(Get("/cubbet/cgi_cubbet.dll/Plaza"));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, kModulePage);
}

// Handlers that wait inside until the test lets them go (path /Block); any other request counts.
struct BlockingModule {
  // blocking is the number of /Block requests that the test is going to send and wait for with
  // AwaitEntered.
  explicit BlockingModule(std::ptrdiff_t blocking) : blocked(blocking) {}
  // The returned handler keeps a pointer to this object, so the module has to stay in place for as
  // long as requests can still come in.
  ModuleHandler Handler() {
    return [this](const Request& request, Response& response) {
      if (request.PathInfo == "/Block") {
        blocked.Enter();
      } else {
        ++others;
      }
      response.Content = kModulePage;
    };
  }
  testing::BlockedHandlers blocked;
  // Atomic because several workers may count at once while the test reads it.
  std::atomic<int> others{0};
};

// Sends from another thread, so that the test can go on while the reply is outstanding. Both
// arguments are copied into the task. The destructor of the returned future waits for the task, so
// blocked handlers have to be released before it goes out of scope.
std::future<HttpReply> SendLater(std::uint16_t port, std::string request) {
  return std::async(std::launch::async, [port, request] { return SendRawRequest(port, request); });
}

TEST_F(HttpServerTest, ARequestThatFindsEveryWorkerBusyWaitsItsTurnAndStallsNoOtherConnection) {
  HttpServerOptions options = Options();
  options.handlers.workers = 2;
  BlockingModule module(2);
  Start(options, module.Handler());
  std::vector<std::future<HttpReply>> blockedReplies;
  for (int i = 0; i < 2; ++i) blockedReplies.push_back(SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Block")));
  // From here on both workers are known to be inside a handler; without this wait the next request
  // might still find one free.
  module.blocked.AwaitEntered();

  // While every worker waits inside a handler, the connections are still served: static pages and
  // the fixed answers at once, a module request once a worker is free.
  std::future<HttpReply> waiting = SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Plaza"));
  EXPECT_EQ(Send(Get("/cubbet/")).status, 200);
  EXPECT_EQ(Send(Get("/elsewhere")).status, 404);
  EXPECT_EQ(module.others, 0);
  // Still no reply after 200 ms, so the request is neither run nor turned away but waits.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  module.blocked.Release();
  const HttpReply waited = waiting.get();
  EXPECT_EQ(waited.status, 200);
  EXPECT_EQ(waited.body, kModulePage);
  for (auto& reply : blockedReplies) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(module.others, 1);
}

struct TurnedAwayCase {
  std::string label;
  std::chrono::milliseconds longestWait;
  int waiting;                // requests sent while the one worker is held
  std::vector<int> statuses;  // of the waiting requests, sorted
};

TEST_F(HttpServerTest, ARequestIsTurnedAwayWith503WhenTheQueueIsFullOrItWaitedTooLong) {
  // In the first case the long wait rules out a timeout, so the 503 can only come from the full
  // queue. In the second the queue has room, and 50 ms run out during the 300 ms for which the
  // worker is held.
  const TurnedAwayCase cases[] = {
      // Room for one: whichever comes second finds the queue full.
      {"no room in the queue", std::chrono::seconds(60), 2, {200, 503}},
      {"waited longer than its longest wait", std::chrono::milliseconds(50), 1, {503}},
  };
  for (const auto& c : cases) {
    HttpServerOptions options = Options();
    // One worker and one place in the queue: with the worker held, the first request takes the
    // place and there is none for the next.
    options.handlers = {.workers = 1, .queueLength = 1, .longestWait = c.longestWait};
    BlockingModule module(1);
    Start(options, module.Handler());
    std::future<HttpReply> blocked = SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Block"));
    module.blocked.AwaitEntered();
    std::vector<std::future<HttpReply>> waiting;
    for (int i = 0; i < c.waiting; ++i)
      waiting.push_back(SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Plaza")));
    // Held past the longest wait of the second case; the first one's full queue answers meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    module.blocked.Release();
    std::vector<int> statuses;
    for (auto& reply : waiting) {
      const HttpReply answer = reply.get();
      statuses.push_back(answer.status);
      if (answer.status != 503) continue;
      EXPECT_EQ(answer.Header("Content-Type"), kPageType) << c.label;
      EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << c.label;
      EXPECT_EQ(answer.body, kBusyPage) << c.label;
    }
    // Which of the two requests came first is left to chance, so the statuses are compared in
    // sorted order.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, c.statuses) << c.label;
    // The module must have run once for each 200 and not at all for a 503.
    EXPECT_EQ(module.others, std::count(statuses.begin(), statuses.end(), 200)) << c.label;
    EXPECT_EQ(blocked.get().status, 200) << c.label;
    EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status, 200) << c.label;
    // module belongs to this round of the loop, and the server's handler points to it. The server
    // therefore has to go before the round ends and module is destroyed.
    server_.reset();
  }
}

TEST_F(HttpServerTest, AStopNeverRunsTheRequestsWaitingForAWorker) {
  HttpServerOptions options = Options();
  options.handlers.workers = 1;
  BlockingModule module(1);
  Start(options, module.Handler());
  std::future<HttpReply> running = SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Block"));
  module.blocked.AwaitEntered();
  // Each waiting client is known to the server, through a static page on its kept-alive
  // connection, before it asks for the module.
  std::vector<std::unique_ptr<HttpConnection>> waiting;
  for (int i = 0; i < 3; ++i) {
    // Held by pointer, so that connections can be kept in a vector that grows without being moved
    // themselves.
    auto& connection = waiting.emplace_back(std::make_unique<HttpConnection>(server_->Port()));
    connection->Send("GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_EQ(connection->ReadReply().status, 200);
    connection->Send(Get("/cubbet/cgi_cubbet.dll/Plaza"));
  }
  // Stop waits for the running handler, which this thread lets go only further down. Called
  // directly here, it would keep the test from ever reaching the release.
  std::thread stopper([this] { server_->Stop(); });
  // The worker is still held at this point, so the connections close without their requests having
  // had a turn.
  for (auto& connection : waiting) EXPECT_TRUE(connection->WaitForClose(std::chrono::seconds(10)));
  module.blocked.Release();
  stopper.join();
  // The running one ends either with its answer or without its connection, as the stop got to it
  // (what a grace gives it is the stop's own test).
  running.wait();
  // The release gave the worker free again, so a request left in the queue would have been counted
  // by now.
  EXPECT_EQ(module.others, 0);
}

TEST_F(HttpServerTest, ABodyShorterThanDeclaredNeverReachesTheModule) {
  HttpServerOptions options = Options();
  options.connectionTimeoutSeconds = 1;
  Start(options);
  HttpConnection cut(server_->Port());
  // Announces 100 bytes and sends the 9 of Session=1. The connection stays open, so it is the
  // timeout of one second that ends the request.
  cut.Send("POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: 100\r\n\r\nSession=1");
  EXPECT_TRUE(cut.WaitForClose(std::chrono::seconds(5)));
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status, 200);
}

struct SlowClientCase {
  std::string label;
  std::string head;         // sent at once
  std::string trickle;      // then one byte every tick, until the server closes
  bool readsAnAnswerFirst;  // the head is a whole request, answered before the trickle
};

// A client that sends a byte now and then would keep the idle timeout from ever running out.
TEST_F(HttpServerTest, AConnectionWhoseHeadOrBodyIsTooSlowIsClosedAndTheOthersAreServed) {
  HttpServerOptions options = Options();
  // A head gets 600 ms, and a body has to keep up 1000 bytes a second. The check runs every 50 ms,
  // so a late connection is noticed soon after its time is up.
  options.deadlines = {.headTime = std::chrono::milliseconds(600),
                       .bodyTime = std::chrono::milliseconds(600),
                       .bodyRate = 1000,
                       .checkEvery = std::chrono::milliseconds(50)};
  options.connectionTimeoutSeconds = 30;  // only the deadlines close in time
  Start(options);
  const std::string slowHead = Get("/cubbet/cgi_cubbet.dll/Plaza");
  const SlowClientCase cases[] = {
      {"a connection that sends nothing", "", "", false},
      {"a head a byte at a time", "", slowHead, false},
      {"a kept-alive connection waiting for its next head", "GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n", slowHead,
       true},
      {"a body a byte at a time, far below the floor rate",
       "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: 1000\r\n\r\n",
       std::string(1000, 'x'), false},
  };
  for (const auto& c : cases) {
    HttpConnection slow(server_->Port());
    slow.Send(c.head);
    if (c.readsAnAnswerFirst) {
      EXPECT_EQ(slow.ReadReply().status, 200) << c.label;
    }
    bool closed = false;
    // The comparison with <= lets an empty trickle into the loop once. The cap of 100 rounds at 50
    // ms each ends the loop after some five seconds even if the server never closes.
    for (std::size_t sent = 0; !closed && sent <= c.trickle.size() && sent < 100; ++sent) {
      // The wait also sets the pace: a byte every 50 ms makes about 20 a second, far below the
      // 1000 asked for.
      closed = slow.WaitForClose(std::chrono::milliseconds(50));
      if (!closed && sent < c.trickle.size()) slow.Send(c.trickle.substr(sent, 1));
    }
    EXPECT_TRUE(closed || slow.WaitForClose(std::chrono::seconds(5))) << c.label;
    EXPECT_EQ(Send(Get("/cubbet/")).status, 200) << c.label;
  }
  // None of the slow requests was ever complete, so none may have reached the module.
  EXPECT_TRUE(Seen().empty());

  // A body at a fair rate and a handler that takes longer than a head may are no cause to close.
  HttpConnection fair(server_->Port());
  const std::string body(2000, 'x');
  fair.Send("POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nContent-Length: 2000\r\n\r\n");
  // Four pieces of 500 bytes, 250 ms apart, make 2000 bytes in one second. That is twice the
  // lowest rate, although the whole body takes longer than the 600 ms of bodyTime.
  for (int piece = 0; piece < 4; ++piece) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    fair.Send(body.substr(static_cast<std::size_t>(piece) * 500, 500));
  }
  EXPECT_EQ(fair.ReadReply().status, 200);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].ContentView(), body);
}

TEST_F(HttpServerTest, EveryKindOfAnswerKeepsItsConnectionOpenForTheNext) {
  Start(Options());
  HttpConnection kept(server_->Port());
  const std::pair<std::string, int> requests[] = {
      {"/cubbet/", 200}, {"/cubbet/missing.html", 404}, {"/", 302}, {"/cubbet/cgi_cubbet.dll/Plaza", 200}};
  // Eight requests on one connection. The second round shows that the last kind of answer, from
  // the module, keeps it open as well.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [target, status] : requests) {
      kept.Send("GET " + target + " HTTP/1.1\r\nHost: test\r\n\r\n");
      const HttpReply reply = kept.ReadReply();
      EXPECT_EQ(reply.status, status) << target;
      EXPECT_FALSE(EqualsNoCase(reply.Header("Connection"), "close")) << target;
    }
  }
}

TEST_F(HttpServerTest, AHandlerThatTakesLongerThanAHeadMayIsAnswered) {
  HttpServerOptions options = Options();
  options.deadlines.headTime = std::chrono::milliseconds(300);
  options.deadlines.checkEvery = std::chrono::milliseconds(50);
  Start(options, [](const Request&, Response& response) {
    // The handler runs for 800 ms, past the 300 ms allowed for a head and through many checks. The
    // time of a head must not go on counting once the head is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    response.Content = kModulePage;
  });
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).body, kModulePage);
}

// One body and the way it is sent; spooled says whether the module should find it in a mapped file
// instead of memory.
struct SpoolCase {
  std::string label;
  std::string contentType;
  std::string body;
  int pieces;
  bool chunked;
  bool spooled;
};

// What a handler saw of a body while it ran.
struct BodySeen {
  std::string bytes;    // through the view
  std::string mapping;  // the line of /proc/self/maps that held them
  bool spoolListsNothing = false;
  std::vector<std::pair<std::string, std::string>> fields;
};

TEST_F(HttpServerTest, ABodyOverTheThresholdReachesTheModuleWholeThroughAReadOnlyMapOfAnUnnamedFile) {
  std::mutex mutex;
  std::vector<BodySeen> seen;
  Start(Options(), [&](const Request& request, Response& response) {
    const std::string_view body = request.ContentView();
    // Gathered while the handler runs, because the mapping has to be looked up while the body is
    // in use. MappingOf finds the mapping that holds the first byte, and the empty folder shows
    // that the spool file has no name even then.
    BodySeen entry{std::string(body), MappingOf(body.data()), fs::is_empty(Spool()), request.ContentFields.All()};
    const std::lock_guard lock(mutex);
    seen.push_back(std::move(entry));
    response.Content = kModulePage;
  });
  const std::string form = "application/x-www-form-urlencoded";
  const std::string upload(kUploadType);
  // The first two cases lie on either side of the threshold: a body of exactly that size stays in
  // memory. The form has 6 bytes before its long value and so goes over by 6.
  const SpoolCase cases[] = {
      {"an upload as large as the threshold stays in memory", upload, UploadBody(kSpoolThreshold), 1, false, false},
      {"one byte more is spooled", upload, UploadBody(kSpoolThreshold + 1), 1, false, true},
      {"a large upload in pieces", upload, UploadBody(8 * kMiB), 8, false, true},
      {"a chunked upload that crosses the threshold", upload, UploadBody(3 * kMiB), 6, true, true},
      {"a form over the threshold, its fields parsed", form, "a=1&b=" + std::string(kSpoolThreshold, 'x'), 3, false,
       true},
  };
  for (const auto& c : cases) {
    HttpConnection connection(server_->Port());
    SendBody(connection, c.contentType, c.body, c.pieces, c.chunked);
    EXPECT_EQ(connection.ReadReply().status, 200) << c.label;
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty()) << c.label;
    const BodySeen& got = seen.back();
    EXPECT_TRUE(got.bytes == c.body) << c.label;  // not printed: megabytes
    // In a line of the maps file, r--s marks a shared mapping that can only be read, and the
    // kernel adds (deleted) once the file has no name. The path must lie in the spool folder as
    // well.
    const bool inSpool = got.mapping.find(" r--s ") != std::string::npos && got.mapping.ends_with(" (deleted)") &&
                         got.mapping.find(" " + Spool().string() + "/") != std::string::npos;
    EXPECT_EQ(inSpool, c.spooled) << c.label << ": " << got.mapping;
    EXPECT_TRUE(got.spoolListsNothing) << c.label;
    // An upload is compared with the fields of an empty text, which means that it must have none.
    EXPECT_EQ(got.fields, FormFields::Parse(c.contentType == form ? c.body : "").All()) << c.label;
    EXPECT_TRUE(Eventually([this] { return SpoolIsEmpty(); })) << c.label;
  }
  EXPECT_EQ(seen.size(), std::size(cases));
}

struct CutShortCase {
  std::string label;
  bool chunked;
  bool clientStays;  // silent until the server's timeout
};

TEST_F(HttpServerTest, AnUploadCutShortLeavesNothingBehind) {
  HttpServerOptions options = Options();
  options.connectionTimeoutSeconds = 1;
  Start(options);
  const std::string body = UploadBody(3 * kMiB);
  // Two of three MiB: enough to be spooled, but not the whole body.
  const std::string_view sent = std::string_view(body).substr(0, 2 * kMiB);
  const CutShortCase cases[] = {
      {"a declared length, the client goes away", false, false},
      {"chunked, the client goes away", true, false},
      {"a declared length, the client falls silent", false, true},
  };
  for (const auto& c : cases) {
    auto connection = std::make_unique<HttpConnection>(server_->Port());
    connection->Send(BodyHead(kUploadType, body.size(), c.chunked));
    // In the chunked case the chunk itself is complete, and what is missing is the last chunk of
    // size zero. The body must still count as cut short.
    connection->Send(c.chunked ? Chunk(sent) : std::string(sent));
    // Waits until spooling has begun. Without this the check for an empty spool could pass before
    // the server had written anything.
    EXPECT_TRUE(Eventually([this] { return !HeldIn(Spool()).empty(); })) << c.label << ": never spooled";
    // Destroying the connection is the client going away. Otherwise it stays open and silent, and
    // the timeout of one second has to clear up.
    if (!c.clientStays) connection.reset();
    EXPECT_TRUE(Eventually([this] { return SpoolIsEmpty(); })) << c.label;
  }
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status, 200);
}

TEST_F(HttpServerTest, ABodyThatCannotBeKeptWholeIsAnsweredAtItsEndAndNeverReachesTheModule) {
  HttpServerOptions options = Options();
  options.maxBody = 3 * kMiB;
  Start(options);
  // Sends a chunked upload of the given size and checks the status, the page, whether a report was
  // made, and that the spool is empty afterwards. Chunked means that the server learns the size
  // only as the bytes arrive.
  const auto expectRefused = [this](const std::string& label, std::size_t size, int status, std::string_view page,
                                    bool reported) {
    const std::size_t reportsBefore = Reported().size();
    HttpConnection connection(server_->Port());
    SendBody(connection, kUploadType, UploadBody(size), 4, true);
    const HttpReply reply = connection.ReadReply();
    EXPECT_EQ(reply.status, status) << label;
    EXPECT_EQ(reply.body, page) << label;
    const std::vector<std::string> reports = Reported();
    // Asserted, because the check of the last report below needs one to be there.
    ASSERT_EQ(reports.size(), reportsBefore + (reported ? 1 : 0)) << label;
    if (reported) {
      EXPECT_NE(reports.back().find(Spool().string()), std::string::npos) << reports.back();
    }
    EXPECT_TRUE(Eventually([this] { return SpoolIsEmpty(); })) << label;
  };
  {
    // The body of 2.5 MiB is within maxBody but over this limit of 2 MiB, so writing the file is
    // what fails. The braces end the limit right after the case; left in force, it would also
    // touch what follows.
    const FileSizeLimit full(2 * kMiB);
    expectRefused("no room for the spooled file", 5 * kMiB / 2, 507, kNoRoomPage, true);
  }
  // Removes a folder only if it is empty, and throws otherwise, so this step also depends on
  // nothing being left from the case before.
  fs::remove(Spool());
  expectRefused("the spool folder is gone", 2 * kMiB, 500, kInternalErrorPage, true);
  EXPECT_TRUE(Seen().empty());

  // Spooling works again as soon as there is room.
  fs::create_directory(Spool());
  const std::string body = UploadBody(2 * kMiB);
  EXPECT_EQ(Send(Post("/cubbet/cgi_cubbet.dll/PutFile", kUploadType, body)).status, 200);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_TRUE(Seen()[0].ContentView() == body);
}

// The module answers it in the site's words; the spooled part is given back at once.
TEST_F(HttpServerTest, AnUploadThatOutgrowsItsLimitOnceSpooledGoesToTheModuleWithoutItsBody) {
  HttpServerOptions options = Options();
  options.maxBody = 3 * kMiB;
  Start(options);
  HttpConnection connection(server_->Port());
  // Each piece has 1 MiB and one byte, so the third one takes the body over 3 MiB, long after
  // spooling has started.
  SendBody(connection, kUploadType, UploadBody(4 * kMiB), 4, true);
  EXPECT_EQ(connection.ReadReply().body, kModulePage);
  const std::vector<Request> seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].ContentTooLarge);
  EXPECT_EQ(seen[0].ContentView(), "");
  EXPECT_TRUE(Eventually([this] { return SpoolIsEmpty(); }));
  // A body that is too large is the client's doing and no failure of the server, so there is no
  // report.
  EXPECT_TRUE(Reported().empty());
}

TEST_F(HttpServerTest, IdleConnectionsBeyondThePerAddressLimitAreRefusedAndTheServerRecovers) {
  HttpServerOptions options = Options();
  options.perAddressLimit = 3;
  // Much longer than the waits below, so that a close seen there cannot come from the idle
  // timeout.
  options.connectionTimeoutSeconds = 30;
  Start(options);
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(server_->Port()));
    // Answered, so surely taken in: the connection threads take new connections in no fixed order.
    idle.back()->Send("GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_EQ(idle.back()->ReadReply().status, 200);
  }
  // One more from the same address is closed at once, however long it waits.
  HttpConnection extra(server_->Port());
  EXPECT_TRUE(extra.WaitForClose(std::chrono::seconds(5)));
  // Closes all three from the client's side. The server notices this in its own time, hence the
  // repeated tries.
  idle.clear();
  // The limit counts open connections: once the idle ones are gone, requests are served again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // While the old connections still count, a new one is closed without a reply, which the client
    // reports as an exception; that means try again. Fifty rounds with 20 ms between them give the
    // server at least a second.
    try {
      if (Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status == 200) return;
    } catch (const std::runtime_error&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "the server did not serve again after the idle connections closed";
}

TEST_F(HttpServerTest, AtItsMostConnectionsTheServerLetsANewClientInInPlaceOfTheLongestIdle) {
  HttpServerOptions options = Options();
  options.connectionLimit = 3;
  options.connectionTimeoutSeconds = 30;
  // A connection waits for its next head from the notice that its answer has gone out, which its
  // connection thread gives after the client may have read the answer; with one thread the notices
  // come in the order of the answers, so the first connection is surely the one that waited longest.
  options.connectionThreads = 1;
  // The blocked part of this module is used only in the second half, where three requests have to
  // be inside at once.
  BlockingModule module(3);
  Start(options, module.Handler());
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(server_->Port()));
    // Each is surely in before the next, so that the first is the one that has waited longest.
    idle.back()->Send("GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_EQ(idle.back()->ReadReply().status, 200);
  }
  // The fourth connection finds all three places taken by idle ones, so the first of them has to
  // give way.
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status, 200);
  EXPECT_TRUE(idle[0]->WaitForClose(std::chrono::seconds(5)));
  // The others still serve.
  for (std::size_t i = 1; i < idle.size(); ++i) {
    idle[i]->Send("GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_EQ(idle[i]->ReadReply().status, 200);
  }

  // With every connection at work, none makes room: the new one is closed.
  idle.clear();
  // A fresh server, so that no connection from the first half is still counted among the three.
  server_.reset();
  Start(options, module.Handler());
  std::vector<std::future<HttpReply>> busy;
  for (int i = 0; i < 3; ++i) busy.push_back(SendLater(server_->Port(), Get("/cubbet/cgi_cubbet.dll/Block")));
  // All three connections now have a request inside a handler, so none is idle and none may be
  // closed for a newcomer.
  module.blocked.AwaitEntered();
  HttpConnection beyond(server_->Port());
  EXPECT_TRUE(beyond.WaitForClose(std::chrono::seconds(5)));
  module.blocked.Release();
  // The busy requests get their answers, so the refused connection did no harm to them.
  for (auto& reply : busy) EXPECT_EQ(reply.get().status, 200);
}

TEST_F(HttpServerTest, EachIpv4AddressHasAConnectionLimitOfItsOwn) {
  HttpServerOptions options = Options();
  options.perAddressLimit = 2;
  options.connectionTimeoutSeconds = 30;
  Start(options);
  HttpConnection first(server_->Port());
  HttpConnection second(server_->Port());
  // An answer shows that the server has taken the connection in and counted it, which a finished
  // connect alone does not.
  for (HttpConnection* taken : {&first, &second}) {
    taken->Send("GET /cubbet/ HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_EQ(taken->ReadReply().status, 200);
  }
  // The whole of 127/8 is loopback, so another client can be played from 127.0.0.2.
  std::unique_ptr<HttpConnection> other;
  try {
    // The last argument is the address to send from. A host may not allow that one, in which case
    // the test is skipped and not failed.
    other = std::make_unique<HttpConnection>(server_->Port(), "127.0.0.1", "127.0.0.2");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this host cannot send from 127.0.0.2";
  }
  other->Send(Get("/cubbet/cgi_cubbet.dll/Plaza"));
  EXPECT_EQ(other->ReadReply().status, 200);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].RemoteAddr, "127.0.0.2");
  // The first address still has its two connections open, so its third is closed although the
  // other client was just served.
  HttpConnection third(server_->Port());
  EXPECT_TRUE(third.WaitForClose(std::chrono::seconds(5)));
}

TEST_F(HttpServerTest, ATrustedProxyNamesItsClientsAndHasNoShareOfConnections) {
  HttpServerOptions options = Options();
  options.perAddressLimit = 2;
  options.connectionTimeoutSeconds = 30;
  // Makes the test's own address a trusted proxy, so that each ordinary connection here counts as
  // coming from one.
  options.trustedProxies.Add(*TrustedProxies::ParseRange("127.0.0.1"));
  Start(options);
  const std::string forwarded =
      "GET /cubbet/cgi_cubbet.dll/Plaza HTTP/1.1\r\nHost: test\r\nX-Forwarded-For: 198.51.100.1, 203.0.113.5\r\n"
      "X-Real-IP: 192.0.2.1\r\n\r\n";
  std::vector<std::unique_ptr<HttpConnection>> proxy;
  // Three connections stay open at a limit of two, which would not be possible if the proxy had a
  // share.
  for (int i = 0; i < 3; ++i) {
    proxy.push_back(std::make_unique<HttpConnection>(server_->Port()));
    proxy.back()->Send(forwarded);
    EXPECT_EQ(proxy.back()->ReadReply().status, 200) << "connection " << i;
  }
  ASSERT_EQ(Seen().size(), 3u);
  // The right-most hop that is no trusted proxy is the client. The hop left of it and X-Real-IP
  // are not used.
  EXPECT_EQ(Seen()[0].RemoteAddr, "203.0.113.5");
  EXPECT_TRUE(Seen()[0].FromTrustedProxy);
  // Any other peer is its own client, whatever it forwards, and keeps its share.
  std::vector<std::unique_ptr<HttpConnection>> other;
  try {
    for (int i = 0; i < 2; ++i)
      other.push_back(std::make_unique<HttpConnection>(server_->Port(), "127.0.0.1", "127.0.0.2"));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this host cannot send from 127.0.0.2";
  }
  // The same bytes from an address that is not trusted: the peer itself is now the client and the
  // forwarded hops are ignored.
  other[0]->Send(forwarded);
  EXPECT_EQ(other[0]->ReadReply().status, 200);
  ASSERT_EQ(Seen().size(), 4u);
  EXPECT_EQ(Seen()[3].RemoteAddr, "127.0.0.2");
  EXPECT_FALSE(Seen()[3].FromTrustedProxy);
  // The two connections in other are still open and fill the share of that address, so this third
  // one is closed.
  HttpConnection third(server_->Port(), "127.0.0.1", "127.0.0.2");
  EXPECT_TRUE(third.WaitForClose(std::chrono::seconds(5)));
}

struct AnswerKindCase {
  std::string request;
  int status;
  std::string contentType;
};

// How many headers of that name the reply has.
std::size_t HeaderCount(const HttpReply& reply, std::string_view name) {
  return static_cast<std::size_t>(
      std::ranges::count_if(reply.headers, [name](const auto& header) { return EqualsNoCase(header.first, name); }));
}

TEST_F(HttpServerTest, EveryKindOfAnswerCarriesNosniffAndTheFrameAndReferrerPolicies) {
  HttpServerOptions options = Options();
  // Small enough that the eight bytes of the form below are refused with 413.
  options.maxForm = 4;
  Start(options, [](const Request& request, Response& response) {
    if (request.PathInfo == "/Throw") throw std::runtime_error("failure");
    response.Content = kModulePage;
  });
  const std::string pageType(kPageType);
  // One request for each way in which an answer can come about: module, static file, redirect,
  // refused method or body, a handler that throws, and a head turned down before it reaches any of
  // them. Each of these paths has to add the headers.
  const AnswerKindCase cases[] = {
      {Get("/cubbet/cgi_cubbet.dll/Plaza"), 200, pageType},
      {Get("/cubbet/cgi_cubbet.dll/Plaza", "HEAD"), 200, pageType},
      {Get("/cubbet/index.html"), 200, pageType},
      {Get("/cubbet/style.css"), 200, "text/css"},
      {Get("/cubbet/missing.html"), 404, pageType},
      {Get("/nowhere"), 404, pageType},
      {Get("/cubbet/index.html", "DELETE"), 405, pageType},
      {Post("/cubbet/cgi_cubbet.dll/PutText", "text/plain", "too long"), 413, pageType},
      {Get("/cubbet/cgi_cubbet.dll/Throw"), 500, pageType},
      {Get("/"), 302, pageType},
      {Get("/cubbet"), 301, pageType},
      {"GET /cubbet/ HTTP/1.1\r\n\r\n", 400, pageType},
      {"POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
       pageType},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Send(c.request);
    EXPECT_EQ(reply.status, c.status) << c.request;
    EXPECT_EQ(reply.Header("Content-Type"), c.contentType) << c.request;
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << c.request;
    EXPECT_EQ(reply.Header("Content-Security-Policy"), "frame-ancestors 'self'") << c.request;
    // Exactly one, because a browser applies each policy header that it gets, and a second one
    // would add its own restrictions.
    EXPECT_EQ(HeaderCount(reply, "Content-Security-Policy"), 1u) << c.request;
    EXPECT_EQ(reply.Header("X-Frame-Options"), "SAMEORIGIN") << c.request;
    EXPECT_EQ(reply.Header("Referrer-Policy"), "same-origin") << c.request;
  }
}

TEST_F(HttpServerTest, TheModulesOwnPolicyAndTheNamedFrameAncestorsMakeOnePolicy) {
  WriteFile(temp_.path() / "object.bin", "bytes");
  HttpServerOptions options = Options();
  options.frameAncestors = "'self' https://portal.example.org";
  Start(options, [this](const Request& request, Response& response) {
    if (request.PathInfo == "/Page") return;
    if (request.PathInfo == "/File") response.FileBody = BodyFile::Open((temp_.path() / "object.bin").string());
    // Written in small letters here and in capitals for /Two, so the server has to see both as the
    // same header and merge them.
    response.SetCustomHeader("content-security-policy", "sandbox");
    if (request.PathInfo == "/Two") response.SetCustomHeader("Content-Security-Policy", "img-src 'self'");
  });
  const struct {
    std::string target;
    std::string policy;
  } cases[] = {
      {"/cubbet/cgi_cubbet.dll/Page", "frame-ancestors 'self' https://portal.example.org"},
      {"/cubbet/index.html", "frame-ancestors 'self' https://portal.example.org"},
      {"/cubbet/missing.html", "frame-ancestors 'self' https://portal.example.org"},
      {"/cubbet/cgi_cubbet.dll/Object", "sandbox; frame-ancestors 'self' https://portal.example.org"},
      {"/cubbet/cgi_cubbet.dll/File", "sandbox; frame-ancestors 'self' https://portal.example.org"},
      {"/cubbet/cgi_cubbet.dll/Two", "sandbox; img-src 'self'; frame-ancestors 'self' https://portal.example.org"},
  };
  for (const auto& c : cases) {
    const HttpReply reply = Send(Get(c.target));
    EXPECT_EQ(reply.status, c.target.ends_with("missing.html") ? 404 : 200) << c.target;
    EXPECT_EQ(reply.Header("Content-Security-Policy"), c.policy) << c.target;
    EXPECT_EQ(HeaderCount(reply, "Content-Security-Policy"), 1u) << c.target;
    // Browsers that read the policy take it in place of X-Frame-Options; older ones keep to the site.
    EXPECT_EQ(reply.Header("X-Frame-Options"), "SAMEORIGIN") << c.target;
    EXPECT_EQ(reply.Header("Referrer-Policy"), "same-origin") << c.target;
  }
}

TEST_F(HttpServerTest, SurvivesMalformedAndAbandonedRequests) {
  // 8 MiB, so that the download is likely to be still going on when its client leaves below.
  WriteFile(www_ / "large.txt", std::string(8 << 20, 'x'));
  Start(Options());
  // Each is refused with an error status or a closed connection.
  const std::string refused[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /cubbet/ HTTP/1.1\r\nHost test\r\n\r\n",
      "GET /cubbet/ HTTP/9.9\r\nHost: test\r\n\r\n",
      "GET /cubbet/cgi_cubbet.dll HTTP/1.1\r\nHost: test\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n",
      "POST /cubbet/cgi_cubbet.dll HTTP/1.1\r\nHost: test\r\nContent-Length: -5\r\n\r\n",
      "POST /cubbet/cgi_cubbet.dll HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      // More query fields than a connection's memory holds: the server is never told that this
      // request ended, and must not keep what it made of its request line.
      "GET /cubbet/cgi_cubbet.dll?" + Repeated("f&", 3000) + " HTTP/1.1\r\nHost: test\r\n\r\n",
  };
  for (const auto& request : refused) {
    HttpConnection connection(server_->Port());
    // Both outcomes are allowed: an error status, or a connection that closes before a whole
    // reply. Any other exception text, such as a time running out, fails the test.
    try {
      connection.Send(request);
      EXPECT_GE(connection.ReadReply().status, 400) << request.substr(0, 60);
    } catch (const std::runtime_error& closed) {
      EXPECT_STREQ(closed.what(), "connection closed inside the reply") << request.substr(0, 60);
    }
  }
  // Requests that never complete, and clients that go away in the middle of a download.
  std::vector<std::unique_ptr<HttpConnection>> abandoned;
  // The explicit length keeps the zero byte inside the first request and leaves out the last line
  // feed, so that its head never ends.
  for (const std::string& request :
       {std::string("GET /cubbet/\0 HTTP/1.1\r\nHost: test\r\n\r\n", 37), std::string("\r\n\r\n\r\n"),
        std::string("GET /cubbet/ HT"), Get("/cubbet/large.txt"), Get("/cubbet/large.txt")}) {
    abandoned.push_back(std::make_unique<HttpConnection>(server_->Port()));
    abandoned.back()->Send(request);
  }
  // Closes all of them at once without reading anything. The plain request that follows shows that
  // the server still answers.
  abandoned.clear();
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(Send(Get("/cubbet/cgi_cubbet.dll/Plaza")).status, 200);
}

// A request on the same connection that a reader of another framing would take for the body of the
// first: it must never be answered.
constexpr std::string_view kSmuggled = "GET /cubbet/cgi_cubbet.dll/Smuggled HTTP/1.1\r\nHost: test\r\n\r\n";

// status defaults to 400, so only the cases that expect 501 name it.
struct FramingCase {
  std::string why;
  std::string head;  // the request line and the field lines, each ended by CR LF
  std::string body;
  int status = 400;
};

TEST_F(HttpServerTest, AHeadThatTwoReadersCouldFrameDifferentlyIsRefusedAndItsConnectionClosed) {
  Start(Options());
  const std::string post = "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nHost: test\r\n";
  const std::string get = "GET /cubbet/cgi_cubbet.dll/Plaza HTTP/1.1\r\n";
  const std::string smuggled(kSmuggled);
  const std::string length = std::to_string(smuggled.size());
  // Read as chunked, a body that starts with this ends at once, and what follows would be a new
  // request. Read by its length, the same bytes belong to the body.
  const std::string lastChunk = "0\r\n\r\n";
  // In the first case one reader sees no body and takes the next bytes for a request, while
  // another takes them all for the body. Even two equal lengths are refused. A coding before the
  // final chunked is clear but not supported, so those cases get 501 instead of 400.
  const FramingCase cases[] = {
      {"two lengths", post + "Content-Length: 0\r\nContent-Length: " + length + "\r\n", smuggled},
      {"two equal lengths", post + "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n", smuggled},
      {"a length and chunked", post + "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n",
       lastChunk + smuggled},
      {"chunked and a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", lastChunk + smuggled},
      {"a blank before the colon", post + "Content-Length : " + length + "\r\n", smuggled},
      {"a tab before the colon", post + "Content-Length\t: " + length + "\r\n", smuggled},
      {"a length folded onto a continuation line", post + "X-Note: a\r\n Content-Length: " + length + "\r\n", smuggled},
      {"a fold of words", get + "Host: test\r\nX-Note: a\r\n\tb c\r\n", ""},
      {"a blank before the first field", get + " Host: test\r\n", ""},
      {"a name that is no token", get + "Host: test\r\nX-[Note]: a\r\n", ""},
      {"a bare CR in a value", post + "X-Note: a\rContent-Length: " + length + "\r\n", smuggled},
      {"a control byte in a value", get + "Host: test\r\nX-Note: a\x01b\r\n", ""},
      {"a DEL in a value", get + "Host: test\r\nX-Note: a\x7F\r\n", ""},
      {"HTTP/1.1 without Host", get, ""},
      {"a later version without Host", "GET /cubbet/cgi_cubbet.dll/Plaza HTTP/1.2\r\n", ""},
      {"a static page without Host", "GET /cubbet/index.html HTTP/1.1\r\n", ""},
      {"two Hosts", get + "Host: test\r\nHost: other\r\n", ""},
      {"chunked in HTTP/1.0", "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.0\r\nTransfer-Encoding: chunked\r\n",
       lastChunk + smuggled},
      {"gzip alone", post + "Transfer-Encoding: gzip\r\n", smuggled},
      {"chunked before gzip", post + "Transfer-Encoding: chunked, gzip\r\n", lastChunk + smuggled},
      {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n", lastChunk + smuggled},
      {"chunked on two lines", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
       lastChunk + smuggled},
      // The web server would read this body to the end of the connection.
      {"chunked with a blank after it", post + "Transfer-Encoding: chunked \r\n", lastChunk + smuggled},
      {"gzip, then chunked", post + "Transfer-Encoding: gzip, chunked\r\n", lastChunk + smuggled, 501},
      {"gzip, then chunked on a line of its own", post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       lastChunk + smuggled, 501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      HttpConnection connection(server_->Port());
      connection.Send(c.head + "\r\n" + c.body);
      const HttpReply reply = connection.ReadReply(false, std::chrono::seconds(5));
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.body, c.status == 400 ? kBadRequestPage : kNotImplementedPage);
      EXPECT_EQ(reply.Header("Content-Type"), kPageType);
      EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(reply.Header("Connection"), "close");
      // Nothing may follow the refusal: an answer to the second request would show up here before
      // the close.
      EXPECT_EQ(connection.RestUntilClose(std::chrono::seconds(5)), "");
    } catch (const std::runtime_error& error) {
      // An exception becomes a failure of this case, with its trace, and the loop goes on to the
      // remaining ones.
      ADD_FAILURE() << error.what();
    }
  }
  // Neither the refused head nor the request behind it may have reached the module, in any of the
  // cases.
  EXPECT_TRUE(Seen().empty());
}

struct SoundFramingCase {
  std::string why;
  std::string head;
  std::string body;
};

// The counterpart of the refusals: unusual heads that are still unambiguous have to pass, so the
// checks must not be made any stricter than this.
TEST_F(HttpServerTest, AHeadThatSaysPlainlyWhereItsBodyEndsIsServed) {
  Start(Options());
  const std::string post = "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.1\r\nContent-Type: text/plain\r\n";
  const std::string form = "a=b&c=d";
  // The form has 7 bytes, as declared. HTTP/1.0 does not require a Host, the coding's name may be
  // in capitals, and an empty Host is still a Host.
  const SoundFramingCase cases[] = {
      {"HTTP/1.0 without Host", "POST /cubbet/cgi_cubbet.dll/PutText HTTP/1.0\r\nContent-Length: 7\r\n", form},
      {"chunked in capitals", post + "Host: test\r\nTransfer-Encoding: CHUNKED\r\n", Chunk(form) + "0\r\n\r\n"},
      {"a tab and bytes past ASCII in a value, an empty Host",
       post + "Host:\r\nX-Note: a\tb\x82\xA0\r\nContent-Length: 7\r\n", form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpConnection connection(server_->Port());
    connection.Send(c.head + "\r\n" + c.body);
    const HttpReply reply = connection.ReadReply();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kModulePage);
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().back().ContentView(), form);
  }
  EXPECT_EQ(Seen().size(), std::size(cases));
}

TEST_F(HttpServerTest, ReportsTheClientAddressOfADualStackListener) {
  HttpServerOptions options = Options();
  // The unspecified IPv6 address, on which one socket can take clients of both families. On a host
  // without IPv6 the start throws, and the test is skipped.
  options.listenAddress = "::";
  try {
    Start(options);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this host has no IPv6";
  }
  using AddressPair = std::pair<std::string, std::string>;
  // On such a socket the system shows an IPv4 client as an IPv4-mapped IPv6 address. The module
  // must get the plain IPv4 form, or rules written for that address would not match.
  for (const auto& [host, remoteAddr] : {AddressPair{"127.0.0.1", "127.0.0.1"}, AddressPair{"::1", "::1"}}) {
    HttpConnection connection(server_->Port(), host);
    connection.Send(Get("/cubbet/cgi_cubbet.dll"));
    EXPECT_EQ(connection.ReadReply().status, 200) << host;
    const std::vector<Request> seen = Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().RemoteAddr, remoteAddr);
  }
}

TEST_F(HttpServerTest, StartsOnAFreePortAndStopsOnce) {
  Start(Options());
  // Kept in a variable because it is needed again after the server has stopped.
  const std::uint16_t port = server_->Port();
  EXPECT_NE(port, 0);

  HttpServerOptions taken = Options();
  taken.port = port;
  HttpServer second(taken, Recorder(), [](const std::string&) {});
  // The first server still listens on that port, so the second cannot have it and must say so from
  // Start.
  EXPECT_THROW(second.Start(), std::runtime_error);
  HttpServerOptions badAddress = Options();
  // The listen address has to be numeric; a host name is not looked up, and Start throws.
  badAddress.listenAddress = "localhost";
  HttpServer third(badAddress, Recorder(), [](const std::string&) {});
  EXPECT_THROW(third.Start(), std::runtime_error);

  server_->Stop();
  // A second stop must return without doing anything more.
  server_->Stop();
  EXPECT_THROW(HttpConnection{port}, std::runtime_error);
}

TEST_F(HttpServerTest, StartMakesTheSpoolFolderTheOwnersOnlyOrRefusesToServe) {
  fs::create_directory(Spool());
  // The folder exists beforehand with access for everyone, so it is not enough for Start to create
  // folders with narrow rights; it has to narrow an existing one too.
  fs::permissions(Spool(), fs::perms::all);
  Start(Options());
  EXPECT_EQ(fs::status(Spool()).permissions(), fs::perms::owner_all);

  HttpServerOptions blocked = Options();
  // A path that is taken by a file cannot become a folder. Start refuses at once, so the trouble
  // does not wait for the first large upload.
  blocked.spoolDirectory = temp_.path() / "secret.html";  // a file
  HttpServer second(blocked, Recorder(), [](const std::string&) {});
  EXPECT_THROW(second.Start(), std::runtime_error);
}

}  // namespace
}  // namespace cubbet
