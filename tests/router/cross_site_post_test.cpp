/*
 * Checks that a POST sent from a page of another origin is refused, from the header comparison up
 * to the answers of the whole module. The first tests call ForeignSource directly with tables of
 * headers. The CrossSitePost tests send requests through HandleModuleRequest to an open site and
 * compare page, log, settings file and settings in memory. The CrossSiteEntry tests do the same on
 * a system whose store is still closed, where a refused request must leave nothing behind for the
 * next one. Log checks take a mark first and compare only what was added after it.
 */
#include "router/cross_site_post.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "admin/administrator_site.h"
#include "admin/expected_settings_page.h"
#include "platform/cp932.h"
#include "router/action_table.h"
#include "router/set_cgi_dir.h"
#include "router/web_module.h"
#include "startup/probe_file.h"
#include "support/module_request.h"
#include "support/temp_directory.h"
#include "support/test_system.h"
#include "support/used_cubbets.h"
#include "support/without_dir.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Carries a port on purpose: an Origin with the same address but port 8081 must count as another
// origin.
constexpr const char* kOwnHost = "127.0.0.1:8080";
// The time that the expected log entries bear; whole entries are compared, so it must agree with
// the test system's clock.
constexpr const char* kStamp = "11/20 09:05:33";

// Replaces the whole header list instead of adding to it. The request is taken by value, so a
// caller's request stays as it was and can be sent both with and without the foreign headers.
Request WithHeaders(Request request, const Headers& headers) {
  request.Headers = headers;
  return request;
}

std::string RefusalLine(const std::string& path, const std::string& header, const std::string& value,
                        const std::string& host = kOwnHost, const std::string& address = testing::kClientAddress) {
  return "*** Cross-Site POST Refused : " + path + " ; " + header + " = " + value + " ; Host = " + host + " ; (" +
         address + ")";
}

TEST(ForeignSource, TheOriginOrElseTheRefererIsComparedWithTheHostAsABrowserComparesOrigins) {
  const std::string list = "http://127.0.0.1:8080/cubbet/cgi_cubbet.dll/Contents?Session=12345678";
  const struct {
    const char* what;
    Headers headers;
    // The name and value of the header that gives the page away, or nullopt when the POST must be
    // let through.
    std::optional<std::pair<std::string, std::string>> foreign;
  } cases[] = {
      {"the site's own page", {{"Host", kOwnHost}, {"Origin", "http://127.0.0.1:8080"}}, std::nullopt},
      {"an old client that names no page", {{"Host", kOwnHost}}, std::nullopt},
      {"the site's own page by its Referer", {{"Host", kOwnHost}, {"Referer", list}}, std::nullopt},
      {"names in other letters",
       {{"host", "Cubbet.Example.ORG"}, {"ORIGIN", "http://cubbet.example.org:80"}},
       std::nullopt},
      {"an IPv6 site", {{"Host", "[::1]:8080"}, {"Origin", "http://[::1]:8080"}}, std::nullopt},
      {"another port",
       {{"Host", kOwnHost}, {"Origin", "http://127.0.0.1:8081"}},
       std::pair{"Origin", "http://127.0.0.1:8081"}},
      // Behind a proxy that serves the site over https, its pages come from https at the host.
      {"the site's page by https through a proxy",
       {{"Host", "cubbet.example.org"}, {"Origin", "https://cubbet.example.org"}},
       std::nullopt},
      {"the site's page by https on the host's port",
       {{"Host", kOwnHost}, {"Referer", "https://127.0.0.1:8080/cubbet/"}},
       std::nullopt},
      {"https at the host with another port",
       {{"Host", "cubbet.example.org"}, {"Origin", "https://cubbet.example.org:8443"}},
       std::pair{"Origin", "https://cubbet.example.org:8443"}},
      {"another name of the same machine",
       {{"Host", kOwnHost}, {"Origin", "http://localhost:8080"}},
       std::pair{"Origin", "http://localhost:8080"}},
      {"a name that only begins like the site's",
       {{"Host", kOwnHost}, {"Referer", "http://127.0.0.1:8080.evil/"}},
       std::pair{"Referer", "http://127.0.0.1:8080.evil/"}},
      {"a page that may not tell", {{"Host", kOwnHost}, {"Origin", "null"}}, std::pair{"Origin", "null"}},
      {"another site by its Referer",
       {{"Host", kOwnHost}, {"Referer", "http://evil.example/form.html"}},
       std::pair{"Referer", "http://evil.example/form.html"}},
      // The Origin decides whatever the Referer says; an empty one names nothing.
      {"the Origin before the Referer",
       {{"Host", kOwnHost}, {"Origin", "http://127.0.0.1:8080"}, {"Referer", "x"}},
       std::nullopt},
      {"a foreign Origin before the site's Referer",
       {{"Host", kOwnHost}, {"Referer", list}, {"Origin", "http://evil.example"}},
       std::pair{"Origin", "http://evil.example"}},
      {"an empty Origin",
       {{"Host", kOwnHost}, {"Origin", ""}, {"Referer", "http://evil.example/"}},
       std::pair{"Referer", "http://evil.example/"}},
      {"the first of two Origins",
       {{"Host", kOwnHost}, {"Origin", "http://evil.example"}, {"Origin", list}},
       std::pair{"Origin", "http://evil.example"}},
      // Without a Host that names the site, no page is the site's own.
      {"no Host", {{"Origin", "http://127.0.0.1:8080"}}, std::pair{"Origin", "http://127.0.0.1:8080"}},
      {"a Host that is none",
       {{"Host", "127.0.0.1:8080/x"}, {"Origin", "http://127.0.0.1:8080"}},
       std::pair{"Origin", "http://127.0.0.1:8080"}},
  };
  for (const auto& c : cases) {
    const Request request = WithHeaders(testing::MakeRequest("POST", "/UpdateCfg"), c.headers);
    const std::optional<SourceHeader> source = ForeignSource(request);
    // Has to be an ASSERT: if a source were found where none is expected, the lines below would
    // dereference an empty optional. A failure therefore ends the test and skips the later cases.
    ASSERT_EQ(source.has_value(), c.foreign.has_value()) << c.what;
    if (source) {
      EXPECT_EQ(source->name, c.foreign->first) << c.what;
      EXPECT_EQ(source->value, c.foreign->second) << c.what;
    }
  }
}

// Forwarded values replace the Host and the page's scheme only when the peer is a trusted proxy
// and the value is a single plain one; a list such as "a.example, b.example" is ignored and the
// Host counts again. The second and the last case send identical headers, https forwarded and an
// http Origin: through the proxy the page is foreign, from any other peer it is the site's own.
TEST(ForeignSource, ATrustedProxysForwardedSchemeAndHostAreTheSitesWhereTheyArePlain) {
  const struct {
    const char* what;
    bool fromTrustedProxy;
    Headers headers;
    bool foreign;
  } cases[] = {
      {"the browser's https origin forwarded",
       true,
       {{"Host", kOwnHost},
        {"X-Forwarded-Proto", "https"},
        {"X-Forwarded-Host", "cubbet.example.org"},
        {"Origin", "https://cubbet.example.org"}},
       false},
      {"the forwarded scheme decides: an http page of the https site is another origin",
       true,
       {{"Host", "cubbet.example.org"}, {"X-Forwarded-Proto", "https"}, {"Origin", "http://cubbet.example.org"}},
       true},
      {"the forwarded host with its port",
       true,
       {{"Host", kOwnHost},
        {"X-Forwarded-Proto", "HTTPS"},
        {"X-Forwarded-Host", "cubbet.example.org:8443"},
        {"Referer", "https://cubbet.example.org:8443/cubbet/"}},
       false},
      {"the Host where nothing is forwarded",
       true,
       {{"Host", "cubbet.example.org"}, {"Origin", "https://cubbet.example.org"}},
       false},
      {"the Host beside a forwarded host that is none",
       true,
       {{"Host", "cubbet.example.org"},
        {"X-Forwarded-Host", "a.example, b.example"},
        {"Origin", "http://cubbet.example.org"}},
       false},
      {"the page's scheme beside a forwarded scheme that is none",
       true,
       {{"Host", "cubbet.example.org"}, {"X-Forwarded-Proto", "https, http"}, {"Origin", "http://cubbet.example.org"}},
       false},
      {"another site beside a forwarded host",
       true,
       {{"Host", kOwnHost},
        {"X-Forwarded-Proto", "https"},
        {"X-Forwarded-Host", "cubbet.example.org"},
        {"Origin", "https://evil.example"}},
       true},
      // A client's own forwarding headers count for nothing.
      {"a forwarded host of a peer that is no trusted proxy",
       false,
       {{"Host", kOwnHost}, {"X-Forwarded-Host", "evil.example"}, {"Origin", "http://evil.example"}},
       true},
      {"a forwarded scheme of a peer that is no trusted proxy",
       false,
       {{"Host", "cubbet.example.org"}, {"X-Forwarded-Proto", "https"}, {"Origin", "http://cubbet.example.org"}},
       false},
  };
  for (const auto& c : cases) {
    Request request = WithHeaders(testing::MakeRequest("POST", "/UpdateCfg"), c.headers);
    // Trust is a field of the request and not a header, so it must be set apart from the headers.
    // Without this line the cases with a proxy would be judged like those of an ordinary client.
    request.FromTrustedProxy = c.fromTrustedProxy;
    EXPECT_EQ(ForeignSource(request).has_value(), c.foreign) << c.what;
  }
}

// An open site with its administrator signed in.
class CrossSitePost : public ::testing::Test {
 protected:
  // Starts with a new Response each time, so nothing left from an earlier answer can make a
  // comparison succeed.
  Response Handle(const Request& request) {
    Response response;
    HandleModuleRequest(system, request, response);
    return response;
  }
  // The log after the entries it held when mark was taken.
  std::string LogSince(const std::string& mark) const { return site.Log().substr(mark.size()); }

  // The order of these three members matters: system is a reference into site, and admin is the
  // session that Register returns, so site must be constructed first. Each test gets a fixture of
  // its own, and with it a new site and session.
  testing::AdministratorSite site;
  CubbetSystem& system = *site.system;
  std::string admin = site.Register("secret");
};

// Walks the whole action table with the administrator's valid session, so a refusal can only come
// from the foreign Origin and not from a missing right.
TEST_F(CrossSitePost, EveryPostThatChangesTheSiteIsRefusedToAnotherOriginAndEveryOtherIsServedAsEver) {
  // The paths that must be refused. A path of the action table that is not listed here is expected
  // to be served as usual, so a new action that changes the site must be added to this set.
  const std::set<std::string> refused = {"/Config",     "/UpdateCfg", "/Logon",  "/CubbetCfg",  "/Halt",
                                         "/PutText",    "/PutFile",   "/Cancel", "/DeleteCont", "/DeleteLog",
                                         "/UpdateHtml", "/SetCgiDir", "/Upload", "/Uploaded"};
  const Headers foreign = {{"Host", kOwnHost}, {"Origin", "http://evil.example"}};
  for (const ActionItem& item : ActionTable()) {
    const std::string path = item.pathInfo;
    const Request request = site.Post(path, "Session=" + admin);
    if (refused.contains(path)) {
      const std::string mark = site.Log();
      const Response response = Handle(WithHeaders(request, foreign));
      EXPECT_EQ(response.Content, site.CannotAccess()) << path;
      // Compares all that was logged, not just a part: the refusal and the Cannot Access entry
      // must be the only two, so an entry written by the action itself would fail here.
      EXPECT_EQ(LogSince(mark),
                testing::Entries(kStamp, {RefusalLine(path, "Origin", "http://evil.example"), "=== Cannot Access ==="}))
          << path;
      continue;
    }
    // Served as the same POST without the header is.
    const std::string mark = site.Log();
    // The answer without the headers is the measure for the one with them. The same request is
    // sent twice in a row, so an action in this branch has to answer a repeated POST alike.
    const Response plain = Handle(request);
    const std::string plainLog = LogSince(mark);
    // A second mark is needed because the plain POST has lengthened the log; with the first one,
    // both requests' entries would be compared with those of one.
    const std::string markAgain = site.Log();
    const Response fromElsewhere = Handle(WithHeaders(request, foreign));
    EXPECT_EQ(fromElsewhere.Status, plain.Status) << path;
    EXPECT_EQ(fromElsewhere.Content, plain.Content) << path;
    EXPECT_EQ(LogSince(markAgain), plainLog) << path;
    // Equal logs alone would also result if both POSTs had been refused, so the refusal text must
    // be absent as well.
    EXPECT_EQ(plainLog.find("Cross-Site"), std::string::npos) << path;
  }
  // Not one of them reached its page: the administrator's session is still the one signed in.
  EXPECT_NE(site.Config("Session=" + admin).Content.find("NAME=\"Session\" VALUE=\"" + admin + "\""),
            std::string::npos);
  // /Halt is among the refused paths; a raised stop request would show that a foreign POST had got
  // through after all.
  EXPECT_FALSE(system.stopRequest.Raised());
}

// The rounds share one site, so each refused form is checked against the state just before it and
// not against the initial one. The Referer with the byte 0x01 also shows that the log line holds
// it as %01.
TEST_F(CrossSitePost, ASettingsUpdateOfAnotherOriginChangesNothingAndTheSitesOwnIsTaken) {
  const fs::path settingsFile = site.site.path() / "_Cubbet.ini";
  const struct {
    const char* what;
    Headers headers;
    std::optional<std::string> refusal;  // the refusal's log line
  } cases[] = {
      {"a form of another site",
       {{"Host", kOwnHost}, {"Origin", "http://evil.example"}},
       RefusalLine("/UpdateCfg", "Origin", "http://evil.example")},
      {"a page that may not tell",
       {{"Host", kOwnHost}, {"Origin", "null"}},
       RefusalLine("/UpdateCfg", "Origin", "null")},
      {"another site by its Referer",
       {{"Host", kOwnHost}, {"Referer", "http://evil.example/f?a\x01"}},
       RefusalLine("/UpdateCfg", "Referer", "http://evil.example/f?a%01")},
      {"the site's own form", {{"Host", kOwnHost}, {"Origin", "http://127.0.0.1:8080"}}, std::nullopt},
      {"the site's own form by its Referer",
       {{"Host", kOwnHost}, {"Referer", "http://127.0.0.1:8080/cubbet/cgi_cubbet.dll/Config"}},
       std::nullopt},
      {"an old client", {{"Host", kOwnHost}}, std::nullopt},
  };
  int round = 0;
  for (const auto& c : cases) {
    // A different name each round, "Plaza 1" to "Plaza 6", so that a name taken in an earlier
    // round cannot pass for the one just sent.
    const std::string name = "Plaza " + std::to_string(++round);
    // The file and the name in memory must both be read before the POST; after it there would be
    // nothing to compare a refusal with.
    const std::string before = testing::ReadFile(settingsFile);
    const std::string earlierName = system.store.config.Get()->CubbetName;
    const std::string mark = site.Log();
    const Response response = Handle(
        WithHeaders(site.Post("/UpdateCfg", testing::SettingsForm(system, admin, {{"CubbetName", name}})), c.headers));
    // A refusal must leave both the file and the settings in memory alone, while an accepted form
    // must change both; checking one of them would miss a half-done update.
    if (c.refusal) {
      EXPECT_EQ(response.Content, site.CannotAccess()) << c.what;
      EXPECT_EQ(LogSince(mark), testing::Entries(kStamp, {*c.refusal, "=== Cannot Access ==="})) << c.what;
      EXPECT_EQ(testing::ReadFile(settingsFile), before) << c.what;
      EXPECT_EQ(system.store.config.Get()->CubbetName, earlierName) << c.what;
    } else {
      EXPECT_NE(response.Content.find("<H3>基本設定を更新しました</H3>"_sj), std::string::npos) << c.what;
      EXPECT_EQ(system.store.config.Get()->CubbetName, name) << c.what;
      EXPECT_NE(testing::ReadFile(settingsFile).find("CubbetName=" + name), std::string::npos) << c.what;
    }
  }
}

TEST_F(CrossSitePost, TheLogLineHoldsTheHeadersAsTheyCameEscapedAndCut) {
  const std::string longOrigin = "http://" + std::string(2000, 'e') + ".example";
  const std::string mark = site.Log();
  Handle(WithHeaders(site.Post("/Cancel", "Session=" + admin + "&CubbetNo=1"),
                     {{"Host", "127.0.0.1\x7F"}, {"Origin", longOrigin}}));
  EXPECT_EQ(LogSince(mark),
            testing::Entries(kStamp, {RefusalLine("/Cancel", "Origin", longOrigin.substr(0, 1024) + "...(2015 bytes)",
                                                  "127.0.0.1%7F"),
                                      "=== Cannot Access ==="}));
}

// Uses no fixture, because the system must not have been started: the refusal has to come before
// the first request opens the store.
TEST(CrossSiteEntry, AConfigPostOfAnotherOriginIsRefusedBeforeTheStartUpAndLeavesNoPasswordForTheNextOne) {
  // Declared before the system that is given its path, so the folder is removed only after the
  // system is gone.
  testing::TempDirectory state;
  testing::TestSystem t(testing::WithoutDir(state.path()));
  Response refused;
  HandleModuleRequest(*t.system,
                      WithHeaders(testing::MakeRequest("POST", "/Config", "", "password=Intruder"),
                                  {{"Host", kOwnHost}, {"Origin", "http://evil.example"}}),
                      refused);
  // The store is closed: no page parameters, no log.
  EXPECT_EQ(
      refused.Content,
      "<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n<H3>アクセス権がありません</H3><HR>\r\n</BODY></HTML>\r\n"_sj);
  // The refused form carried "password=Intruder". If that were kept as pending, the next /Config
  // form could be treated as if it had brought the password itself.
  EXPECT_EQ(t.system->pendingPassword.Take(), "");
  EXPECT_FALSE(t.system->aliasDiscovered);
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  // The refused request must write to neither folder; even one file would mean that part of the
  // start-up had run.
  EXPECT_TRUE(fs::is_empty(state.path()));
  EXPECT_TRUE(fs::is_empty(t.site.path()));

  // The rightful administrator's own form, without a password, is asked for the folder as ever.
  Response own;
  HandleModuleRequest(
      *t.system,
      WithHeaders(testing::MakeRequest("POST", "/Config"), {{"Host", kOwnHost}, {"Origin", "http://127.0.0.1:8080"}}),
      own);
  EXPECT_NE(own.Content.find("<TITLE>Configuration</TITLE>"), std::string::npos);
  EXPECT_EQ(t.system->pendingPassword.Take(), "");
}

// Here the first step is legitimate and only the second comes from elsewhere, so the refusal must
// also hold while the system is waiting for its folder.
TEST(CrossSiteEntry, ASetCgiDirOfAnotherOriginOpensNoStore) {
  testing::TempDirectory state;
  testing::TestSystem t(testing::WithoutDir(state.path()));
  // The marker lies in the very folder that the later form names, so its absence cannot be the
  // reason why the store stays closed.
  testing::WriteFile(t.site.path() / kModuleMarker, "");
  Response asked;
  HandleModuleRequest(*t.system, testing::MakeRequest("POST", "/Config", "", "password=Secret"), asked);
  // Stops the test if the first form was not answered with the folder question, since the refusal
  // below would then prove nothing about /SetCgiDir in that state.
  ASSERT_NE(asked.Content.find("<TITLE>Configuration</TITLE>"), std::string::npos);

  Response refused;
  HandleModuleRequest(*t.system,
                      WithHeaders(testing::MakeRequest("POST", "/SetCgiDir", "", "LocalPath=" + t.site.str()),
                                  {{"Host", kOwnHost}, {"Referer", "http://evil.example/"}}),
                      refused);
  EXPECT_NE(refused.Content.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  // An empty directory means that the store was not opened; the two files checked next would be
  // traces of an attempt that went further than the refusal allows.
  EXPECT_EQ(t.system->store.config.Get()->CgiDirectory, "");
  EXPECT_FALSE(fs::exists(ProbeFilePath(state.path(), "cubbet")));
  EXPECT_FALSE(fs::exists(t.site.path() / "Cubbet.ini"));
}

}  // namespace
}  // namespace cubbet
