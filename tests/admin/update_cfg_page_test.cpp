/*
 * Posts the settings form to a site built in temporary folders and compares the answer page, the
 * configuration in memory, the INI files, the folders and the log with what is expected. A test
 * starts from a form that changes nothing and names the fields it alters, so a difference in the
 * page comes from those fields. The expected page is built from the live system plus a
 * ShownSettings that the test edits in the same way. Tests of folder moves look at both the old
 * and the new place. The timer tests drive a test clock, and one of them runs an update and a
 * sweep against each other on separate threads.
 */
#include "admin/update_cfg_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "admin/administrator_site.h"
#include "admin/config_page.h"
#include "admin/expected_settings_page.h"
#include "chrome/page_chrome.h"
#include "common/codecs.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "router/web_module.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "startup/open_store.h"
#include "store/content_record.h"
#include "store/cubbet_folder.h"
#include "store/settings_file.h"
#include "support/served_site.h"
#include "support/server_beside.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using testing::AdministratorSite;
using testing::DefaultShown;
using testing::ExpectedSettingsPage;
using testing::FieldChange;
using testing::ShownSettings;

// Comes first in the page of an update that could be saved, even when a folder was refused: the
// lines about refused settings follow it and the rest of the form is still stored.
const std::string kUpdated = "<H3>基本設定を更新しました</H3>\r\n"_sj;
// When both folders are refused, this line stands before the one for the data folder, and the
// expected pages below join them in that order.
const std::string kIniFailed = "<H4><FONT color=blue>INI ファイルフォルダの変更はできませんでした</FONT></H4>\r\n"_sj;
const std::string kDataFailed = "<H4><FONT color=blue>データフォルダの変更はできませんでした</FONT></H4>\r\n"_sj;
// The moment of the test clock, as the log writes it.
const std::string kLogStamp = "11/20 09:05:33";

// The paths below folder, relative to it and sorted, each folder's with a final "/"; links are not
// followed.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // symlink_status looks at the link itself, so a link to a folder gets no "/". That is how www
    // appears in the list of the server's root further down.
    const bool isFolder = fs::is_directory(entry.symlink_status());
    entries.push_back(entry.path().lexically_relative(folder).string() + (isFolder ? "/" : ""));
  }
  // A directory iterator gives entries in no particular order, so without the sort a comparison
  // with a fixed list would depend on the file system.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// GoogleTest makes a new fixture for each test, so every test has its own site, its own
// administrator and its own folders, and may leave them changed.
class SettingsUpdate : public ::testing::Test {
 protected:
  // Reads admin at the time of the call. A test that signs in again puts the new session into
  // admin, and later posts use it.
  std::string Post(std::initializer_list<FieldChange> changes = {}) { return PostAs(admin, changes); }
  std::string PostAs(const std::string& session, std::initializer_list<FieldChange> changes = {}) {
    // The form is built anew from the system at each post, so it carries what earlier posts of the
    // same test stored. A change whose value is nullopt leaves its field out of the form, which is
    // not the same as an empty value.
    return site.UpdateCfg(testing::SettingsForm(system, session, changes)).Content;
  }
  // The body tag and the banner are read from the system when this runs. Where a post changes
  // something the banner shows, such as the mail address, the page must be fetched first and the
  // frame built afterwards.
  std::string Frame(const std::string& body) {
    return "<HTML><HEAD><TITLE>Update Configuration</TITLE>\r\n</HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
           PageBanner(system.store) + body + "</BODY></HTML>\r\n";
  }
  // Describes the default settings apart from the password length, which is taken from the
  // configuration now in memory. Other settings a test has changed must be set by hand in the
  // result.
  ShownSettings Shown() {
    ShownSettings shown = DefaultShown(system);
    shown.passwordLength = static_cast<int>(system.store.config.Get()->SysopPassword.size());
    return shown;
  }
  std::shared_ptr<const TConfig> Config() const { return system.store.config.Get(); }
  // The log after the entries it held when mark was taken.
  std::string LogSince(const std::string& mark) const {
    // The mark is an earlier copy of the whole log and just its length counts: with a mark of 120
    // bytes and a log of 200, the last 80 are returned. The min keeps substr from throwing should
    // the log be shorter than the mark.
    const std::string log = site.Log();
    return log.substr(std::min(mark.size(), log.size()));
  }

  // Cubbet 1 in use, holding an uploaded page with a script, content 1.
  void UploadedPageInCubbetOne() {
    // The cubbet has to be set up first, because PutContent below works on its slot.
    site.SetUp(1);
    ContentRecord page;
    // A content that is a file keeps its name behind its number, so this one lies on disk as
    // _1_/1_x.html. A plain message, stored with a default record, becomes 1.txt.
    page.IsFile = true;
    page.FileName = "x.html";
    // A failing ASSERT leaves this helper and not the test that called it; the test is marked as
    // failed but runs on.
    ASSERT_TRUE(PutContent(system, *system.store.cubbets.Slot(1), 1, page, kUploadedPage));
  }
  // The setting is passed with its padding and its "= ", as the log aligns them, so "INI Directory
  // = " has two spaces and "Data Directory = " has one.
  std::string RefusedLine(const std::string& setting, const std::string& folder, const std::string& reason) {
    return "*** Refused " + setting + folder + " ; " + reason;
  }

  static constexpr const char* kUploadedPage = "<HTML><SCRIPT>alert(document.cookie)</SCRIPT></HTML>";

  // The order of these members matters. The site is built on the server's folders, system refers
  // into the site, and admin comes from signing in to it; destruction runs the other way round, so
  // the folders outlast the site that uses them.
  testing::ServerBeside server;
  AdministratorSite site{server.WithFolders()};
  CubbetSystem& system = *site.system;
  // Holds the session number as decimal text, the form in which the settings form sends it. It is
  // not const because the password test signs in again.
  std::string admin = site.Register("secret");
  testing::TempDirectory elsewhere;
};

TEST_F(SettingsUpdate, TheUnchangedFormKeepsEverySettingAndShowsTheResultAboveTheForm) {
  const auto before = Config();
  const std::uint32_t timerId = system.timer.TimerId();
  // Set to zero so that any other value after the post proves that the request renewed the
  // session's time.
  SessionAt(system.session, 0).entry->LastTick = 0;
  const std::string log = site.Log();

  EXPECT_EQ(Post(), Frame(kUpdated + ExpectedSettingsPage(system, admin, Shown())));
  const auto after = Config();
  // The password was registered as "secret" but is held in capitals, so the comparison needs
  // "SECRET" in the form the site keeps in memory.
  EXPECT_EQ(after->SysopPassword, site.InMemory("SECRET"));
  EXPECT_EQ(after->IniDirectory, before->IniDirectory);
  EXPECT_EQ(after->DataDirectory, before->DataDirectory);
  EXPECT_TRUE(after->Status);
  EXPECT_EQ(after->TimeOut, before->TimeOut);
  EXPECT_NE(SessionAt(system.session, 0).entry->LastTick, 0u);
  // Nothing of the timer changed, so it was not restarted.
  EXPECT_EQ(system.timer.TimerId(), timerId);
  // An update that changes nothing must also write nothing to the log.
  EXPECT_EQ(LogSince(log), "");
}

TEST_F(SettingsUpdate, OnlyAnAdministratorSessionMayUpdate) {
  const std::string owner = site.SessionFor(kOwner, 3);
  // Covers a real session without administrator rights, a number that was not handed out here, a
  // text that is no number, and no session at all.
  for (const std::string& session : {owner, std::string("12345678"), std::string("abc"), std::string()}) {
    // The form carries a real change, so that a refusal that came too late would show in the
    // CubbetName checked after the loop.
    EXPECT_EQ(PostAs(session, {{"CubbetName", "Taken"}}), site.CannotAccess()) << session;
  }
  EXPECT_EQ(Config()->CubbetName, "");
}

// Each field on a fresh site with cubbet 42 in use; the unchanged form with one field changed.
struct NumberCase {
  const char* field;
  // nullopt stands for a field that is not in the form at all. Several settings are tested for
  // that as well as for a bad value.
  std::optional<std::string> value;
  // Returns long long so that one table can serve settings of different types. The largest
  // expected value, 4294967000, does not fit a signed 32-bit integer.
  std::function<long long(const TConfig&)> setting;
  long long expected;
};

// These small readers give the table something to name for each setting, and they widen the values
// on the way.
long long MaxCubbetOf(const TConfig& c) { return c.MaxCubbet; }
long long MaxSessionOf(const TConfig& c) { return c.MaxSession; }
long long MaxDaysOf(const TConfig& c) { return c.MaxDays; }
long long MaxFilesOf(const TConfig& c) { return c.MaxFiles; }
long long MaxSizeOf(const TConfig& c) { return c.MaxSize; }
long long UserSecurityOf(const TConfig& c) { return c.UserSecurity; }
long long ConfigSecurityOf(const TConfig& c) { return c.ConfigSecurity; }
long long HtmlTagOf(const TConfig& c) { return c.HtmlTag; }
long long TimeOutOf(const TConfig& c) { return c.TimeOut; }
long long TimerIntervalOf(const TConfig& c) { return c.TimerInterval; }
long long SleepIntervalOf(const TConfig& c) { return c.SleepInterval; }

TEST(SettingsUpdateNumbers, EveryRuleAndItsDefault) {
  // TimeOut is posted in seconds and kept in milliseconds, so 600 becomes 600000. The largest
  // value taken is 4294967, since 4294967000 still lies below 2^32 = 4294967296; 4294968 would go
  // past it by 704 and gets the default of 1200000 instead. TimerInt is posted in milliseconds and
  // is not multiplied.
  const NumberCase cases[] = {
      {"MaxCubbet", "30", MaxCubbetOf, 42},  // a number in use is never cut off
      {"MaxCubbet", "50", MaxCubbetOf, 50},
      {"MaxCubbet", "0", MaxCubbetOf, 100},
      {"MaxCubbet", "101", MaxCubbetOf, 100},
      {"MaxCubbet", std::nullopt, MaxCubbetOf, 100},
      {"MaxSession", "60", MaxSessionOf, 50},
      {"MaxSession", "20", MaxSessionOf, 20},
      {"MaxSession", "0", MaxSessionOf, 50},
      {"MaxDays", "7", MaxDaysOf, 7},
      {"MaxDays", "0", MaxDaysOf, 10},
      {"MaxDays", "1000", MaxDaysOf, 10},  // longer than its MAXLENGTH
      {"MaxFiles", "99999", MaxFilesOf, 99999},
      {"MaxFiles", "x", MaxFilesOf, 50},
      {"MaxSize", "-1", MaxSizeOf, 5},
      {"MaxSize", "12", MaxSizeOf, 12},
      {"MaxSize", "100", MaxSizeOf, 100},  // the server's upload limit, 100 MiB by default
      {"MaxSize", "101", MaxSizeOf, 5},
      {"UsrSecLevel", "7", UserSecurityOf, 2},
      {"UsrSecLevel", std::nullopt, UserSecurityOf, 2},
      {"UsrSecLevel", "x", UserSecurityOf, 2},
      {"UsrSecLevel", "1", UserSecurityOf, 1},
      {"UsrSecLevel", "0", UserSecurityOf, 0},
      {"UsrSecLevel", "256", UserSecurityOf, 2},  // not taken as its low 8 bits, 0
      {"CfgSecLevel", "1", ConfigSecurityOf, 1},
      {"CfgSecLevel", std::nullopt, ConfigSecurityOf, 2},
      {"HtmlTag", "5", HtmlTagOf, 0},
      {"HtmlTag", "-3", HtmlTagOf, 1},
      {"HtmlTag", std::nullopt, HtmlTagOf, 1},
      {"HtmlTag", "2", HtmlTagOf, 2},
      {"TimeOut", "600", TimeOutOf, 600'000},
      {"TimeOut", "0", TimeOutOf, 1'200'000},
      {"TimeOut", std::nullopt, TimeOutOf, 1'200'000},
      {"TimeOut", "4294967", TimeOutOf, 4'294'967'000},
      {"TimeOut", "4294968", TimeOutOf, 1'200'000},  // would wrap to a few seconds
      {"TimerInt", "30000", TimerIntervalOf, 30'000},
      {"TimerInt", "-5", TimerIntervalOf, 60'000},
      {"TimerInt", std::nullopt, TimerIntervalOf, 60'000},
      {"SleepInt", "3", SleepIntervalOf, 3},
      {"SleepInt", std::nullopt, SleepIntervalOf, 1},
  };
  for (const NumberCase& c : cases) {
    // A new site for every case keeps a value stored by one row from being taken for the default
    // of the next.
    AdministratorSite site;
    const std::string admin = site.Register("secret");
    // Makes 42 the highest cubbet number in use without setting up a cubbet. A posted MaxCubbet of
    // 30 is therefore raised to 42, while 50 is taken as it is.
    site.system->store.config.Update([](TConfig& config) { config.HighestCubbet = 42; });
    site.UpdateCfg(testing::SettingsForm(*site.system, admin, {{c.field, c.value}}));
    EXPECT_EQ(c.setting(*site.system->store.config.Get()), c.expected)
        << c.field << "=" << c.value.value_or("(missing)");
  }
}

TEST_F(SettingsUpdate, AMaxSizeAboveTheServersUploadLimitIsKeptWithALineAndTheRestIsStored) {
  // Two fields change at once, one acceptable and one not, to show that the refused one does not
  // hold back the other.
  const std::string page = Post({{"MaxDays", "7"}, {"MaxSize", "300"}});
  EXPECT_EQ(Config()->MaxSize, 5);
  EXPECT_EQ(Config()->MaxDays, 7);
  // The file must agree with the memory. The fallback "missing" tells a key that was not written
  // from one that holds the old value.
  EXPECT_EQ(ReadIniFile(Config()->DataIniFile).ReadString("_Cubbet_", "MaxSize", "missing"), "5");
  ShownSettings shown = Shown();
  shown.maxDays = 7;
  // The literals between the two calls are joined into one by the compiler, and the _sj suffix at
  // the end applies to the whole of it.
  EXPECT_EQ(page, Frame(kUpdated +
                        "<H4><FONT color=blue>最大コンテンツサイズの変更はできませんでした"
                        "（サーバーが受け取れるのは 100 MBytes まで）</FONT></H4>\r\n"_sj +
                        ExpectedSettingsPage(system, admin, shown)));
}

TEST_F(SettingsUpdate, AFormWithoutStatusClosesTheServiceAndEndsEveryVisitorSession) {
  std::vector<std::string> visitors;
  // One session of each kind, so that closing is shown to end them whatever their rights.
  for (const std::uint8_t kind : {kOwner, kVisitor, kNotYetBound}) visitors.push_back(site.SessionFor(kind, 3));
  // Makes sure that there is something to end; otherwise the count of 0 after the post would prove
  // nothing.
  ASSERT_EQ(Config()->SessionCount, 3);

  ShownSettings shown = Shown();
  shown.open = false;
  // Leaving the field out is what a browser does with an unticked checkbox, so a missing Status
  // means closed and not unchanged.
  EXPECT_EQ(Post({{"Status", std::nullopt}}), Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_FALSE(Config()->Status);
  EXPECT_EQ(Config()->SessionCount, 0);
  // Visitor slots run from 1 up to and including kSessionSlots. Slot 0 is left out here because
  // the administrator's session sits there and must survive.
  for (int slot = 1; slot <= kSessionSlots; ++slot) EXPECT_FALSE(SessionAt(system.session, slot)) << slot;
  for (const std::string& visitor : visitors) EXPECT_FALSE(FindSession(system.session, visitor)) << visitor;
  // The administrator's session in slot 0 stays.
  EXPECT_EQ(std::to_string(SessionAt(system.session, 0).entry->SessionId), admin);

  // Opening again ends nothing; a status that is neither 0 nor 1 changes nothing.
  const std::string visitor = site.SessionFor(kVisitor, 3);
  Post({{"Status", "1"}});
  EXPECT_TRUE(Config()->Status);
  // Were 7 read as closed, the service would shut and the visitor's session, opened above, would
  // be gone at the last check.
  Post({{"Status", "7"}});
  EXPECT_TRUE(Config()->Status);
  EXPECT_TRUE(FindSession(system.session, visitor));
}

TEST_F(SettingsUpdate, AnAdministratorInAVisitorSlotWhoClosesTheServiceSeesWhatWasStoredOnce) {
  // This administrator is bound to cubbet 7 and does not sit in slot 0, so closing the service
  // ends the very session that asks for it.
  const std::string inCubbet = site.SessionFor(kAdministrator, 7);
  ShownSettings shown = Shown();
  shown.open = false;
  shown.currentCubbet = 7;
  shown.maxDays = 4;
  // The answer still carries this session and its cubbet 7, although the session has ended by the
  // time the page is compared. The page must therefore not depend on finding the session again
  // after the close.
  EXPECT_EQ(PostAs(inCubbet, {{"Status", "0"}, {"MaxDays", "4"}}),
            Frame(kUpdated + ExpectedSettingsPage(system, inCubbet, shown)));
  EXPECT_EQ(Config()->MaxDays, 4);
  // Its session ended with the others: the page's forms lead to the Cannot Access page.
  EXPECT_FALSE(FindSession(system.session, inCubbet));
  EXPECT_EQ(PostAs(inCubbet), site.CannotAccess());
}

TEST_F(SettingsUpdate, TheMaskKeepsThePasswordAndAnythingElseReplacesIt) {
  // A value with the \x01 character in it counts as the mask, even with another letter among them
  // and a length of 4 where the password has 6.
  Post({{"SysPassword", "\x01\x01x\x01"}});
  EXPECT_EQ(Config()->SysopPassword, site.InMemory("SECRET"));
  // The password is cut to 8 characters and put in capitals: "New-Pass-Word" becomes "New-Pass"
  // and then "NEW-PASS".
  Post({{"SysPassword", "New-Pass-Word"}});
  EXPECT_EQ(Config()->SysopPassword, site.InMemory("NEW-PASS"));
  // Signing in with the shortened password in small letters is accepted, so the cut and the
  // capitals apply to what is typed there too.
  EXPECT_NE(site.Config("password=new-pass").Content.find("と交代します"_sj), std::string::npos);

  // An empty field and a missing field both clear the password; neither counts as leaving it
  // unchanged.
  for (const std::optional<std::string>& cleared : {std::optional<std::string>(""), std::optional<std::string>()}) {
    // Post sends the session held in admin, so the new one has to go there. The first round ends
    // by registering new-pass again, which lets the second round sign in with the same word.
    admin = site.Register("new-pass");
    Post({{"SysPassword", cleared}});
    EXPECT_EQ(Config()->SysopPassword, "");
    // An empty password matches nothing, and the next sign-in from the server's own machine
    // registers a new one.
    const auto fromOperator = [&](const std::string& form) {
      Request request = site.Post("/Config", form);
      // The IPv6 loopback address makes the request come from the server's own machine.
      request.RemoteAddr = "::1";
      return site.Run(ConfigHandler, request).Content;
    };
    // The order of these two counts. The empty sign-in must find no password yet, and the second
    // one registers it.
    EXPECT_NE(fromOperator("password=").find("システム管理者パスワードの登録が必要です"_sj), std::string::npos);
    EXPECT_NE(fromOperator("password=new-pass").find("システム管理者パスワードを登録しました"_sj), std::string::npos);
  }
}

TEST_F(SettingsUpdate, TheMailPrefixGoesInAnyLetterCaseAndAnEmptyAddressShowsItAgain) {
  // The last two rows store an empty address, and the check after the loop relies on that: it
  // expects a page with the default mail field.
  const struct {
    std::string posted;
    std::string stored;
  } cases[] = {
      {"MAILTO:sysop@example.test", "sysop@example.test"},
      {"Mailto:sysop@example.test", "sysop@example.test"},
      {"sysop@example.test", "sysop@example.test"},
      {"mailto:", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    Post({{"SysMail", c.posted}});
    EXPECT_EQ(Config()->SysopEMail, c.stored) << c.posted;
  }
  ShownSettings shown = Shown();
  EXPECT_EQ(Post({{"SysMail", "mailto:"}}), Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  // The key must be in the file with an empty value; had it been left out, the read would give
  // "missing".
  EXPECT_EQ(ReadIniFile(Config()->DataIniFile).ReadString("_Cubbet_", "SysopEMail", "missing"), "");

  // An address is shown escaped in its field and in the banner's link.
  const std::string page = Post({{"SysMail", "mailto:a\"b<c>@example.test"}});
  EXPECT_EQ(Config()->SysopEMail, "a\"b<c>@example.test");
  // The expected page takes the mail as it stands in the HTML, so the escaped form is given here
  // while the configuration above holds the plain one.
  shown.mail = "a&quot;b&lt;c&gt;@example.test";
  EXPECT_EQ(page, Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_NE(page.find("<A href=\"mailto:a&quot;b&lt;c&gt;@example.test\">"), std::string::npos);
}

TEST_F(SettingsUpdate, TextFieldsAreCutToTheirLengthAndKeptAsTheyReadBack) {
  // A hundred characters of two bytes each in code page 932. Three more are posted behind them,
  // and the cut has to drop exactly those.
  const std::string hundred = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "広"_sj;
    return text;
  }();
  Post({{"CubbetName", hundred + "場場場"_sj}});
  EXPECT_EQ(Config()->CubbetName, hundred);
  // A line break would end the value in an INI file, so CR and LF each become a space and the
  // outer spaces go. That leaves two spaces between "Plaza" and "of", and the value reads back
  // from the file as it was stored.
  Post({{"CubbetName", " Plaza\r\nof boxes "}});
  EXPECT_EQ(Config()->CubbetName, "Plaza  of boxes");
  Post({{"CubbetName", ""}});
  EXPECT_EQ(Config()->CubbetName, "");

  // A folder that is blank once trimmed counts as not given.
  const std::string log = site.Log();
  // Blank folders are no refusal: the page has no failure line, and the log stays as it was.
  EXPECT_EQ(Post({{"IniDirectory", "   "}, {"DataDirectory", " \r\n"}}),
            Frame(kUpdated + ExpectedSettingsPage(system, admin, Shown())));
  EXPECT_EQ(LogSince(log), "");
}

TEST_F(SettingsUpdate, AFolderThatCannotBecomeTheNewOneChangesNothing) {
  const std::string ini = Config()->IniDirectory;
  const std::string data = Config()->DataDirectory;
  std::string upper = ini;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  // The first case needs a path that differs from the current one just in letter case, which takes
  // at least one small letter in the path of the temporary folder.
  ASSERT_NE(upper, ini);
  const std::string nested = "the same as, inside or around a folder of the site";
  const std::string cannotMake = "missing and cannot be made";
  const std::string notPlain = "not an absolute path in its plain form";
  // Each row posts both folders at once and gives the reason expected for each. In the last row
  // the parent folder "missing" does not exist, and a new folder is not made together with its
  // parents, so both are refused.
  const struct {
    std::string ini;
    std::string data;
    std::string iniReason;
    std::string dataReason;
  } cases[] = {
      // the current one in other letter case; inside it
      {upper, data + "/inner", nested, nested},
      // inside; containing
      {ini + "/inner", ini, nested, nested},
      // no absolute path
      {"relative-ini", "relative-data", notPlain, notPlain},
      // cannot be made
      {elsewhere.str() + "/missing/ini", elsewhere.str() + "/missing/data", cannotMake, cannotMake},
  };
  for (const auto& c : cases) {
    const std::string log = site.Log();
    EXPECT_EQ(Post({{"IniDirectory", c.ini}, {"DataDirectory", c.data}}),
              Frame(kUpdated + kIniFailed + kDataFailed + ExpectedSettingsPage(system, admin, Shown())))
        << c.ini;
    EXPECT_EQ(Config()->IniDirectory, ini);
    EXPECT_EQ(Config()->DataDirectory, data);
    EXPECT_TRUE(fs::exists(ini + "/_Cubbet.ini"));
    // Both refusals are logged, the INI folder first, each with the folder as it was typed and the
    // reason. The page itself does not tell the reason.
    EXPECT_EQ(LogSince(log),
              testing::Entries(kLogStamp, {"*** Refused INI Directory  = " + c.ini + " ; " + c.iniReason,
                                           "*** Refused Data Directory = " + c.data + " ; " + c.dataReason}))
        << c.ini;
  }
  // A relative path would be resolved against the current folder of the test, so this is where a
  // wrongly accepted one would have appeared.
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative-ini"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative-data"));
  EXPECT_FALSE(fs::exists(ini + "/inner"));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
}

TEST_F(SettingsUpdate, TheInisAndTheCubbetsMoveAlongAndAreUsedAfterARestart) {
  // Two cubbets with a gap between their numbers, so the copy has to follow the list and cannot
  // count up from 1.
  site.SetUp(3);
  site.SetUp(5);
  // Content 1 of cubbet 5, stored as a visitor stores it.
  ASSERT_TRUE(PutContent(system, *system.store.cubbets.Slot(5), 5, ContentRecord{}, "a message"));
  const std::string oldIni = Config()->DataIniFile;
  const std::string oldData = Config()->DataDirectory;
  const std::string newIni = elsewhere.str() + "/ini";
  const std::string newData = elsewhere.str() + "/data";
  const std::string log = site.Log();

  // Taken before the post, so every setting that the move changes is written in by hand, and the
  // count of cubbets too.
  ShownSettings shown = Shown();
  shown.cubbetName = "Moved";
  shown.iniDirectory = newIni;
  shown.dataDirectory = newData;
  shown.numOfCubbets = 2;
  const std::string page = Post({{"CubbetName", "Moved"}, {"IniDirectory", newIni}, {"DataDirectory", newData}});
  EXPECT_EQ(page, Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_EQ(Config()->IniDirectory, newIni);
  EXPECT_EQ(Config()->DataIniFile, newIni + "/_Cubbet.ini");
  EXPECT_EQ(Config()->DataDirectory, newData);
  // The settings file is moved and the data is copied: the old _Cubbet.ini is gone, while the old
  // cubbet folders are still found below.
  EXPECT_FALSE(fs::exists(oldIni));
  // A folder made by the update belongs to its owner alone, mode 0700, with no rights for the
  // group or others.
  EXPECT_EQ(fs::status(newIni).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(newData).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(testing::ReadFile(newData + "/_5_/1.txt"), "a message");
  EXPECT_TRUE(fs::exists(newData + "/_3_/Content.dat"));
  // The old copies stay where they were.
  EXPECT_EQ(testing::ReadFile(oldData + "/_5_/1.txt"), "a message");
  const IniFile cgiIni = ReadIniFile(Config()->CgiIniFile);
  // Cubbet.ini names the INI folder masked and then written as hex. MaskText with the same key
  // undoes itself, so the same call unmasks here and masks for the expected log line below.
  EXPECT_EQ(MaskText(HexDecode(cgiIni.ReadString("Pre_CubbetPlaza", "Key", "")), system.deployment().maskKey), newIni);
  const std::string logged = LogSince(log);
  const std::string key = HexEncode(MaskText(newIni, system.deployment().maskKey));
  for (const std::string& line :
       {"INI Directory  = " + newIni, "Key            = " + key, "Data Directory = " + newData}) {
    EXPECT_NE(logged.find(" : " + line + "\r\n"), std::string::npos) << line;
  }

  // A restart finds the settings, the list and the cubbets in their new folders.
  site.system->timer.Stop();
  // Builds a second system for the same site. What it shows after OpenStore was read from the
  // disk, not left over from the memory of the first.
  const auto restarted = testing::RestartedSystem(site);
  ASSERT_TRUE(OpenStore(*restarted));
  const auto config = restarted->store.config.Get();
  EXPECT_EQ(config->CubbetName, "Moved");
  EXPECT_EQ(config->IniDirectory, newIni);
  EXPECT_EQ(config->DataDirectory, newData);
  EXPECT_EQ(config->NumOfCubbets, 2);
  EXPECT_EQ(restarted->store.cubbets.Slot(5)->record.Get()->Name, "Box5");
  EXPECT_EQ(CubbetFolderPath(restarted->store, 5), newData + "/_5_");
  EXPECT_EQ(testing::ReadFile(newData + "/_5_/1.txt"), "a message");
  // Opening the store must not bring back a settings file in the folder that was left.
  EXPECT_FALSE(fs::exists(oldIni));
  restarted->timer.Stop();
}

// What a hostile administrator (or a stolen password) types: folders of the system, of others and
// of the web server, each posted into both fields at once.
TEST_F(SettingsUpdate, AFolderOfOthersOrOfTheServerIsRefusedForBothFieldsAndNothingIsWrittenThere) {
  UploadedPageInCubbetOne();
  const std::string ini = Config()->IniDirectory;
  const std::string data = Config()->DataDirectory;
  const std::string empty = elsewhere.str() + "/empty";
  fs::create_directory(empty);
  // The link points to an empty folder, which would be accepted under its own name. The refusal is
  // thus due to the link, also where it lies on the way to a new folder.
  fs::create_directory_symlink(empty, elsewhere.path() / "link");
  const std::string foreign = elsewhere.str() + "/foreign";
  fs::create_directory(foreign);
  testing::WriteFile(foreign + "/notes.txt", "someone else's");
  // A folder of the system, as /etc is, which a faulty check would write into (the real /etc and /
  // are cases of CheckNewFolder, which never writes into a folder that exists).
  const std::string systemFolder = elsewhere.str() + "/etc";
  fs::create_directories(systemFolder + "/ssh");
  testing::WriteFile(systemFolder + "/passwd", "root:x:0:0::/root:/bin/sh\n");

  const std::string foreignReason = "holds what is not Cubbet's";
  const std::string nearReason = "the same as, inside or around a folder of the site";
  const std::string linkReason = "a symbolic link or no folder on its way";
  // The rows with nearReason cover the ways of being near the site: a folder the server uses, a
  // new folder inside one, and the root that holds them.
  const struct {
    std::string folder;
    std::string reason;
  } cases[] = {
      {systemFolder, foreignReason},
      {elsewhere.str() + "/link", linkReason},
      {elsewhere.str() + "/link/new", linkReason},
      {server.www.string(), nearReason},
      {(server.www / "new").string(), nearReason},
      {server.pages.string(), nearReason},
      {server.root.str(), nearReason},
      {server.spool.string(), nearReason},
      {foreign, foreignReason},
  };
  // Taken once before the loop, because no refused row may change what the page shows.
  ShownSettings shown = Shown();
  shown.numOfCubbets = 1;
  for (const auto& c : cases) {
    const std::string log = site.Log();
    EXPECT_EQ(Post({{"IniDirectory", c.folder}, {"DataDirectory", c.folder}}),
              Frame(kUpdated + kIniFailed + kDataFailed + ExpectedSettingsPage(system, admin, shown)))
        << c.folder;
    EXPECT_EQ(LogSince(log), testing::Entries(kLogStamp, {RefusedLine("INI Directory  = ", c.folder, c.reason),
                                                          RefusedLine("Data Directory = ", c.folder, c.reason)}))
        << c.folder;
    EXPECT_EQ(Config()->IniDirectory, ini);
    EXPECT_EQ(Config()->DataIniFile, ini + "/_Cubbet.ini");
    EXPECT_EQ(Config()->DataDirectory, data);
  }
  // The two files on disk must also still name the old folders; otherwise a refusal would hold
  // only until the next restart.
  const IniFile saved = ReadIniFile(Config()->DataIniFile);
  EXPECT_EQ(saved.ReadString("_Cubbet_", "DataDirectory", ""), data);
  EXPECT_EQ(MaskText(HexDecode(ReadIniFile(Config()->CgiIniFile).ReadString("Pre_CubbetPlaza", "Key", "")),
                     system.deployment().maskKey),
            ini);
  // Nothing went where the refused folders lie, and the uploaded page stays where only ObjectData
  // serves it.
  EXPECT_EQ(testing::ReadFile(data + "/_1_/1_x.html"), kUploadedPage);
  // Comparing the whole tree also finds files left under an unexpected name, which checking for
  // single files would miss.
  EXPECT_EQ(Tree(server.root.path()), (std::vector<std::string>{"pages/", "pages/index.html", "spool/", "www"}));
  EXPECT_EQ(Tree(empty), std::vector<std::string>{});
  EXPECT_EQ(Tree(foreign), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(Tree(systemFolder), (std::vector<std::string>{"passwd", "ssh/"}));
}

// A new folder is made (see TheInisAndTheCubbetsMoveAlongAndAreUsedAfterARestart); an empty folder
// or one that already is a store of the field's kind is taken as it is.
TEST_F(SettingsUpdate, AnEmptyFolderOrAStoreOfTheFieldsKindBecomesTheNewOne) {
  UploadedPageInCubbetOne();
  const std::string oldIni = Config()->DataIniFile;
  struct Target {
    std::string ini;
    std::string data;
  };
  const Target emptyFolders{elsewhere.str() + "/empty-ini", elsewhere.str() + "/empty-data"};
  fs::create_directory(emptyFolders.ini);
  fs::create_directory(emptyFolders.data);
  // Stores that an earlier site left: a settings file, a stale copy of cubbet 1 and its orphans.
  const Target stores{elsewhere.str() + "/ini-store", elsewhere.str() + "/data-store"};
  fs::create_directory(stores.ini);
  // The name "Earlier" must not show up in the page. A settings file found in the new folder is
  // overwritten with the current settings and not read in.
  testing::WriteFile(stores.ini + "/_Cubbet.ini", "[_Cubbet_]\r\nCubbetName=Earlier\r\n");
  fs::create_directories(stores.data + "/_1_");
  testing::WriteFile(stores.data + "/_1_/9.txt", "an earlier use");
  fs::create_directories(stores.data + "/Orphans/_4_-20031101-101010");

  ShownSettings shown = Shown();
  shown.numOfCubbets = 1;
  // The second round starts from where the first one ended. It therefore also tests moving out of
  // the folders that were empty, and the uploaded page has to survive two copies.
  for (const Target& target : {emptyFolders, stores}) {
    SCOPED_TRACE(target.ini);
    shown.iniDirectory = target.ini;
    shown.dataDirectory = target.data;
    EXPECT_EQ(Post({{"IniDirectory", target.ini}, {"DataDirectory", target.data}}),
              Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
    EXPECT_EQ(Config()->IniDirectory, target.ini);
    EXPECT_EQ(Config()->DataDirectory, target.data);
    // The settings file in its new folder has to name the new data folder, so both moves of one
    // post must be done before it is written.
    EXPECT_EQ(ReadIniFile(target.ini + "/_Cubbet.ini").ReadString("_Cubbet_", "DataDirectory", ""), target.data);
    EXPECT_EQ(testing::ReadFile(target.data + "/_1_/1_x.html"), kUploadedPage);
    EXPECT_TRUE(fs::exists(target.data + "/_1_/Content.dat"));
  }
  EXPECT_FALSE(fs::exists(oldIni));
  // The first round put a settings file here, and the second round removed it when it moved on.
  EXPECT_FALSE(fs::exists(emptyFolders.ini + "/_Cubbet.ini"));
  // The stale copy was replaced whole; what else the store held stays.
  EXPECT_FALSE(fs::exists(stores.data + "/_1_/9.txt"));
  EXPECT_TRUE(fs::is_directory(stores.data + "/Orphans/_4_-20031101-101010"));
}

// The copy takes the cubbet folders and, in them, what the store wrote; nothing else of the data
// folder, which stays as it was.
TEST_F(SettingsUpdate, TheDataCopyTakesOnlyTheCubbetFoldersAndTheStoresOwnFiles) {
  UploadedPageInCubbetOne();
  site.SetUp(3);
  ASSERT_TRUE(PutContent(system, *system.store.cubbets.Slot(3), 3, ContentRecord{}, "a message"));
  const std::string oldData = Config()->DataDirectory;
  // Folders stand before the files inside them, because create_directory makes a single level and
  // fails when the parent is missing.
  const std::vector<std::string> foreignEntries = {
      "etc-copy/",
      "etc-copy/passwd",
      "notes.txt",
      "_7_.released/",
      "_7_.released/1.txt",
      "Orphans/",
      "Orphans/_2_-20031101-101010/",
      "Orphans/_2_-20031101-101010/1.txt",
      "_1_/sub/",
      "_1_/sub/2.txt",
      "_1_/notes.txt",
      "_3_/Content.dat.old",
  };
  for (const std::string& entry : foreignEntries) {
    if (entry.ends_with("/")) {
      fs::create_directory(oldData + "/" + entry);
    } else {
      testing::WriteFile(oldData + "/" + entry, "not the store's");
    }
  }
  // A pipe under a name that is not the store's is left behind like the rest, not a failure.
  ASSERT_EQ(::mkfifo((oldData + "/_3_/pipe").c_str(), 0600), 0);
  // Taken after the foreign entries and the pipe were added, so the comparison at the end covers
  // them too.
  const std::vector<std::string> oldTree = Tree(oldData);

  const std::string newData = elsewhere.str() + "/data";
  ShownSettings shown = Shown();
  shown.numOfCubbets = 2;
  shown.dataDirectory = newData;
  EXPECT_EQ(Post({{"DataDirectory", newData}}), Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_EQ(Config()->DataDirectory, newData);
  // Written in the order in which Tree sorts: by bytes, so digits come before capital letters, and
  // a folder before what it holds.
  const std::vector<std::string> copied = {"_1_/", "_1_/1_x.html", "_1_/Content.dat",
                                           "_3_/", "_3_/1.txt",    "_3_/Content.dat"};
  EXPECT_EQ(Tree(newData), copied);
  for (const char* file : {"_1_/1_x.html", "_1_/Content.dat", "_3_/1.txt", "_3_/Content.dat"}) {
    EXPECT_EQ(testing::ReadFile(newData + "/" + file), testing::ReadFile(oldData + "/" + file)) << file;
  }
  EXPECT_EQ(Tree(oldData), oldTree);
}

TEST_F(SettingsUpdate, ADataFolderCopyThatFailsHalfWayLeavesTheOldFolderInUseAndWhole) {
  site.SetUp(3);
  site.SetUp(5);
  const std::string oldData = Config()->DataDirectory;
  testing::WriteFile(oldData + "/_3_/1.txt", "three");
  // A pipe under a content file's name cannot be copied.
  ASSERT_EQ(::mkfifo((oldData + "/_5_/2_pipe").c_str(), 0600), 0);
  const std::string newData = elsewhere.str() + "/data";

  EXPECT_EQ(Post({{"DataDirectory", newData}}), Frame(kUpdated + kDataFailed + ExpectedSettingsPage(system, admin, [&] {
                                                        ShownSettings shown = Shown();
                                                        shown.numOfCubbets = 2;
                                                        return shown;
                                                      }())));
  EXPECT_EQ(Config()->DataDirectory, oldData);
  // Cubbet 3 is in order and may already have been copied when cubbet 5 fails. Its files must
  // still be in the old folder, which stays in use.
  EXPECT_EQ(testing::ReadFile(oldData + "/_3_/1.txt"), "three");
  EXPECT_TRUE(fs::exists(oldData + "/_3_/Content.dat"));
  EXPECT_TRUE(fs::exists(oldData + "/_5_/Content.dat"));
  EXPECT_NE(site.Log().find("#ﾌｫﾙﾀﾞｺﾋﾟｰ失敗   # "_sj), std::string::npos);
  // The settings file is saved even though the copy failed, and it has to name the folder still in
  // use.
  EXPECT_EQ(ReadIniFile(Config()->DataIniFile).ReadString("_Cubbet_", "DataDirectory", ""), oldData);
}

TEST_F(SettingsUpdate, ADataFolderThatIsTheOldOneUnderAnotherNameIsRefusedAndNothingIsDeleted) {
  site.SetUp(3);
  const std::string oldData = Config()->DataDirectory;
  // The link leads straight to the data folder in use. If it were accepted, source and target of
  // the copy would be the same files.
  const std::string link = elsewhere.str() + "/link";
  fs::create_directory_symlink(oldData, link);
  EXPECT_NE(Post({{"DataDirectory", link}}).find(kDataFailed), std::string::npos);
  EXPECT_EQ(Config()->DataDirectory, oldData);
  EXPECT_TRUE(fs::exists(oldData + "/_3_/Content.dat"));
}

TEST_F(SettingsUpdate, AFailingSaveShowsTheDirectoryErrorPageAndTheNewValuesHoldInMemory) {
  const std::string cgi = "\"" + Config()->CgiDirectory + "\"";
  // The same message serves one failing folder or two: named goes into the heading and advised
  // into the instructions, where the wording around the names differs.
  const auto directoryError = [](const std::string& named, const std::string& advised) {
    return "<H3>CGI_Cubbet Directory "_sj + named + " に書き込みができません</H3><HR>\r\n"_sj +
           "<B>NTFS ファイルシステムの場合、ディレクトリ "_sj + advised +
           " [プロパティ] - [セキュリティ] 設定で\r\n"_sj +
           " \"Everyone\" を [追加] し，その ｢アクセス許可｣ を\r\n ｢変更｣ にして [適用] してください</B><HR>\r\n"_sj;
  };
  // The folder "missing" does not exist, so writing Cubbet.ini fails whatever rights the test runs
  // with.
  const std::string unwritable = elsewhere.str() + "/missing/Cubbet.ini";
  system.store.config.Update([&](TConfig& c) { c.CgiIniFile = unwritable; });
  ShownSettings shown = Shown();
  shown.maxDays = 4;
  // The failure text takes the place of kUpdated and the form follows as usual, showing the new
  // value 4, which is in force although it was not saved.
  EXPECT_EQ(Post({{"MaxDays", "4"}}),
            Frame(directoryError(cgi, cgi + " の"_sj) + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_EQ(Config()->MaxDays, 4);
  EXPECT_TRUE(site.Log().ends_with(" : " + IniUpdateFailedMessage(unwritable) + "\r\n"));

  // With a move of the INI folder, the old settings file stays while Cubbet.ini still names its folder.
  const std::string oldIni = Config()->DataIniFile;
  const std::string newIni = elsewhere.str() + "/ini";
  shown.iniDirectory = newIni;
  const std::string ini = "\"" + newIni + "\"";
  // Now both folders are named, since the message does not tell which of the two could not be
  // written. In fact the new settings file was written, as the last check shows.
  EXPECT_EQ(Post({{"IniDirectory", newIni}}),
            Frame(directoryError(cgi + " または "_sj + ini, cgi + " および "_sj + ini + " の両方とも"_sj) +
                  ExpectedSettingsPage(system, admin, shown)));
  EXPECT_TRUE(fs::exists(oldIni));
  EXPECT_TRUE(fs::exists(newIni + "/_Cubbet.ini"));
}

// Adds the expected log lines of a timer restart. The timer's number and handle differ from run to
// run, so they are read from the running system and not written down.
class TimerRestart : public SettingsUpdate {
 protected:
  // The entries of a restart of the timer that runs now, the stop of an old one first when there was one.
  std::string TimerLines(std::uint32_t interval, bool oldOneStopped = true) {
    // Reads the timer at the time of the call, so it must be called after the post that restarts
    // it.
    return (oldOneStopped ? "   < タイマ停止 >\r\n"_sj : "") + "   < タイマ起動 >\r\n"_sj +
           "   Timer ID       = " + std::to_string(system.timer.TimerId()) +
           " ;   Timer Handle   = " + std::to_string(system.timer.Handle()) +
           "\r\n   Timer Interval = " + std::to_string(interval) + " ;   Sleep Interval = 1\r\n";
  }
  static constexpr std::string_view kStamp = "11/20 09:05:33 : ";
  // The stamp is cut off by its length, 17 characters, without comparing it. Every line of the
  // text, the last included, must carry a stamp and end in CR LF, because the search for the next
  // line starts behind that pair.
  static std::string WithoutStamps(const std::string& log) {
    std::string text;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find("\r\n", at);
      text += log.substr(at + kStamp.size(), end - at - kStamp.size()) + "\r\n";
      at = end + 2;
    }
    return text;
  }
};

TEST_F(TimerRestart, AChangedIntervalReplacesTheTimerWhichThenTicksByIt) {
  const std::uint32_t before = system.timer.TimerId();
  const std::string log = site.Log();
  ShownSettings shown = Shown();
  // 30 seconds is half the default interval, so the old timer would not yet have ticked when the
  // clock is moved on below.
  shown.timerInterval = 30'000;
  EXPECT_EQ(Post({{"TimerInt", "30000"}}), Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  EXPECT_NE(system.timer.TimerId(), 0u);
  EXPECT_NE(system.timer.TimerId(), before);
  EXPECT_EQ(WithoutStamps(LogSince(log)), TimerLines(30'000));

  // The new timer sweeps after 30 seconds: an idle session ends.
  system.store.config.Update([](TConfig& c) { c.TimeOut = 1000; });
  const SessionRef idle =
      SessionAt(system.session, OpenSession(system.session, site.Post("/Logon", ""), testing::kTestHostName));
  // A very early last use, together with the limit of one second set above, makes the session
  // overdue at the next sweep.
  idle.entry->LastTick = 1;
  // The clock may move on only when the timer's thread is asleep on it, or the thread would miss
  // the step. The second wait, after the step, lets the sweep finish before the session is looked
  // up.
  site.timerClock->AwaitSleepers();
  site.timerClock->Advance(std::chrono::milliseconds(30'000));
  site.timerClock->AwaitSleepers();
  EXPECT_FALSE(SessionAt(system.session, idle.slot));
}

TEST_F(TimerRestart, IntervalZeroStopsTheTimerAndAnyUpdateStartsAStoppedOne) {
  const std::string log = site.Log();
  ShownSettings shown = Shown();
  shown.timerInterval = 0;
  shown.timerRuns = false;
  EXPECT_EQ(Post({{"TimerInt", "0"}}), Frame(kUpdated + ExpectedSettingsPage(system, admin, shown)));
  // A timer number of 0 means that no timer runs.
  EXPECT_EQ(system.timer.TimerId(), 0u);
  EXPECT_EQ(WithoutStamps(LogSince(log)), "   < タイマ停止 >\r\n   Timer Stop\r\n"_sj);

  // While no timer runs, the unchanged form starts one.
  Post({{"TimerInt", "45000"}});
  // Stops the timer behind the back of the settings: the interval remains 45000, so the form
  // posted next has no change in it and must still start a timer.
  system.timer.Stop();
  const std::string stopped = site.Log();
  Post();
  EXPECT_NE(system.timer.TimerId(), 0u);
  // With no old timer there is no stop line, so the start must be the first entry.
  EXPECT_EQ(WithoutStamps(LogSince(stopped)), TimerLines(45'000, false));
}

TEST_F(TimerRestart, TheSleepValueRestartsTheTimerInVerboseMode) {
  system.verboseMode = true;
  const std::uint32_t before = system.timer.TimerId();
  // 1 is already the value in force, so posting it must leave the timer alone. The change to 5
  // then has to replace it.
  Post({{"SleepInt", "1"}});
  EXPECT_EQ(system.timer.TimerId(), before);
  Post({{"SleepInt", "5"}});
  EXPECT_EQ(Config()->SleepInterval, 5);
  EXPECT_NE(system.timer.TimerId(), before);
}

// A sweep that waits for cubbetListLock while the update holds it: the update restarts the timer
// only once it has left the lock, so the sweep finishes, the old timer ends and the new one starts.
TEST_F(TimerRestart, ASweepWaitingForTheCubbetListDoesNotHoldUpTheRestart) {
  site.SetUp(5);
  // Cubbet 9 is claimed but not set up, which lets a sweep release it once it is old enough. The
  // clock is moved on two days for that.
  site.Claim(9);
  site.At({2003, 11, 22, 9, 5, 33});  // cubbet 9 has not been set up for two days
  const std::string newData = elsewhere.str() + "/data";
  const std::uint32_t before = system.timer.TimerId();

  const std::shared_ptr<CubbetSlot> five = system.store.cubbets.Slot(5);
  // Holding this lock stops the update in the middle of its copy, at a known point and with
  // cubbetListLock taken.
  std::unique_lock working(five->CubbetLock());  // a request works in cubbet 5
  std::string page;
  // The post runs on a thread of its own because it cannot return while this thread holds cubbet
  // 5.
  std::thread update([&] { page = Post({{"DataDirectory", newData}, {"TimerInt", "30000"}}); });
  // The update copies the data folder under cubbetListLock and waits for cubbet 5.
  while (system.store.cubbetListLock.try_lock()) {
    // Getting the lock means that the update has not reached it yet, so it is given back at once.
    // The loop ends when try_lock fails because the update holds it.
    system.store.cubbetListLock.unlock();
    std::this_thread::yield();
  }
  site.timerClock->AwaitSleepers();
  // Moves on by the old interval of 60000, since the update has not yet put the new one of 30000
  // in place.
  site.timerClock->Advance(std::chrono::milliseconds(60'000));
  site.timerClock->AwaitWoken();  // the sweep is under way and comes to cubbet 9
  // What the request writes before it lets go of the cubbet goes with the copy.
  testing::WriteFile(CubbetFolderPath(system.store, 5) + "/8.txt", "written meanwhile");
  // The cubbet must be released before join: the update waits for it, and joining first would
  // leave both threads waiting for each other.
  working.unlock();
  update.join();

  // The form starts with "<P>", so finding it directly behind the heading means that no failure
  // line stands between them.
  EXPECT_NE(page.find(kUpdated + "<P>"), std::string::npos);
  EXPECT_EQ(Config()->DataDirectory, newData);
  EXPECT_EQ(testing::ReadFile(newData + "/_5_/8.txt"), "written meanwhile");
  EXPECT_FALSE(system.store.cubbets.Slot(9));
  EXPECT_FALSE(fs::exists(newData + "/_9_"));
  EXPECT_NE(system.timer.TimerId(), 0u);
  EXPECT_NE(system.timer.TimerId(), before);
  const std::string log = site.Log();
  // The release of cubbet 9 is logged before the old timer stops, which shows that the sweep was
  // allowed to finish first. If the release were not logged at all, find would give npos and the
  // check would fail too.
  EXPECT_LT(log.find("*** 未設定カベットの解放 ; Cubbet[9]"_sj), log.find("   < タイマ停止 >"_sj));
}

TEST_F(SettingsUpdate, PasswordsTypedOnThesePagesNeverReachTheLog) {
  // Goes through HandleModuleRequest, the entry for whole requests, so that what is logged about a
  // request as such is covered along with what the pages write. The query is set both as text and
  // as parsed fields.
  const auto handle = [&](const std::string& path, const std::string& query, const std::string& form) {
    Request request = site.Post(path, form);
    request.Query = query;
    request.QueryFields = FormFields::Parse(query);
    Response response;
    HandleModuleRequest(system, request, response);
  };
  // Both modes are tested on one log, which is searched once at the end.
  for (const bool verbose : {false, true}) {
    system.verboseMode = verbose;
    // Query and body carry different passwords, so a failure names the place from which the
    // password got into the log.
    handle("/Config", "password=Query1st", "password=Body1st");
    handle("/Config", "", "Session=1&password=Body2nd&x=1");
    // Read again in each round, because the sign-ins just before may have given the administrator
    // another session number.
    const std::string session = std::to_string(SessionAt(system.session, 0).entry->SessionId);
    handle("/UpdateCfg", "SysPassword=Query3rd", testing::SettingsForm(system, session, {{"SysPassword", "Body3rd"}}));
    handle("/UpdateCfg", "", testing::SettingsForm(system, session, {{"SysPassword", "Body4th"}}));
  }
  std::string log = site.Log();
  // Passwords are held in capitals, so one could be logged in another letter case than it was
  // typed. Putting the log in small letters lets one search find either.
  std::transform(log.begin(), log.end(), log.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* password : {"query1st", "body1st", "body2nd", "query3rd", "body3rd", "body4th"}) {
    EXPECT_EQ(log.find(password), std::string::npos) << password;
  }
  // Proves that the requests were logged at all; with an empty log the searches above would
  // succeed without meaning anything. The text is in small letters because the log was converted.
  EXPECT_NE(log.find("[post] /updatecfg?session="), std::string::npos);
}

}  // namespace
}  // namespace cubbet
