/*
 * Checks how a list of arguments and a set of environment variables turn into a CommandLine. The
 * tests go through Parse, which hands ParseCommandLine a map in place of the process environment
 * and a fixed default for the pages folder, so the machine's own variables cannot change a result.
 * Accepted lines are compared field by field in the server and deployment parts of the result,
 * while refused lines must throw UsageError, in some tests with an exact message. Relative folders
 * are resolved against the current directory, which is why expectations are built from
 * current_path() and not from fixed text.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cubbet {
namespace {

// The lambda captures its own copy of the map, so the returned function stays valid after the
// argument is gone. A name that is not in the map reads as an empty string, so a test cannot tell
// an unset variable from an empty one.
Environment FakeEnvironment(std::map<std::string, std::string> variables) {
  return [variables](const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

// The last argument is the pages folder that a line without --www must end up with. An omitted
// environment is an empty map, so neither secret is set unless a test passes it.
CommandLine Parse(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {}) {
  return ParseCommandLine(arguments, FakeEnvironment(std::move(environment)), "/usr/share/cubbet/www");
}

TEST(CommandLine, DefaultsServeOnLoopbackAndLeaveTheSiteFolderToBeFound) {
  const CommandLine line = Parse({});
  // An empty site folder together with namesDirectory being false is how the result says that no
  // --dir was given. No virtual root is made up in that case.
  EXPECT_EQ(line.siteDirectory, "");
  EXPECT_FALSE(line.deployment.namesDirectory);
  EXPECT_TRUE(line.deployment.virtualRoots.empty());
  EXPECT_EQ(line.deployment.metabaseFile, "");
  // Without --dir and --state-dir, state goes to cubbet-state below the current directory, and the
  // spool folder lies inside it. Both expectations follow from where the test is run.
  EXPECT_EQ(line.deployment.inetsrvDirectory, (std::filesystem::current_path() / "cubbet-state").string());
  EXPECT_EQ(line.server.spoolDirectory, std::filesystem::current_path() / "cubbet-state" / "Cubbet_Spool");
  EXPECT_EQ(line.server.listenAddress, "127.0.0.1");
  EXPECT_EQ(line.server.port, 8080);
  EXPECT_EQ(line.server.alias, "cubbet");
  EXPECT_EQ(line.server.wwwDirectory, "/usr/share/cubbet/www");
  // 100 * 1024 * 1024 is 104857600 bytes. The LL suffix makes the product a 64-bit one, as the
  // limit may go far beyond the range of int.
  EXPECT_EQ(line.server.maxBody, 100LL * 1024 * 1024);
  // One option, --max-body, feeds both limits, so an upload limit that kept a default of its own
  // would drift away from the body limit.
  EXPECT_EQ(line.deployment.maxUpload, line.server.maxBody);
  EXPECT_EQ(line.server.maxForm, 2LL * 1024 * 1024);
  EXPECT_EQ(line.server.perAddressLimit, 16u);
  EXPECT_EQ(line.deployment.sessionsPerAddress, 10);
  EXPECT_EQ(line.deployment.failedLookupsPerAddress, 100);
  EXPECT_EQ(line.deployment.maskKey, kDefaultMaskKey);
  EXPECT_EQ(line.deployment.verboseCode, "");
  EXPECT_EQ(line.server.frameAncestors, "'self'");
  // The metrics listener is optional, and without --metrics-listen it is absent, not present with
  // a default port.
  EXPECT_FALSE(line.metrics);
}

TEST(CommandLine, TheFiguresAreServedWhereTheOperatorSaysAndOnTheLoopbackForAPortAlone) {
  struct Case {
    std::string value;
    std::string address;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"9100", "127.0.0.1", 9100},
      {"0", "127.0.0.1", 0},
      {"0.0.0.0:9100", "0.0.0.0", 9100},
      {"[::1]:9101", "::1", 9101},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse({"--metrics-listen", c.value});
    // ASSERT leaves the test here when metrics is absent, because the next lines dereference it.
    ASSERT_TRUE(line.metrics) << c.value;
    EXPECT_EQ(line.metrics->listenAddress, c.address) << c.value;
    EXPECT_EQ(line.metrics->port, c.port) << c.value;
    // The visitors' listener stays where it was.
    EXPECT_EQ(line.server.listenAddress, "127.0.0.1");
    EXPECT_EQ(line.server.port, 8080);
  }
}

TEST(CommandLine, TheSiteFolderIsTheOneVirtualRoot) {
  const CommandLine line = Parse({"--dir", "relative/site/"});
  EXPECT_TRUE(line.deployment.namesDirectory);
  // The folder is made absolute and loses its trailing slash: relative/site/ becomes the current
  // directory followed by relative/site. The physical directory of the virtual root below must be
  // this same text.
  EXPECT_EQ(line.siteDirectory, std::filesystem::current_path() / "relative/site");
  // The size is asserted before element 0 is read, since indexing an empty vector is undefined.
  // The root takes the server's alias, here the default cubbet.
  ASSERT_EQ(line.deployment.virtualRoots.size(), 1u);
  EXPECT_EQ(line.deployment.virtualRoots[0].alias, "cubbet");
  EXPECT_EQ(line.deployment.virtualRoots[0].physicalDirectory, line.siteDirectory.string());
  // With --dir the spool lies inside the site folder, and cubbet-state is not used.
  EXPECT_EQ(line.server.spoolDirectory, line.siteDirectory / "Cubbet_Spool");
}

TEST(CommandLine, WithoutASiteFolderTheServerConfigurationAndTheStateFolderAreTaken) {
  const CommandLine line = Parse({"--server-config", "conf/./MetaBase.xml", "--state-dir", "/var/lib/cubbet/"});
  EXPECT_FALSE(line.deployment.namesDirectory);
  // The path is normalised as well as made absolute, so the "./" in conf/./MetaBase.xml
  // disappears.
  EXPECT_EQ(line.deployment.metabaseFile, (std::filesystem::current_path() / "conf/MetaBase.xml").string());
  // The state folder loses its trailing slash, and the spool path is built below it, as it is
  // below the site folder when --dir is given.
  EXPECT_EQ(line.deployment.inetsrvDirectory, "/var/lib/cubbet");
  EXPECT_EQ(line.server.spoolDirectory, "/var/lib/cubbet/Cubbet_Spool");
}

TEST(CommandLine, EveryOptionIsTaken) {
  // The values differ from the defaults, so an option that was read but not stored would show up
  // as a default below.
  const CommandLine line = Parse({"--dir",
                                  "/srv/site/",
                                  "--listen",
                                  "[::1]:0",
                                  "--alias",
                                  "/Box/",
                                  "--www",
                                  "/w",
                                  "--max-body",
                                  "1024",
                                  "--max-form",
                                  "512",
                                  "--connections-per-address",
                                  "4",
                                  "--sessions-per-address",
                                  "3",
                                  "--failed-lookups-per-address",
                                  "20",
                                  "--frame-ancestors",
                                  " 'self'\thttps://portal.example.org  http://[::1]:8081 ",
                                  "--mask-key",
                                  "0x3c",
                                  "--verbose-code",
                                  "trace"});
  EXPECT_EQ(line.siteDirectory, "/srv/site");
  EXPECT_EQ(line.server.spoolDirectory, "/srv/site/Cubbet_Spool");
  EXPECT_EQ(line.server.listenAddress, "::1");
  EXPECT_EQ(line.server.port, 0);
  // The slashes round the alias are dropped and its case is kept: /Box/ becomes Box.
  EXPECT_EQ(line.server.alias, "Box");
  EXPECT_EQ(line.server.wwwDirectory, "/w");
  EXPECT_EQ(line.server.maxBody, 1024);
  EXPECT_EQ(line.deployment.maxUpload, 1024);
  EXPECT_EQ(line.server.maxForm, 512);
  EXPECT_EQ(line.server.perAddressLimit, 4u);
  EXPECT_EQ(line.deployment.sessionsPerAddress, 3);
  EXPECT_EQ(line.deployment.failedLookupsPerAddress, 20);
  // Spaces and tabs only part the sources: those at the ends go, and the tab and the double space
  // in between each become one space.
  EXPECT_EQ(line.server.frameAncestors, "'self' https://portal.example.org http://[::1]:8081");
  // The key may be written in hexadecimal with a 0x prefix; 0x3c is 60. Plain decimal is read too,
  // as the test of the environment shows.
  EXPECT_EQ(line.deployment.maskKey, 0x3C);
  EXPECT_EQ(line.deployment.verboseCode, "trace");
  EXPECT_EQ(line.deployment.virtualRoots[0].physicalDirectory, "/srv/site");
  // An empty alias is a real choice and must not fall back to the default cubbet.
  EXPECT_EQ(Parse({"--alias", ""}).server.alias, "");
  EXPECT_EQ(Parse({"--frame-ancestors", "'none'"}).server.frameAncestors, "'none'");
  // Naming an origin replaces the default policy, so 'self' is not added to it.
  EXPECT_EQ(Parse({"--frame-ancestors", "https://portal.example.org"}).server.frameAncestors,
            "https://portal.example.org");
}

// The pages stay as written unless --modern-pages is given; with it they name the static folder of
// the alias, which is the site's root when the alias is empty.
TEST(CommandLine, ModernPagesNameTheStaticFolderOfTheAlias) {
  // The third row puts --alias after --modern-pages and still gets /shop/, so the folder can only
  // be worked out once the whole line has been read. Working it out as soon as the flag is met
  // would give /cubbet/ there.
  const struct {
    std::vector<std::string> arguments;
    std::string folder;
  } cases[] = {
      {{"--dir", "/srv/site"}, ""},
      {{"--dir", "/srv/site", "--modern-pages"}, "/cubbet/"},
      {{"--dir", "/srv/site", "--modern-pages", "--alias", "/shop/"}, "/shop/"},
      {{"--dir", "/srv/site", "--alias", "", "--modern-pages"}, "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.arguments).deployment.modernPagesFolder, c.folder) << testing::PrintToString(c.arguments);
  }
  // The option is a plain flag, so a value joined to it is refused and not ignored.
  EXPECT_THROW(Parse({"--modern-pages=yes"}), UsageError);
}

TEST(CommandLine, EveryTrustedProxyIsTakenAndNoneWithoutTheOption) {
  const CommandLine line = Parse({"--trusted-proxy", "127.0.0.1", "--trusted-proxy=fd00::/8"});
  // fd12::1 is covered because a /8 range compares only the first eight bits, and both addresses
  // begin with the byte fd. The two proxies also show that the option adds to the list when
  // repeated, in either way of giving its value.
  for (const char* address : {"127.0.0.1", "fd12::1"}) EXPECT_TRUE(line.server.trustedProxies.Contains(address));
  // An address without a bit count stands for itself alone, so its neighbour is not trusted.
  EXPECT_FALSE(line.server.trustedProxies.Contains("127.0.0.2"));
  EXPECT_TRUE(Parse({}).server.trustedProxies.Empty());
  // The exception is caught by hand because its text is checked. Without ADD_FAILURE the test
  // would pass if nothing were thrown.
  try {
    Parse({"--trusted-proxy", "10.0.0.0/33"});
    ADD_FAILURE() << "a range of 33 bits of IPv4 was taken";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(),
                 "--trusted-proxy: not an address or a range ADDR/BITS such as 10.0.0.0/8 or fd00::/8: 10.0.0.0/33");
  }
}

// The folders that the administrator's folders keep clear of are those the server uses, absolute.
TEST(CommandLine, TheServersFoldersReachTheDeploymentAsTheServerUsesThem) {
  const auto cwd = std::filesystem::current_path();
  const struct {
    std::vector<std::string> arguments;
    std::string www;
    std::string spool;
  } cases[] = {
      {{}, "/usr/share/cubbet/www", (cwd / "cubbet-state/Cubbet_Spool").string()},
      {{"--dir", "/srv/site/", "--www", "pages/./"}, (cwd / "pages").string(), "/srv/site/Cubbet_Spool"},
      {{"--state-dir", "state", "--www", "/srv/www"}, "/srv/www", (cwd / "state/Cubbet_Spool").string()},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    // The deployment and the server must hold the same absolute paths. If one of them kept
    // pages/./ as typed, a comparison of folders by path could miss that they are the same one.
    EXPECT_EQ(line.deployment.serverFolders.www, c.www);
    EXPECT_EQ(line.deployment.serverFolders.spool, c.spool);
    EXPECT_EQ(line.server.wwwDirectory, c.www);
    EXPECT_EQ(line.server.spoolDirectory, c.spool);
  }
}

// Every value may be joined to its option with "=", as in "--listen=[::1]:0", and reads the same.
TEST(CommandLine, AValueJoinedWithAnEqualsSignReadsAsOneThatFollows) {
  const std::vector<std::pair<std::string, std::string>> options = {
      {"--dir", "/srv/site/"},
      {"--listen", "[::1]:0"},
      {"--alias", "/Box/"},
      {"--www", "/w"},
      {"--max-body", "1024"},
      {"--max-form", "512"},
      {"--max-connections", "7"},
      {"--connections-per-address", "4"},
      {"--sessions-per-address", "3"},
      {"--failed-lookups-per-address", "20"},
      {"--frame-ancestors", "'self' https://portal.example.org"},
      {"--mask-key", "0x3c"},
      {"--verbose-code", "a=b"},
  };
  // The same options are built into two lines: one with option and value as separate arguments,
  // and one with a single argument per option.
  std::vector<std::string> separate, joined;
  for (const auto& [option, value] : options) {
    separate.insert(separate.end(), {option, value});
    joined.push_back(option + "=" + value);
  }
  const CommandLine a = Parse(separate);
  const CommandLine b = Parse(joined);
  // Some fields are first compared with fixed values, because two lines that both ignored an
  // option would still equal each other.
  EXPECT_EQ(b.siteDirectory, "/srv/site");
  EXPECT_EQ(b.server.listenAddress, "::1");
  EXPECT_EQ(b.server.alias, "Box");
  EXPECT_EQ(b.server.connectionLimit, 7u);
  EXPECT_EQ(b.deployment.verboseCode, "a=b");  // only the first "=" parts the option from its value
  EXPECT_EQ(b.server.frameAncestors, "'self' https://portal.example.org");
  EXPECT_EQ(a.siteDirectory, b.siteDirectory);
  EXPECT_EQ(a.server.listenAddress, b.server.listenAddress);
  EXPECT_EQ(a.server.port, b.server.port);
  EXPECT_EQ(a.server.alias, b.server.alias);
  EXPECT_EQ(a.server.wwwDirectory, b.server.wwwDirectory);
  EXPECT_EQ(a.server.maxBody, b.server.maxBody);
  EXPECT_EQ(a.server.maxForm, b.server.maxForm);
  EXPECT_EQ(a.server.connectionLimit, b.server.connectionLimit);
  EXPECT_EQ(a.server.perAddressLimit, b.server.perAddressLimit);
  EXPECT_EQ(a.deployment.sessionsPerAddress, b.deployment.sessionsPerAddress);
  EXPECT_EQ(a.deployment.failedLookupsPerAddress, b.deployment.failedLookupsPerAddress);
  EXPECT_EQ(a.server.frameAncestors, b.server.frameAncestors);
  EXPECT_EQ(a.deployment.maskKey, b.deployment.maskKey);
  EXPECT_EQ(a.deployment.verboseCode, b.deployment.verboseCode);
  EXPECT_EQ(a.action, CommandAction::Serve);
}

// --help and --version end the command at once: they are taken before the options are related,
// so that a line that would not serve still shows them.
TEST(CommandLine, HelpVersionAndThePasswordStepAreActionsOfTheirOwn) {
  // The rows fix which action wins. Help comes before version even when --version is written
  // first, and version comes before the password step. The row with both --dir and --state-dir
  // would be refused if it were to serve, and --set-admin-password with --version is taken
  // although --dir is missing.
  const struct {
    std::vector<std::string> arguments;
    CommandAction action;
  } cases[] = {
      {{}, CommandAction::Serve},
      {{"--help"}, CommandAction::ShowHelp},
      {{"--version"}, CommandAction::ShowVersion},
      {{"--version", "--help"}, CommandAction::ShowHelp},
      {{"--dir", "/srv/site", "--state-dir", "/s", "--help"}, CommandAction::ShowHelp},
      {{"--dir=/srv/site", "--set-admin-password"}, CommandAction::SetAdministratorPassword},
      {{"--set-admin-password", "--dir", "/srv/site"}, CommandAction::SetAdministratorPassword},
      {{"--set-admin-password", "--version"}, CommandAction::ShowVersion},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.arguments).action, c.action) << testing::PrintToString(c.arguments);
}

// A line that cannot be served is refused with one line that names the option and what is wrong.
TEST(CommandLine, ARefusalIsOneLineThatNamesTheOption) {
  // Where a value is at fault, the message ends with that value as typed, so --listen= gives a
  // message that ends in a colon and a space. For --listen only the port is repeated when the port
  // is what is out of range. 9223372036854775807 is the largest signed 64-bit number.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--bogus=1"}, "unknown option: --bogus=1"},
      {{"-d", "/srv/site"}, "unknown option: -d"},
      {{"--max"}, "unknown option: --max"},  // ambiguous: --max-body, --max-form, --max-connections
      {{"/srv/site"}, "not an option: /srv/site"},
      {{"--dir", "/srv/site", "extra"}, "not an option: extra"},
      {{"--dir"}, "--dir: a value is missing"},
      {{"--listen="}, "--listen: expected ADDR:PORT: "},
      {{"--help=yes"}, "--help takes no value"},
      {{"--set-admin-password=x", "--dir", "/srv/site"}, "--set-admin-password takes no value"},
      {{"--max-body=12k"}, "--max-body: not a number from 1 to 9223372036854775807: 12k"},
      {{"--sessions-per-address", "51"}, "--sessions-per-address: not a number from 1 to 50: 51"},
      {{"--listen", "127.0.0.1:65536"}, "--listen: not a number from 0 to 65535: 65536"},
      {{"--frame-ancestors", "'none' 'self'"}, "--frame-ancestors: 'none' stands alone: 'none' 'self'"},
      {{"--mask-key", "256"}, "the mask key: not a number from 0 to 255: 256"},
      {{"--set-admin-password"}, "--set-admin-password needs --dir, the site folder whose password it sets"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.arguments);
      // Reached only when Parse returns normally, so a line that is wrongly accepted fails by
      // name.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.arguments);
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// A unique beginning of a name stands for the option, as with every getopt_long command.
TEST(CommandLine, AUniqueBeginningOfANameStandsForTheOption) {
  // --max-b fits --max-body alone, whereas --max in the test above is refused because it fits
  // several options. A new option with the same beginning would make such a short form ambiguous
  // and break lines that use it.
  EXPECT_EQ(Parse({"--max-b=77"}).server.maxBody, 77);
  EXPECT_EQ(Parse({"--li", "10.0.0.1:81"}).server.port, 81);
}

TEST(CommandLine, SecretsFromTheEnvironmentComeFirst) {
  // Both sources give a valid value for both settings, so the result shows which one wins: 200
  // over 7, and fromEnv over fromArgs.
  const CommandLine line = Parse({"--mask-key", "7", "--verbose-code", "fromArgs"},
                                 {{"CUBBET_MASK_KEY", "200"}, {"CUBBET_VERBOSE_CODE", "fromEnv"}});
  EXPECT_EQ(line.deployment.maskKey, 200);
  EXPECT_EQ(line.deployment.verboseCode, "fromEnv");
}

TEST(CommandLine, BadOptionsAreRefused) {
  // Unlike --metrics-listen, --listen does not take a port alone. --dir excludes both
  // --server-config and --state-dir, in whichever order they stand. In the frame policy a
  // semicolon would begin another directive and a line break another header, so such values must
  // be refused whole. A list joined by commas is not split, neither for origins nor for proxies.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "8080"},
      {"--listen", ":8080"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "h:x"},
      {"--metrics-listen"},
      {"--metrics-listen", ""},
      {"--metrics-listen", ":9100"},
      {"--metrics-listen", "127.0.0.1:65536"},
      {"--metrics-listen", "65536"},
      {"--metrics-listen", "localhost"},
      {"--max-body", "0"},
      {"--max-body", "-5"},
      {"--mask-key", "256"},
      {"--mask-key", "0x"},
      {"--dir"},
      {"--unknown", "1"},
      {"--max-body", "12k"},
      {"--max-form", "0"},
      {"--connections-per-address", "0"},
      {"--sessions-per-address", "51"},
      {"--failed-lookups-per-address", "0"},
      {"--dir", "/srv/site", "--server-config", "/etc/MetaBase.xml"},
      {"--state-dir", "/s", "--dir", "/srv/site"},
      {"--server-config"},
      {"--state-dir"},
      // Nothing but 'self', 'none' alone and origins may stand in the frame policy's header.
      {"--frame-ancestors"},
      {"--frame-ancestors", ""},
      {"--frame-ancestors", " "},
      {"--frame-ancestors", "self"},
      {"--frame-ancestors", "'self' portal.example.org"},
      {"--frame-ancestors", "https://portal.example.org/"},
      {"--frame-ancestors", "'self'; script-src *"},
      {"--frame-ancestors", "'self',https://portal.example.org"},
      {"--frame-ancestors", "'self'\r\nSet-Cookie: a=b"},
      {"--frame-ancestors", "'none' 'self'"},
      {"--frame-ancestors", "*"},
      {"--trusted-proxy"},
      {"--trusted-proxy", "proxy.example.org"},
      {"--trusted-proxy", "10.0.0.0/33"},
      {"--trusted-proxy", "10.0.0.0/8,10.1.0.0/16"},
  };
  // Each row needs at least one argument, because the failure message reads element 0.
  for (const auto& arguments : bad) EXPECT_THROW(Parse(arguments), UsageError) << arguments[0];
  // A bad key from the environment is refused like one from the command line and does not fall
  // back to the default.
  EXPECT_THROW(Parse({}, {{"CUBBET_MASK_KEY", "x"}}), UsageError);
}

}  // namespace
}  // namespace cubbet
