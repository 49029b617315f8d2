/*
 * Drives the form by which an operator names the site folder of a server started without one. The
 * fixture posts to /Config first and then sends the folder as LocalPath to /SetCgiDir; without the
 * earlier request the post is refused. Outcomes are read from three places that must agree:
 * CgiDirectory in the shared configuration, the probe file in the state folder, and the files in
 * the site folder. A second system over the same state folder plays the part of a restart.
 */
#include "router/set_cgi_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/codecs.h"
#include "common/url_encoding.h"
#include "platform/cp932.h"
#include "router/web_module.h"
#include "startup/probe_file.h"
#include "support/module_request.h"
#include "support/temp_directory.h"
#include "support/test_system.h"
#include "support/without_dir.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using testing::MakeRequest;
using testing::ReadFile;
using testing::TempDirectory;
using testing::TestSystem;
using testing::WriteFile;

// Resumes one character past each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool IsCannotAccess(const Response& response) {
  return response.Content.find("<TITLE>Cannot Access</TITLE>") != std::string::npos;
}

// A server started without --dir whose site folder holds the operator's marker.
class SetCgiDir : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the site folder already exists here. An empty
  // marker file is enough.
  SetCgiDir() { WriteFile(site() / kModuleMarker, ""); }

  // Takes the system as an argument so that a test can send requests to a second system as well as
  // to the fixture's own.
  static Response Handle(CubbetSystem& system, const std::string& pathInfo, const std::string& form) {
    Response response;
    HandleModuleRequest(system, MakeRequest("POST", pathInfo, "", form), response);
    return response;
  }
  Response Post(const std::string& pathInfo, const std::string& form) { return Handle(*t_.system, pathInfo, form); }
  Response AskForThePath() { return Post("/Config", "password=Secret"); }
  // Percent-encoding carries slashes, line breaks and even a NUL byte through the form as part of
  // one value.
  Response Submit(const std::string& localPath) { return Post("/SetCgiDir", "LocalPath=" + PercentEncode(localPath)); }

  const fs::path& site() const { return t_.site.path(); }
  // Empty as long as the store is closed, which is how the tests tell a refused folder from an
  // accepted one.
  std::string CgiDirectory() const { return t_.system->store.config.Get()->CgiDirectory; }

  // Must stay ahead of t_ and probe_, whose initialisers use its path. Members are destroyed in
  // reverse order, so the folder also outlives the system that uses it.
  TempDirectory state_;
  TestSystem t_{testing::WithoutDir(state_.path())};
  const fs::path probe_ = ProbeFilePath(state_.path(), "cubbet");
};

TEST_F(SetCgiDir, AFolderWithTheMarkerOpensTheStoreAndIsFoundAgainAtTheNextStart) {
  EXPECT_NE(AskForThePath().Content.find("<TITLE>Configuration</TITLE>"), std::string::npos);
  // The trailing slash is typed on purpose: the configuration and the probe file must both hold
  // the path without it.
  Submit(t_.site.str() + "/");

  EXPECT_EQ(CgiDirectory(), t_.site.str());
  EXPECT_TRUE(fs::is_regular_file(site() / "Cubbet.ini"));
  EXPECT_TRUE(fs::is_regular_file(site() / "_Cubbet.ini"));
  EXPECT_EQ(ReadFile(probe_), t_.site.str() + "\r\n");
  EXPECT_EQ(fs::status(probe_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The Config action ran behind it: its prologue wrote the entry line.
  EXPECT_NE(t_.Log().find("\r\n\r\n11/20 09:05:33 : /SetCgiDir? ; (127.0.0.1 : client.example.test)\r\n"),
            std::string::npos);

  // Shares nothing with the first system but the state folder, so the probe file is what leads it
  // to the first site. Its opening line then lands in that site's log, which brings the count
  // below to two.
  TestSystem restarted(testing::WithoutDir(state_.path()));
  const Response plaza = Handle(*restarted.system, "/Plaza", "");
  EXPECT_NE(plaza.Content.find("<TITLE>Cubbet Plaza</TITLE>"), std::string::npos);
  EXPECT_EQ(restarted.system->store.config.Get()->CgiDirectory, t_.site.str());
  EXPECT_EQ(Count(t_.Log(), "CGI Cubbet Open"), 2u);
}

TEST_F(SetCgiDir, TheFolderTestedIsTheFolderTaken) {
  // The folder "sub" is not created, so "/sub/.." has to be reduced as text before the disk is
  // asked about it.
  for (const std::string& typed : {t_.site.str() + "/./", t_.site.str() + "/sub/..", t_.site.str()}) {
    TestSystem fresh(testing::WithoutDir(state_.path()));
    // The rounds share one state folder. A probe file left by the previous round would let /Config
    // open the store before the path under test is submitted.
    fs::remove(probe_);
    Handle(*fresh.system, "/Config", "");
    Handle(*fresh.system, "/SetCgiDir", "LocalPath=" + PercentEncode(typed));
    EXPECT_EQ(fresh.system->store.config.Get()->CgiDirectory, t_.site.str()) << typed;
    EXPECT_EQ(ReadFile(probe_), t_.site.str() + "\r\n") << typed;
  }
}

TEST_F(SetCgiDir, APathThatIsNotAMarkedFolderIsTheWrongFolder) {
  TempDirectory places;
  const fs::path& p = places.path();
  WriteFile(p / "file", "");
  fs::create_directory(p / "unmarked");
  fs::create_directories(p / "marker_is_a_folder" / kModuleMarker);
  fs::create_directory(p / "marker_is_a_link");
  // The target is a genuine marker, so what disqualifies this folder is the link itself. The next
  // entry does the same for a link to a whole folder that is correctly marked.
  fs::create_symlink(site() / kModuleMarker, p / "marker_is_a_link" / kModuleMarker);
  fs::create_directory_symlink(site(), p / "link_to_the_site");
  // Marked, but a line break would cut the probe file's line.
  fs::create_directory(p / "line\r\nbreak");
  WriteFile(p / "line\r\nbreak" / kModuleMarker, "");
  const std::vector<std::string> wrong = {
      "",
      "relative/site",
      (p / "missing").string(),
      (p / "file").string(),
      (p / "unmarked").string(),
      (p / "marker_is_a_folder").string(),
      (p / "marker_is_a_link").string(),
      (p / "link_to_the_site").string(),
      (p / "line\r\nbreak").string(),
      t_.site.str() + std::string(1, '\0'),
  };
  AskForThePath();
  for (const std::string& typed : wrong) {
    // The page repeats the path as typed, not a reduced form. The paths here hold no HTML
    // characters; the submission after the loop covers the escaping.
    EXPECT_EQ(Submit(typed).Content, "<H3>物理デイレクトリ "_sj + typed + " が間違っています</H3><HR>"_sj) << typed;
  }
  EXPECT_EQ(Submit("<b>x</b>").Content, "<H3>物理デイレクトリ &lt;b&gt;x&lt;/b&gt; が間違っています</H3><HR>"_sj);
  EXPECT_EQ(CgiDirectory(), "");
  EXPECT_FALSE(fs::exists(probe_));
  // Together these two checks show that the rejected paths wrote nothing to the site: the first
  // entry is the marker, and there is exactly one entry.
  EXPECT_EQ(fs::directory_iterator(site())->path().filename(), kModuleMarker);
  EXPECT_EQ(std::distance(fs::directory_iterator(site()), fs::directory_iterator()), 1);
}

TEST_F(SetCgiDir, IsRefusedBeforeAnyDiscoveryAndOnceTheStoreIsOpen) {
  EXPECT_TRUE(IsCannotAccess(Submit(t_.site.str())));
  EXPECT_EQ(CgiDirectory(), "");
  EXPECT_FALSE(fs::exists(probe_));

  AskForThePath();
  Submit(t_.site.str());
  ASSERT_EQ(CgiDirectory(), t_.site.str());
  TempDirectory other;
  // The second folder is validly marked, so the refusal comes from the store being open and not
  // from the folder.
  WriteFile(other.path() / kModuleMarker, "");
  EXPECT_TRUE(IsCannotAccess(Submit(other.str())));
  EXPECT_EQ(CgiDirectory(), t_.site.str());
  EXPECT_EQ(ReadFile(probe_), t_.site.str() + "\r\n");
  EXPECT_EQ(Count(t_.Log(), "CGI Cubbet Open"), 1u);
  EXPECT_FALSE(fs::exists(other.path() / "Cubbet.ini"));
}

TEST(SetCgiDirWithDir, IsRefusedWhenTheServerNamesItsDirectory) {
  // The named directory cannot be written (a regular file), so the store stays closed.
  TempDirectory parent;
  const std::string blocked = (parent.path() / "site").string();
  WriteFile(blocked, "");
  Deployment deployment;
  deployment.virtualRoots.push_back({"cubbet", blocked});
  TestSystem t(deployment);
  WriteFile(t.site.path() / kModuleMarker, "");
  Response plaza, setCgiDir;
  // An entry request goes first, so the refusal below cannot be put down to a missing earlier
  // request as in the fixture's test.
  HandleModuleRequest(*t.system, MakeRequest("GET", "/Plaza"), plaza);
  HandleModuleRequest(*t.system, MakeRequest("POST", "/SetCgiDir", "", "LocalPath=" + PercentEncode(t.site.str())),
                      setCgiDir);
  EXPECT_TRUE(IsCannotAccess(setCgiDir));
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  EXPECT_FALSE(fs::exists(t.site.path() / "Cubbet.ini"));
}

TEST_F(SetCgiDir, AProbeFileThatCannotBeWrittenGetsTheAccountAdvice) {
  AskForThePath();
  // Removes the directory only if it is empty, and throws otherwise, so this also shows that
  // /Config left nothing there. With the folder gone the probe file has no place to be written.
  fs::remove(state_.path());
  EXPECT_EQ(Submit(t_.site.str()).Content,
            "<B>Windows Server 2003</B> の場合、インターネットゲストアカウント \"<B>IUSR_cubbethost</B>\" "
            "のユーザグループを確認してください<BR>\r\n"
            "一時的にデフォルトの \"<B>Guests</B>\" のほかに \"<B>Power Users</B>\" (または <B>Server Operators</B>\") "
            "を追加して<BR>\r\n"
            "(この場合、Web サーバー (<B>IIS</B>) を<B>再起動</B>する必要があります)<BR>\r\n"
            "再度実行してください\r\n"_sj);
  EXPECT_EQ(CgiDirectory(), "");
  EXPECT_FALSE(fs::exists(site() / "Cubbet.ini"));
}

TEST_F(SetCgiDir, AStoreThatCannotOpenAnswersTheDirectoryPageAndTheFolderIsKeptForTheRetry) {
  // A folder where Cubbet.ini must go cannot be replaced by the file.
  fs::create_directory(site() / "Cubbet.ini");
  AskForThePath();
  const Response failed = Submit(t_.site.str());
  EXPECT_EQ(failed.Content.rfind("<H3>CGI_Cubbet Directory \""_sj + t_.site.str() + "\" に書き込みができません"_sj, 0),
            0u);
  EXPECT_EQ(CgiDirectory(), "");
  // The accepted folder is recorded even though the store failed to open. That record lets the
  // later /Plaza request succeed without a second submission.
  EXPECT_EQ(ReadFile(probe_), t_.site.str() + "\r\n");

  fs::remove(site() / "Cubbet.ini");
  const Response plaza = Post("/Plaza", "");
  EXPECT_NE(plaza.Content.find("<TITLE>Cubbet Plaza</TITLE>"), std::string::npos);
  EXPECT_EQ(CgiDirectory(), t_.site.str());
}

TEST_F(SetCgiDir, AKeptPasswordIsForgottenWhenTheStoreOpensWithoutIt) {
  AskForThePath();
  // Writing the probe file directly lets the next entry request open the store without /SetCgiDir,
  // while the password sent to /Config is still pending.
  WriteProbeFile(probe_, t_.site.str());
  Post("/Plaza", "");
  ASSERT_EQ(CgiDirectory(), t_.site.str());
  EXPECT_EQ(t_.system->pendingPassword.Take(), "");
}

}  // namespace
}  // namespace cubbet
