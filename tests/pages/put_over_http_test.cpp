// Contents stored over real HTTP: uploads as curl sends them, and a text message, through the
// embedded server into the cubbet's folder.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "store/cubbet_folder.h"
#include "support/served_site.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

// POSIX leaves it to the program to declare this variable. The child is started with the
// environment of the test itself.
extern char** environ;

namespace cubbet {
namespace {

using namespace literals;
using testing::SessionOf;

constexpr const char* kModule = "/cubbet/cgi_cubbet.dll";

// Runs a program found on PATH with exactly these arguments; its exit status, -1 when it could not
// run.
int RunProgram(const std::vector<std::string>& arguments) {
  // posix_spawnp wants an array of char* ended by a null pointer. The strings are not copied, so
  // the arguments must live until the child is started, and the cast is needed only for the old C
  // signature.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit status and also gives -1, which cannot be confused with
  // a real status of 0 to 255.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class PutOverHttp : public ::testing::Test {
 protected:
  PutOverHttp() {
    testing::WriteFile(site.test().site.path() / "_Cubbet.ini", "[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\n");
    // Mode 1 on a free cubbet claims it with the given password. The session id for all later
    // requests is read from the page that answers.
    const auto claimed = site.Post(std::string(kModule) + "/Logon", "Mode=1&Session=&CubbetNo=3&CubbetPW=Secret");
    owner = SessionOf(claimed.body);
    // The newly claimed cubbet still has to be set up; this gives it a name and limits wide enough
    // for the uploads below. %40 is the @ of the address.
    site.Post(std::string(kModule) + "/CubbetCfg",
              "Session=" + owner +
                  "&CubbetNo=3&CubbetName=Box&OwnerPW=%01&PublicPW=&EMail=me%40example.jp"
                  "&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5");
  }

  std::string Folder() { return CubbetFolderPath(site.system().store, 3); }

  // Uploads data under the client's file name with curl -F as the send-file form would; the page.
  std::string CurlUpload(const std::string& fileName, const std::string& data) {
    // The data lies in a file that is called "upload" each time, so a stored name can only come
    // from the filename given to curl.
    const auto file = work.path() / "upload";
    testing::WriteFile(file, data);
    const auto page = work.path() / "page.html";
    // --fail turns an HTTP error into a non-zero exit status. In the FName field @ sends the
    // file's bytes, and filename replaces its name; a semicolon in that name would be read by curl
    // as the start of another option.
    const int status =
        RunProgram({"curl", "--silent", "--show-error", "--fail", "--output", page.string(), "--form",
                    "Session=" + owner, "--form", "CubbetNo=3", "--form", "Title=curl", "--form", "Name=", "--form",
                    "EMail=", "--form", "FName=@" + file.string() + ";filename=" + fileName,
                    "http://127.0.0.1:" + std::to_string(site.Port()) + kModule + "/PutFile"});
    EXPECT_EQ(status, 0) << "curl failed";
    return testing::ReadFile(page);
  }

  testing::ServedSite site;
  testing::TempDirectory work;
  std::string owner;
};

TEST_F(PutOverHttp, CurlUploadsAreStoredByteForByteUnderTheLastComponentOfTheirName) {
  ASSERT_FALSE(owner.empty());
  std::string binary;
  for (int i = 255; i >= 0; --i) binary += static_cast<char>(i);
  binary += "\r\nContent-Type: text/plain\r\n\r\n--------------------------\r\n";
  // Over the server's spool threshold: received into a file and read through its mapping.
  std::string large(3 * 1024 * 1024 + 5, 0);
  // The multiplier 131 is odd, so every 256 bytes run through all values, and i / 4096 shifts them
  // by one from block to block. The pattern repeats only after 256 blocks, which is 1 MiB, so
  // neighbouring blocks that were swapped would show.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 + i / 4096);
  const struct {
    std::string fileName;
    std::string data;
    std::string stored;  // empty: nothing stored
  } cases[] = {
      {"予定表.bin"_sj, binary, "1_予定表.bin"_sj},
      {"C:\\書類\\memo.txt"_sj, "two\r\nlines\r\n", "2_memo.txt"},
      {"dir/sub/photo.jpg", binary, "3_photo.jpg"},
      {"large.bin", large, "4_large.bin"},
      {"empty.txt", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::string page = CurlUpload(c.fileName, c.data);
    if (c.stored.empty()) {
      EXPECT_NE(page.find("<H3>なにも送信されず</H3>\r\n"_sj), std::string::npos);
      continue;
    }
    EXPECT_NE(page.find("<H3>ファイルが送信されました</H3>\r\n"_sj), std::string::npos);
    // The first underscore is the one after the number; what follows is the name as the list shows
    // it.
    const std::string name = c.stored.substr(c.stored.find('_') + 1);
    EXPECT_NE(page.find("\"> " + name + "</A></TD>"), std::string::npos);
    EXPECT_TRUE(testing::ReadFile(Folder() + "/" + c.stored) == c.data);  // not printed: megabytes
  }
  // Five uploads, but the empty one stores nothing and takes no number, so the counter stands at
  // 4.
  EXPECT_EQ(site.system().store.cubbets.Slot(3)->record.Get()->FileNumber, 4);
}

TEST_F(PutOverHttp, ATextMessageFromTheSendTextForm) {
  ASSERT_FALSE(owner.empty());
  // The escapes are Shift_JIS bytes: %93%FA%96%7B is 日本, and the message decodes to two lines,
  // with + as the space and %0D%0A as the line break.
  const auto reply = site.Post(
      std::string(kModule) + "/PutText",
      "Session=" + owner + "&CubbetNo=3&Title=%93%FA%96%7B&Name=Taro&EMail=&URL=" + "&Message=%82%A0+line%0D%0A%82%A2");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<H3>テキストが送信されました</H3>\r\n"_sj), std::string::npos);
  EXPECT_NE(reply.body.find("1 : 日本</A>"_sj), std::string::npos);
  // A text is stored under its number alone, and its CRLF reaches the file unchanged.
  EXPECT_EQ(testing::ReadFile(Folder() + "/1.txt"), "あ line\r\nい"_sj);
}

}  // namespace
}  // namespace cubbet
