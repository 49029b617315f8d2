/*
 * Checks how the script name of a request leads to the alias and from there to the site's folder.
 * CheckScriptName stores the alias in the configuration, and DiscoverCgiDirectory looks it up
 * among the virtual roots or, without --dir, in a probe file, and stores the folder. Both return
 * an empty string on success and HTML to show otherwise, so the tests look at the returned text
 * and at the configuration. Without --dir, a password typed at the administrator's entry may also
 * be held in pendingPassword.
 */
#include "startup/directory_discovery.h"

#include <gtest/gtest.h>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "startup/configuration_page.h"
#include "startup/probe_file.h"
#include "support/temp_directory.h"
#include "support/test_system.h"
#include "support/without_dir.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::TempDirectory;
using testing::TestSystem;
using testing::WriteFile;

Request WithScriptName(std::string scriptName) {
  Request request;
  request.ScriptName = std::move(scriptName);
  return request;
}

TEST(CheckScriptName, AcceptsTheModuleBelowOneDirectoryInAnyCase) {
  TestSystem t;
  EXPECT_EQ(CheckScriptName(*t.system, WithScriptName("/Cubbet/CGI_CUBBET.DLL")), "");
  EXPECT_EQ(t.system->store.config.Get()->AliasName, "cubbet");
  // A module directly below the root has the empty alias, which must replace the cubbet that the
  // call before it stored. The stored alias is in lower case whatever the request used.
  EXPECT_EQ(CheckScriptName(*t.system, WithScriptName("/cgi_cubbet.dll")), "");
  EXPECT_EQ(t.system->store.config.Get()->AliasName, "");
}

TEST(CheckScriptName, RefusesAnotherModuleNameAndNestedDirectories) {
  TestSystem t;
  EXPECT_EQ(CheckScriptName(*t.system, WithScriptName("/cubbet/other.dll")),
            "<H3>CGI アプリケーション名 \"/cgi_cubbet.dll\" が正しくありません</H3><HR>\r\n"_sj);
  // Only one folder may stand before the module. The message shows the folders in lower case and
  // without the module name.
  EXPECT_EQ(CheckScriptName(*t.system, WithScriptName("/a/B/cgi_cubbet.dll")),
            "<H3>ディレクトリの指定 \"/a/b\" が多重になっています</H3><HR>\r\n"_sj);
  EXPECT_EQ(t.system->store.config.Get()->AliasName, "");
}

Deployment WithRoots(std::vector<VirtualRoot> roots) {
  Deployment deployment;
  deployment.virtualRoots = std::move(roots);
  return deployment;
}

TEST(DiscoverCgiDirectory, TakesThePhysicalDirectoryOfTheAlias) {
  // The matching root stands second and is spelt Cubbet, while the request says CUBBET, so the
  // lookup goes by name without regard to case and not by position.
  TestSystem t(WithRoots({{"other", "/srv/other"}, {"Cubbet", "/srv/cubbet"}}));
  EXPECT_EQ(DiscoverCgiDirectory(*t.system, false, WithScriptName("/CUBBET/cgi_cubbet.dll")), "");
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "/srv/cubbet");
}

TEST(DiscoverCgiDirectory, AnUnknownAliasGivesTheNotFoundFragment) {
  TestSystem t(WithRoots({{"cubbet", "/srv/cubbet"}}));
  EXPECT_EQ(DiscoverCgiDirectory(*t.system, true, WithScriptName("/elsewhere/cgi_cubbet.dll")),
            "<H3>仮想デイレクトリ \"elsewhere\" に対応する物理デイレクトリが見当たりません</H3><HR>"_sj);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  // A nested folder is refused with the text of CheckScriptName, not with the not-found fragment
  // for an unknown alias.
  EXPECT_EQ(DiscoverCgiDirectory(*t.system, false, WithScriptName("/x/y/cgi_cubbet.dll")),
            "<H3>ディレクトリの指定 \"/x/y\" が多重になっています</H3><HR>\r\n"_sj);
}

// The order of the members matters: t is built from the path of state, and since members are
// destroyed in reverse order the folder outlives the system that uses it.
struct ServerWithoutDir {
  TempDirectory state;
  TestSystem t{testing::WithoutDir(state.path())};
};

// The default address is loopback, which together with the absence of a forwarding header makes
// the request count as the operator's.
Request ConfigRequest(const std::string& scriptName, const std::string& form,
                      const std::string& remoteAddr = "127.0.0.1") {
  Request request = WithScriptName(scriptName);
  request.ContentFields = FormFields::Parse(form);
  request.RemoteAddr = remoteAddr;
  return request;
}

TEST(DiscoverCgiDirectory, WithoutDirTheAdministratorsEntryKeepsThePasswordAndAsksForThePath) {
  ServerWithoutDir w;
  EXPECT_EQ(DiscoverCgiDirectory(*w.t.system, true, ConfigRequest("/Cubbet/cgi_cubbet.dll", "password=Secret")),
            ConfigurationPage("cubbet"));
  EXPECT_EQ(w.t.system->store.config.Get()->CgiDirectory, "");
  // Typing Secret keeps the same masked form as secret. Take also empties the slot, so the second
  // call returns an empty string and the password can be used only once.
  EXPECT_EQ(w.t.system->pendingPassword.Take(), PasswordInMemory("secret", kDefaultMaskKey));
  EXPECT_EQ(w.t.system->pendingPassword.Take(), "");
}

// The kept password may register the first one after SetCgiDir: a stranger's is not kept, and the
// stranger still gets the page, which only opens a folder that the operator marked.
TEST(DiscoverCgiDirectory, WithoutDirOnlyTheOperatorsPasswordIsKept) {
  ServerWithoutDir w;
  for (const std::string address : {"192.0.2.5", "2001:db8::5"}) {
    EXPECT_EQ(
        DiscoverCgiDirectory(*w.t.system, true, ConfigRequest("/cubbet/cgi_cubbet.dll", "password=Secret", address)),
        ConfigurationPage("cubbet"));
    EXPECT_EQ(w.t.system->pendingPassword.Take(), "") << address;
  }
  // This request comes from loopback, but X-Forwarded-For shows that it was passed on for somebody
  // else, so its password is not kept either.
  Request forwarded = ConfigRequest("/cubbet/cgi_cubbet.dll", "password=Secret");
  forwarded.Headers.emplace_back("X-Forwarded-For", "192.0.2.5");
  EXPECT_EQ(DiscoverCgiDirectory(*w.t.system, true, forwarded), ConfigurationPage("cubbet"));
  EXPECT_EQ(w.t.system->pendingPassword.Take(), "");
}

TEST(DiscoverCgiDirectory, WithoutDirTheOtherEntriesAreSentToTheAdministratorsEntry) {
  ServerWithoutDir w;
  // The flag false stands for an entry other than the administrator's. Even from loopback it gets
  // only a pointer to the right entry, and its password is dropped.
  EXPECT_EQ(DiscoverCgiDirectory(*w.t.system, false, ConfigRequest("/cubbet/cgi_cubbet.dll", "password=Secret")),
            "<H3>カベットプラザ管理者によるシステム構成用入口から入ってください</H3><HR>\r\n"
            "<A href=\"../CubbLink.html\"><B>CGI Cubbet へのリンクページ</B></A>"_sj);
  EXPECT_EQ(w.t.system->pendingPassword.Take(), "");
}

TEST(DiscoverCgiDirectory, WithoutDirTheProbeFileOfTheAliasNamesTheDirectory) {
  ServerWithoutDir w;
  // Each alias has a probe file of its own, the empty alias included. The line end after the path
  // is not part of the folder name, and the second lookup below replaces the folder stored by the
  // first.
  WriteFile(ProbeFilePath(w.state.path(), "cubbet"), "/srv/cubbet\r\n");
  WriteFile(ProbeFilePath(w.state.path(), ""), "/srv/root\r\n");
  EXPECT_EQ(DiscoverCgiDirectory(*w.t.system, false, WithScriptName("/cgi_cubbet.dll")), "");
  EXPECT_EQ(w.t.system->store.config.Get()->CgiDirectory, "/srv/root");
  EXPECT_EQ(DiscoverCgiDirectory(*w.t.system, true, WithScriptName("/cubbet/cgi_cubbet.dll")), "");
  EXPECT_EQ(w.t.system->store.config.Get()->CgiDirectory, "/srv/cubbet");
}

}  // namespace
}  // namespace cubbet
