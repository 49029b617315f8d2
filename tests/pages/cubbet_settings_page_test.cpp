/*
 * Sends settings requests for cubbet 7 to SettingHandler, which shows the form, and to
 * CubbetCfgHandler, which stores it. The fixture builds a new site for each test, claims the
 * cubbet and opens an owner session; the helpers Setting and Post then run one request and return
 * the page. What a post did is checked in several places that have to agree: the record in memory,
 * the cubbet list, the counters in the configuration and the data ini file, which is read anew
 * from disk. The last tests add a failing write, refused sessions, a release during a post and
 * posts from several threads.
 */
#include "pages/cubbet_settings_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "common/codecs.h"
#include "common/url_encoding.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "support/file_size_cap.h"
#include "support/open_site.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

using namespace literals;

// The posted forms, the section name ###_7_### and the page texts below spell this number out, so
// a change here has to be made there too.
constexpr int kCubbet = 7;

// The settings form of cubbet 7 as claimed a moment ago with a three-byte owner password, on a
// site with the default settings (limits 10 days, 50 contents, 5 MB) and the test clock.
std::string FreshForm(const CubbetSystem& system, const std::string& session) {
  // Adjacent literals are joined before the _sj suffix applies, so the whole run of rows is
  // converted to CP932 at once. The title, table tag, button bar and menu come from the same
  // helpers and settings as on the real page, which leaves this text to pin only the markup of the
  // form itself. The three \x01 bytes are the password mask, one for each character of the owner
  // password.
  return PageTitle(system.store, "カベット # 7 の設定"_sj) +
         "<FORM METHOD=\"POST\" ACTION=\"./CubbetCfg\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
         session +
         "\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"7\">\r\n" +
         system.store.page.Get()->Tags.TableTag +
         "<TR><TD>カベット名 </TD>\r\n"
         "<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"CubbetName\" VALUE=\"\">　<B>必須</B></TD></TR>\r\n"
         "<TR><TD>オーナーパスワード </TD>\r\n"
         "<TD><INPUT TYPE=\"password\" SIZE=15 MAXLENGTH=8 NAME=\"OwnerPW\" "
         "VALUE=\"\x01\x01\x01\">　8バイト以内</TD></TR>\r\n"
         "<TR><TD>共有パスワード </TD>\r\n"
         "<TD><INPUT TYPE=\"password\" SIZE=15 MAXLENGTH=8 NAME=\"PublicPW\" VALUE=\"\">　8バイト以内　この PW "
         "でカベットを共有可能</TD></TR>\r\n"
         "<TR><TD>メールアドレス </TD>\r\n"
         "<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"EMail\" VALUE=\"mailto:\">　<B>必須</B></TD></TR>\r\n"
         "<TR><TD>一般公開フラグ </TD>\r\n"
         "<TD><INPUT TYPE=\"radio\" NAME=\"PublicF\" VALUE=\"0\" CHECKED> <B>OFF</B>　\r\n"
         "<INPUT TYPE=\"radio\" NAME=\"PublicF\" VALUE=\"1\"> <B>ON</B>　　<B>ON</B> で誰でも PW "
         "なしでアクセス可能</TD></TR>\r\n"
         "<TR><TD>OBJECT TAG 埋め込みフラグ </TD>\r\n"
         "<TD><INPUT TYPE=\"radio\" NAME=\"ObjectF\" VALUE=\"0\" CHECKED> <B>OFF</B>　\r\n"
         "<INPUT TYPE=\"radio\" NAME=\"ObjectF\" VALUE=\"1\"> <B>ON</B>　　<B>ON</B> で &lt;OBJECT&gt; TAG "
         "有効</TD></TR>\r\n"
         "<TR><TD>使用打ち切り日数 </TD>\r\n"
         "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=3 NAME=\"MaxDays\" VALUE=\"10\">  10 日以内</TD></TR>\r\n"
         "<TR><TD>最大コンテンツ数 </TD>\r\n"
         "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxFiles\" VALUE=\"50\">  50 ヶ以内</TD></TR>\r\n"
         "<TR><TD>現在のコンテンツ数 </TD>\r\n"
         "<TD>  0</TD></TR>\r\n"
         "<TR><TD>最大コンテンツサイズ </TD>\r\n"
         "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxSize\" VALUE=\"5\">  5 MBytes 以内</TD></TR>\r\n"
         "<TR><TD>現在のトータルサイズ </TD>\r\n"
         "<TD>  0 Bytes</TD></TR>\r\n"
         "<TR><TD>現在のコンテンツ番号 </TD>\r\n"
         "<TD>  0</TD></TR>\r\n"
         "<TR><TD>使用開始日時 </TD>\r\n"
         "<TD>  2003/11/20 9:05:33</TD></TR>\r\n"
         "<TR><TD>最新使用日時 </TD>\r\n"
         "<TD>  2003/11/20 9:05:33</TD></TR>\r\n"
         "<TR><TD>状況 </TD>\r\n"
         "<TD><B>  設定未了</B></TD></TR>\r\n"_sj
         "</TABLE>\r\n" +
         SubmitResetBar() + "</FORM>\r\n" + ActionMenu(session, kCubbet, MenuButton::Plaza | MenuButton::Logoff);
}

// A message above the form belongs at the start of body, because it stands directly behind the
// banner.
std::string Frame(const CubbetSystem& system, const std::string& body) {
  return "<HTML><HEAD><TITLE>Cubbet Configuration</TITLE>\r\n</HEAD>\r\n" + system.store.page.Get()->Tags.BodyTag +
         PageBanner(system.store) + body + "</BODY></HTML>\r\n";
}

// The form of a fresh cubbet as a browser posts it back untouched.
const std::string kUnchangedForm =
    "CubbetName=&OwnerPW=%01%01%01&PublicPW=&EMail=mailto%3A&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5";
const std::string kNameAndMail = "CubbetName=Box&EMail=mailto%3Abox%40example.com";
// Built from kNameAndMail, so it must stay below it: strings at namespace scope are initialised in
// the order they are defined in the file.
const std::string kConfiguredForm =
    kNameAndMail + "&OwnerPW=%01%01%01&PublicPW=&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=5";

// The default member initialisers run before the constructor body, in the order of declaration. By
// the time the body installs the cubbet, site is already running and system refers to it.
class CubbetSettings : public ::testing::Test {
 protected:
  CubbetSettings() {
    // The slot must exist before it can be claimed, and the claim comes before the owner's
    // session, which is bound to this cubbet.
    system.store.cubbets.Install(kCubbet);
    // Three characters long, which is why FreshForm and the posted forms carry exactly three mask
    // bytes. Another length needs a change in all of them.
    ClaimCubbet(system.store, kCubbet, Password("abc"));
    owner = site.SessionFor(kOwner, kCubbet);
  }

  // Gives a password in the form the record holds, which depends on the mask key of the
  // deployment, so expected values are compared in that form and not as typed.
  std::string Password(const std::string& typed) const { return PasswordInMemory(typed, system.deployment().maskKey); }

  // Session and number are passed as text, so that a test can also send an empty session or a
  // number such as 7a.
  std::string Setting(const std::string& session, const std::string& number = "7") {
    return site.Run(SettingHandler, site.Post("/Setting", "Session=" + session + "&CubbetNo=" + number)).Content;
  }
  // The form goes into the body as it is. Nothing is escaped here, so callers have to
  // percent-encode what would otherwise split or change a field.
  std::string Post(const std::string& session, const std::string& form, const std::string& number = "7") {
    return site
        .Run(CubbetCfgHandler, site.Post("/CubbetCfg", "Session=" + session + "&CubbetNo=" + number + "&" + form))
        .Content;
  }

  // Returns a copy, so a test can keep the state from before a request and compare it with a later
  // one.
  CubbetRecord Record() const { return *system.store.cubbets.Slot(kCubbet)->record.Get(); }
  // Parses the file again on each call, so the checks see what has reached the disk and not what
  // is held in memory.
  IniFile DataIni() const { return ReadIniFile(system.store.config.Get()->DataIniFile); }
  // Signs in anew on each call. A test that needs one and the same administrator session keeps the
  // returned number.
  std::string Administrator() {
    return std::to_string(SignInAdministrator(system.session, site.Post("/Config", ""), testing::kTestHostName));
  }

  testing::OpenSite site;
  // Refers to an object reached through site, so site has to be declared first.
  CubbetSystem& system = *site.system;
  std::string owner;
};

// The response is compared byte for byte. A change to the markup of the page therefore has to be
// repeated in FreshForm or Frame.
TEST_F(CubbetSettings, TheFormOfAFreshCubbet) {
  EXPECT_EQ(Setting(owner), Frame(system, FreshForm(system, owner)));
  // Showing "mailto:" in the field leaves the address of the record empty.
  EXPECT_EQ(Record().EMail, "");
  // Called directly, the page function yields just the part that the handler puts between the
  // banner and the closing tags.
  EXPECT_EQ(CubbetSettingsPage(system, FindSession(system.session, owner), kCubbet, owner), FreshForm(system, owner));
}

TEST_F(CubbetSettings, BothActionsStampTheSession) {
  const SessionRef session = FindSession(system.session, owner);
  // The entry is the live one in the session table, so zeroing it here is what the handler will
  // find.
  session.entry->LastTick = 0;
  Setting(owner);
  EXPECT_NE(session.entry->LastTick, 0u);
  // Set back to zero, or the stamp left by Setting would satisfy the check after the post as well.
  session.entry->LastTick = 0;
  Post(owner, kConfiguredForm);
  EXPECT_NE(session.entry->LastTick, 0u);
}

TEST_F(CubbetSettings, AnUnchangedPostOfAFreshCubbetAsksForNameAndMail) {
  // The name is empty and the mail is a bare mailto:, so both count as missing. The message comes
  // first, and the form below it is the same as before the post.
  EXPECT_EQ(Post(owner, kUnchangedForm),
            Frame(system, "<H3>カベット名およびメールアドレスの入力は必須です</H3>\r\n"_sj + FreshForm(system, owner)));
  const CubbetRecord record = Record();
  EXPECT_EQ(record.EMail, "");
  EXPECT_FALSE(record.UsedFlag);
  // The field came back as the mask %01%01%01, which stands for an unchanged password and is not
  // taken as a new one.
  EXPECT_EQ(record.OwnerPW, Password("abc"));
  EXPECT_EQ(system.store.cubbetList.Count(), 0u);
  // The default "missing" tells a key that is in the file with an empty value from one that is not
  // there at all.
  EXPECT_EQ(DataIni().ReadString("###_7_###", "EMail", "missing"), "");
}

TEST_F(CubbetSettings, AConfiguredCubbetAsTheAdministratorSeesIt) {
  // Written straight into the record, past the rules for posted limits, because the handler would
  // not store a value such as -1.
  system.store.cubbets.Slot(kCubbet)->record.Update([](CubbetRecord& r) {
    r.Name = "A<b \"c\"";
    r.EMail = "o&o@example.com";
    r.UsedFlag = true;
    r.PublicFlag = true;
    r.PublicWrite = true;
    r.ObjectTag = true;
    r.Maxdays = 0;
    r.MaxFiles = 0;
    // Zero is shown as the word for no limit, whereas -1 is printed as a plain number.
    r.MaxSize = -1;
    r.CurrentFiles = 3;
    r.CurrentSize = 1234;
    r.FileNumber = 9;
    // Exactly midnight, so the page shows the date alone, 2004/01/02. The start of use has a time
    // and is shown with it, as 2003/11/20 9:05:33.
    r.LastDay = EncodeDateTime({2004, 1, 2, 0, 0, 0, 0});
  });
  const std::string administrator = Administrator();
  const std::string page = Setting(administrator);
  // Three elements: two single fields, and then one long literal that runs from the public access
  // row to the end of the table. Since it is searched for as a whole, it also fixes the order of
  // the rows and the place of the public writing row, which is there because PublicFlag is set.
  const std::string expectedCells[] = {
      "<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"CubbetName\" VALUE=\"A&lt;b &quot;c&quot;\">",
      "<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=100 NAME=\"EMail\" VALUE=\"o&amp;o@example.com\">",
      "<TR><TD>一般公開フラグ </TD>\r\n"
      "<TD><INPUT TYPE=\"radio\" NAME=\"PublicF\" VALUE=\"0\"> <B>OFF</B>　\r\n"
      "<INPUT TYPE=\"radio\" NAME=\"PublicF\" VALUE=\"1\" CHECKED> <B>ON</B>　　<B>ON</B> で誰でも PW "
      "なしでアクセス可能</TD></TR>\r\n"
      "<TR><TD>一般書き込みフラグ </TD>\r\n"
      "<TD><INPUT TYPE=\"radio\" NAME=\"PublicW\" VALUE=\"0\"> <B>禁止</B>　\r\n"
      "<INPUT TYPE=\"radio\" NAME=\"PublicW\" VALUE=\"1\" CHECKED> <B>許可</B>　　<B>許可</B> "
      "で誰でも書き込み可能</TD></TR>\r\n"
      "<TR><TD>OBJECT TAG 埋め込みフラグ </TD>\r\n"
      "<TD><INPUT TYPE=\"radio\" NAME=\"ObjectF\" VALUE=\"0\"> <B>OFF</B>　\r\n"
      "<INPUT TYPE=\"radio\" NAME=\"ObjectF\" VALUE=\"1\" CHECKED> <B>ON</B>　　<B>ON</B> で &lt;OBJECT&gt; TAG "
      "有効</TD></TR>\r\n"
      "<TR><TD>使用打ち切り日数 </TD>\r\n"
      "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=3 NAME=\"MaxDays\" VALUE=\"無制限\">  10 日以内</TD></TR>\r\n"
      "<TR><TD>最大コンテンツ数 </TD>\r\n"
      "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxFiles\" VALUE=\"無制限\">  50 ヶ以内</TD></TR>\r\n"
      "<TR><TD>現在のコンテンツ数 </TD>\r\n"
      "<TD>  3</TD></TR>\r\n"
      "<TR><TD>最大コンテンツサイズ </TD>\r\n"
      "<TD><INPUT TYPE=\"text\" SIZE=15 MAXLENGTH=5 NAME=\"MaxSize\" VALUE=\"-1\">  5 MBytes 以内</TD></TR>\r\n"
      "<TR><TD>現在のトータルサイズ </TD>\r\n"
      "<TD>  1234 Bytes</TD></TR>\r\n"
      "<TR><TD>現在のコンテンツ番号 </TD>\r\n"
      "<TD>  9</TD></TR>\r\n"
      "<TR><TD>使用開始日時 </TD>\r\n"
      "<TD>  2003/11/20 9:05:33</TD></TR>\r\n"
      "<TR><TD>最新使用日時 </TD>\r\n"
      "<TD>  2004/01/02</TD></TR>\r\n"
      "<TR><TD>状況 </TD>\r\n"
      "<TD><B>  使用中</B></TD></TR>\r\n"
      "</TABLE>\r\n"_sj,
  };
  // The cells are CP932, so they are turned back into UTF-8 to be readable in a failure message.
  for (const std::string& cell : expectedCells) EXPECT_NE(page.find(cell), std::string::npos) << Cp932ToUtf8(cell);
  // The owner of a fresh cubbet gets Plaza and Logoff alone. A cubbet in use adds Contents and
  // Cancel, and the administrator also gets Config, SetHtml and SystemLog.
  const MenuButtons menu = MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog | MenuButton::Contents |
                           MenuButton::Plaza | MenuButton::Cancel | MenuButton::Logoff;
  EXPECT_TRUE(page.ends_with("</FORM>\r\n" + ActionMenu(administrator, kCubbet, menu) + "</BODY></HTML>\r\n"));
}

TEST_F(CubbetSettings, MaskedPasswordsStayAndTypedOnesAreStoredCutToEightBytes) {
  system.store.cubbets.Slot(kCubbet)->record.Update([&](CubbetRecord& r) { r.PublicPW = Password("share"); });
  // The two fields are what is posted, already percent-encoded; owner and shared are the passwords
  // expected afterwards, in their memory form.
  struct Case {
    std::string ownerField, publicField, owner, shared;
  };
  // The first row posts masks as long as the passwords. In the second, one \x01 byte is enough to
  // keep the stored password, even between other characters or at the wrong length. NewOwner9 has
  // nine characters, loses the last one and then equals newowner, so case does not count. An empty
  // field clears the password.
  const Case cases[] = {
      {"%01%01%01", "%01%01%01%01%01", Password("abc"), Password("share")},
      {"x%01y", "%01", Password("abc"), Password("share")},
      {"NewOwner9", "", Password("newowner"), ""},
      {"", "Other", "", Password("OTHER")},
  };
  for (const Case& c : cases) {
    // Both passwords are set again for each row, because a row that changes them would otherwise
    // alter what the next one starts from.
    system.store.cubbets.Slot(kCubbet)->record.Update([&](CubbetRecord& r) {
      r.OwnerPW = Password("abc");
      r.PublicPW = Password("share");
    });
    const std::string page =
        Post(owner, "CubbetName=Box&EMail=box%40example.com&OwnerPW=" + c.ownerField + "&PublicPW=" + c.publicField);
    EXPECT_EQ(Record().OwnerPW, c.owner) << c.ownerField;
    EXPECT_EQ(Record().PublicPW, c.shared) << c.publicField;
    // The answer to the post already shows the new state: a mask as long as the shared password
    // now stored, or an empty value after it was cleared.
    EXPECT_NE(page.find("NAME=\"PublicPW\" VALUE=\"" + PasswordMask(static_cast<int>(c.shared.size())) + "\">"),
              std::string::npos);
    // The file keeps the password in a form of its own, so it is converted before it is compared
    // with the one in memory.
    EXPECT_EQ(PasswordFromStored(DataIni().ReadString("###_7_###", "OwnerPW", "missing"), true), c.owner);
  }
}

TEST_F(CubbetSettings, TheLimitRuleForOwnerAndAdministrator) {
  const std::string administrator = Administrator();
  // An owner's value is taken from 1 up to the limit of the site, so 3 and 10 days pass, while 11,
  // 0, -2 and an empty field all end at 10. The administrator may go above the limit, as with 365
  // days, and may post 0 for no limit. A negative number or the word shown for no limit leaves the
  // 10 in place for him too.
  struct Case {
    bool byAdministrator;
    std::string field, posted;
    std::int32_t expected;
  };
  // The record starts from the limits of the settings: 10 days, 50 contents, 5 MB.
  const Case cases[] = {
      {false, "MaxDays", "3", 3},       {false, "MaxDays", "10", 10},    {false, "MaxDays", "11", 10},
      {false, "MaxDays", "0", 10},      {false, "MaxDays", "-2", 10},    {false, "MaxDays", "", 10},
      {false, "MaxDays", "無制限", 10}, {false, "MaxFiles", "1", 1},     {false, "MaxFiles", "51", 50},
      {false, "MaxSize", "0", 5},       {false, "MaxSize", "4", 4},      {true, "MaxDays", "0", 0},
      {true, "MaxDays", "365", 365},    {true, "MaxDays", "無制限", 10}, {true, "MaxDays", "-1", 10},
      {true, "MaxFiles", "0", 0},       {true, "MaxSize", "100", 100},   {true, "MaxSize", "2", 2},
  };
  for (const Case& c : cases) {
    // Each row starts from the same three limits, so that no result depends on the row before it.
    system.store.cubbets.Slot(kCubbet)->record.Update([](CubbetRecord& r) {
      r.Maxdays = 10;
      r.MaxFiles = 50;
      r.MaxSize = 5;
    });
    // The table is written in UTF-8, but the handlers work on CP932. The conversion matters for
    // the one value that is a Japanese word.
    const std::string posted = Utf8ToCp932(c.posted);
    // Only the name and the limit under test are posted. The limit is stored although the mail and
    // the other two limits are absent.
    Post(c.byAdministrator ? administrator : owner, "CubbetName=Box&" + c.field + "=" + posted);
    const CubbetRecord record = Record();
    // Any field name other than the first two reads MaxSize, so a further kind of limit needs a
    // branch of its own.
    const std::int32_t limit = c.field == "MaxDays"    ? record.Maxdays
                               : c.field == "MaxFiles" ? record.MaxFiles
                                                       : record.MaxSize;
    EXPECT_EQ(limit, c.expected) << (c.byAdministrator ? "administrator " : "owner ") << c.field << "=" << c.posted;
  }
}

// A MaxSize that one upload to the server (100 MiB by default) cannot reach is kept from the
// administrator too, with a line that says why; the rest of the form is stored.
TEST_F(CubbetSettings, AMaxSizeAboveTheServersUploadLimitIsKeptWithALine) {
  const std::string administrator = Administrator();
  const std::string refused =
      "<H4><FONT color=blue>最大コンテンツサイズの変更はできませんでした"
      "（サーバーが受け取れるのは 100 MBytes まで）</FONT></H4>\r\n"_sj;
  const std::string updated = "<H3>カベット # 7  の設定を更新しました</H3>\r\n"_sj;
  // 101 is the first whole number above what one upload can bring and leaves the old 5, while 100
  // is just within reach and is stored. 0 means no limit and is taken without the line.
  const struct {
    std::string posted;
    std::int32_t stored;
    bool refusedLine;
  } cases[] = {{"300", 5, true}, {"101", 5, true}, {"100", 100, false}, {"0", 0, false}};
  for (const auto& c : cases) {
    system.store.cubbets.Slot(kCubbet)->record.Update([](CubbetRecord& r) { r.MaxSize = 5; });
    const std::string page =
        Post(administrator, kNameAndMail + "&MaxDays=7&MaxFiles=50&MaxSize=" + c.posted + "&PublicF=0&ObjectF=0");
    EXPECT_EQ(Record().MaxSize, c.stored) << c.posted;
    EXPECT_EQ(Record().Maxdays, 7) << c.posted;
    // The file has to hold the value that was kept, not the one that was posted: after 300 it
    // still says 5.
    EXPECT_EQ(DataIni().ReadString("###_7_###", "MaxSize", "missing"), std::to_string(c.stored)) << c.posted;
    // One unbroken string from the banner to the title. It fixes the order of the two lines, and
    // where no refusal is expected it also proves that none stands between the update message and
    // the title.
    const std::string notes = PageBanner(system.store) + updated + (c.refusedLine ? refused : "") +
                              PageTitle(system.store, "カベット # 7 の設定"_sj);
    EXPECT_NE(page.find(notes), std::string::npos) << c.posted;
  }
}

TEST_F(CubbetSettings, NoLimitIsShownAsSuch) {
  // Posted by the administrator, since a 0 from the owner would not be taken.
  const std::string page = Post(Administrator(), "CubbetName=Box&MaxDays=0&MaxFiles=50&MaxSize=5");
  EXPECT_NE(page.find("NAME=\"MaxDays\" VALUE=\"無制限\">  10 日以内</TD>"_sj), std::string::npos);
  // The page shows a word, but the file keeps the number 0. The key there is spelled Maxdays,
  // unlike the form field MaxDays.
  EXPECT_EQ(DataIni().ReadString("###_7_###", "Maxdays", "missing"), "0");
}

TEST_F(CubbetSettings, PublicAccessBringsThePublicWritingRowAndTakesItAway) {
  // Ends with the start of the next row, so the search also proves that the writing row stands
  // directly before the OBJECT TAG row.
  const std::string writingRow =
      "<TR><TD>一般書き込みフラグ </TD>\r\n"
      "<TD><INPUT TYPE=\"radio\" NAME=\"PublicW\" VALUE=\"0\" CHECKED> <B>禁止</B>　\r\n"
      "<INPUT TYPE=\"radio\" NAME=\"PublicW\" VALUE=\"1\"> <B>許可</B>　　<B>許可</B> "
      "で誰でも書き込み可能</TD></TR>\r\n"
      "<TR><TD>OBJECT TAG 埋め込みフラグ </TD>\r\n"_sj;
  // Joins the end of the public access row to the OBJECT TAG row, so it can only be found when no
  // writing row lies between them.
  const std::string afterPublicRow =
      "で誰でも PW なしでアクセス可能</TD></TR>\r\n<TR><TD>OBJECT TAG 埋め込みフラグ </TD>\r\n"_sj;

  EXPECT_NE(Post(owner, kNameAndMail + "&PublicF=1").find(writingRow), std::string::npos);
  EXPECT_TRUE(Record().PublicFlag);
  // Opening the cubbet to the public does not allow public writing by itself; that takes a
  // PublicW=1, as in the next post.
  EXPECT_FALSE(Record().PublicWrite);

  Post(owner, kNameAndMail + "&PublicF=1&PublicW=1&ObjectF=1");
  EXPECT_TRUE(Record().PublicWrite);
  EXPECT_TRUE(Record().ObjectTag);

  // Values other than 0 and 1 leave the switches as they are.
  Post(owner, kNameAndMail + "&PublicF=2&PublicW=on&ObjectF=");
  EXPECT_TRUE(Record().PublicFlag);
  EXPECT_TRUE(Record().PublicWrite);
  EXPECT_TRUE(Record().ObjectTag);

  // Without the row, the form posts no PublicW: public writing goes off with public access.
  EXPECT_NE(Post(owner, kNameAndMail).find(afterPublicRow), std::string::npos);
  EXPECT_FALSE(Record().PublicFlag);
  EXPECT_FALSE(Record().PublicWrite);
  // ObjectF is absent from this post and the switch goes off, while the empty ObjectF= in the post
  // before left it on. A missing field and an unusable value are two different cases.
  EXPECT_FALSE(Record().ObjectTag);
}

TEST_F(CubbetSettings, NameAndMailListTheCubbetAndLackingOneTakesItOut) {
  const std::string page = Post(owner, kConfiguredForm);
  // The message has to follow the banner directly and the title has to follow the message, so no
  // other line may come between them.
  EXPECT_NE(page.find(PageBanner(system.store) + "<H3>カベット # 7  の設定を更新しました</H3>\r\n"_sj +
                      PageTitle(system.store, "カベット # 7 の設定"_sj)),
            std::string::npos);
  EXPECT_NE(page.find("<TD><B>  使用中</B></TD>"_sj), std::string::npos);
  const MenuButtons menu = MenuButton::Contents | MenuButton::Plaza | MenuButton::Cancel | MenuButton::Logoff;
  EXPECT_TRUE(page.ends_with(ActionMenu(owner, kCubbet, menu) + "</BODY></HTML>\r\n"));
  EXPECT_EQ(Record().EMail, "box@example.com");
  EXPECT_TRUE(Record().UsedFlag);
  using Entries = std::vector<IniFile::Entry>;
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(system.store.cubbetList.Entries(), (Entries{{"7", "Box"}}));
  EXPECT_EQ(DataIni().SectionValues("_List_"), (Entries{{"7", "Box"}}));
  // The counter follows the length of the list, while HighestCubbet holds the largest number on
  // it.
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 1);
  EXPECT_EQ(system.store.config.Get()->HighestCubbet, 7);
  EXPECT_EQ(DataIni().ReadString("###_7_###", "UsedFlag", "missing"), "1");

  // A second valid post replaces the entry under the same number. The list still has one line and
  // the counter stays at 1.
  Post(owner, "CubbetName=Renamed&EMail=box%40example.com");
  EXPECT_EQ(system.store.cubbetList.Entries(), (Entries{{"7", "Renamed"}}));
  EXPECT_EQ(DataIni().SectionValues("_List_"), (Entries{{"7", "Renamed"}}));
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 1);

  // A bare mailto: counts as no mail. The cubbet leaves the list in memory and in the file, and
  // the counter drops to 0.
  const std::string withoutMail = Post(owner, "CubbetName=Renamed&EMail=mailto%3A");
  EXPECT_NE(
      withoutMail.find(PageBanner(system.store) + "<H3>カベット名およびメールアドレスの入力は必須です</H3>\r\n"_sj),
      std::string::npos);
  EXPECT_FALSE(Record().UsedFlag);
  // Only the listing is withdrawn; the name stays in the record.
  EXPECT_EQ(Record().Name, "Renamed");
  EXPECT_EQ(system.store.cubbetList.Count(), 0u);
  EXPECT_TRUE(DataIni().SectionValues("_List_").empty());
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 0);
  EXPECT_EQ(DataIni().ReadString("###_7_###", "UsedFlag", "missing"), "0");
}

TEST_F(CubbetSettings, ANameOrMailOfBlanksOnlyCountsAsMissing) {
  // Stored, such a name would read back empty, and the next start-up would drop the cubbet.
  const std::string blanks[] = {"+", "%09", "%0D%0A", "+%09%0D%0A+"};
  // Decoded, these are a space, a tab, a line break and a mixture of all three.
  for (const std::string& blank : blanks) {
    // Each blank is tried once as the name and once as the mail, with the other field properly
    // filled, so that the refusal can only come from the blank one.
    for (const std::string& form :
         {"CubbetName=" + blank + "&EMail=box%40example.com", "CubbetName=Box&EMail=mailto%3A" + blank}) {
      EXPECT_NE(Post(owner, form).find("<H3>カベット名およびメールアドレスの入力は必須です</H3>\r\n"_sj),
                std::string::npos)
          << form;
      EXPECT_FALSE(Record().UsedFlag) << form;
      EXPECT_EQ(system.store.cubbetList.Count(), 0u) << form;
      EXPECT_TRUE(DataIni().SectionValues("_List_").empty()) << form;
    }
  }
}

TEST_F(CubbetSettings, NameAndMailAreStoredAsTheyReadBackAndCutToTheirHundredCharacters) {
  const std::string kanji = "箱"_sj;  // two bytes in CP932
  std::string longName;
  // 150 characters make 300 bytes. The expected 100 characters still take 200 bytes, so the cut
  // counts characters and not bytes.
  for (int i = 0; i < 150; ++i) longName += kanji;
  const std::string longMail = std::string(120, 'm') + "@example.com";
  Post(owner, "CubbetName=" + PercentEncode(longName) + "&EMail=" + PercentEncode(longMail));
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += kanji;
  EXPECT_EQ(Record().Name, hundred);
  EXPECT_EQ(Record().EMail, std::string(100, 'm'));
  EXPECT_EQ(DataIni().ReadString("###_7_###", "Name", ""), hundred);
  EXPECT_EQ(DataIni().SectionValues("_List_"), (std::vector<IniFile::Entry>{{"7", hundred}}));

  // A cut never leaves half a character; blanks and line breaks are kept as the file keeps them.
  Post(owner, "CubbetName=" + PercentEncode(std::string(99, 'a') + kanji + "b") + "&EMail=x%40example.com");
  // 99 letters and the two-byte character make 100 characters in 101 bytes. The character stays
  // whole and only the b behind it is dropped.
  EXPECT_EQ(Record().Name, std::string(99, 'a') + kanji);
  Post(owner, "CubbetName=+My%0D%0ABox%09+&EMail=+x%40example.com+");
  // The blanks and the tab at the ends are removed. Inside, the carriage return and the line feed
  // each become a blank, hence the two between My and Box.
  EXPECT_EQ(Record().Name, "My  Box");
  EXPECT_EQ(Record().EMail, "x@example.com");
  // The list holds the same text as the record, not the name as it was posted.
  EXPECT_EQ(system.store.cubbetList.Find(kCubbet), "My  Box");
}

TEST_F(CubbetSettings, ABlankInTheNameSurvivesTheFormUnchanged) {
  Post(owner, "CubbetName=My+Box&EMail=my+box%40example.com");
  const std::string page = Setting(owner);
  // The plus sign of the posted form was decoded to a blank, and the page writes it back as a
  // plain blank.
  EXPECT_NE(page.find("NAME=\"CubbetName\" VALUE=\"My Box\">"), std::string::npos);
  EXPECT_NE(page.find("NAME=\"EMail\" VALUE=\"my box@example.com\">"), std::string::npos);
  // Special characters are still escaped there.
  Post(owner, "CubbetName=%22%3E%3Cb%3E+%26&EMail=x%40example.com");
  // The posted name decodes to "><b> &. Unescaped, its quote would end the VALUE attribute early.
  EXPECT_NE(Setting(owner).find("VALUE=\"&quot;&gt;&lt;b&gt; &amp;\">"), std::string::npos);
}

TEST_F(CubbetSettings, ASaveThatCannotBeWrittenWholeLeavesListAndSectionAsTheyWere) {
  // A twin site tells how large the file grows once this save is written; one byte less cuts it.
  std::uintmax_t savedSize = 0;
  {
    // Goes through the same steps as the fixture and the post below, so its file ends at the size
    // this save would reach.
    testing::OpenSite twin;
    twin.system->store.cubbets.Install(kCubbet);
    ClaimCubbet(twin.system->store, kCubbet, Password("abc"));
    const std::string session = twin.SessionFor(kOwner, kCubbet);
    twin.Run(CubbetCfgHandler, twin.Post("/CubbetCfg", "Session=" + session + "&CubbetNo=7&" + kConfiguredForm));
    savedSize = std::filesystem::file_size(twin.system->store.config.Get()->DataIniFile);
  }
  const std::string before = testing::ReadFile(system.store.config.Get()->DataIniFile);
  {
    // The cap lasts for this block only and is gone before the file is read back for the
    // comparison.
    const testing::FileSizeCap cap(savedSize - 1);
    EXPECT_THROW(Post(owner, kConfiguredForm), std::runtime_error);
  }
  // The text as a whole is compared, so neither the list nor the section of the cubbet may show a
  // part of the failed save.
  EXPECT_EQ(testing::ReadFile(system.store.config.Get()->DataIniFile), before);
}

TEST_F(CubbetSettings, RefusedRequestsGetTheCannotAccessPageAndChangeNothing) {
  // Cubbet 8 is really claimed, so its owner has a proper session and is refused only for asking
  // about cubbet 7.
  system.store.cubbets.Install(8);
  ClaimCubbet(system.store, 8, Password("other"));
  struct Case {
    const char* what;
    std::string session, number;
  };
  // The empty slot is asked for by the administrator, whose session opens cubbet 7 in the tests
  // above, so the refusal rests on cubbet 9 not being there.
  const Case cases[] = {
      {"shared session", site.SessionFor(kShared, kCubbet), "7"},
      {"visitor session", site.SessionFor(kVisitor, kCubbet), "7"},
      {"session not yet bound", site.SessionFor(kNotYetBound, kCubbet), "7"},
      {"owner of another cubbet", site.SessionFor(kOwner, 8), "7"},
      {"no session", "", "7"},
      {"unknown session", "100000000", "7"},
      {"number 0", owner, "0"},
      {"number 101", owner, "101"},
      {"number not a number", owner, "7a"},
      {"empty slot", Administrator(), "9"},
  };
  const std::string refusal = site.CannotAccess();
  const CubbetRecord before = Record();
  for (const Case& c : cases) {
    EXPECT_EQ(Setting(c.session, c.number), refusal) << c.what;
    // The form is complete and would be stored from an accepted session, which gives the unchanged
    // record below its meaning.
    EXPECT_EQ(Post(c.session, kConfiguredForm, c.number), refusal) << c.what;
  }
  EXPECT_EQ(Record(), before);
  EXPECT_EQ(system.store.cubbetList.Count(), 0u);
  EXPECT_NE(site.Log().find("=== Cannot Access ==="), std::string::npos);
}

TEST_F(CubbetSettings, ACubbetAboveMaxCubbetIsRefusedEvenToTheAdministrator) {
  const std::string administrator = Administrator();
  // The cubbet stays installed and claimed; lowering the limit merely puts its number out of
  // range. At 7 it can be reached again, so the limit itself is included.
  system.store.config.Update([](TConfig& c) { c.MaxCubbet = 6; });
  EXPECT_TRUE(Setting(administrator).starts_with("<HTML><HEAD><TITLE>Cannot Access</TITLE>"));
  system.store.config.Update([](TConfig& c) { c.MaxCubbet = 7; });
  EXPECT_TRUE(Post(administrator, kConfiguredForm).starts_with("<HTML><HEAD><TITLE>Cubbet Configuration</TITLE>"));
  EXPECT_TRUE(Record().UsedFlag);
}

TEST_F(CubbetSettings, ACubbetReleasedWhileThePostWaitsIsLeftAlone) {
  // Kept by the test, so the record can still be read after Free has taken the cubbet out of the
  // table.
  const auto slot = system.store.cubbets.Slot(kCubbet);
  std::string page;
  std::thread post;
  {
    // Released under its lock, as ReleaseCubbet does, while the post has found it and waits for the lock.
    std::lock_guard held(slot->CubbetLock());
    post = std::thread([&] { page = Post(owner, kConfiguredForm); });
    // Gives the post time to find the slot and stop at the lock. A post that is slower than this
    // finds no cubbet and is refused as well, so the test still passes but does not cover the
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The waiting post already has the slot, so removing it from the table would not reach it. The
    // mark must be set before the lock is given up.
    slot->MarkReleased();
    system.store.cubbets.Free(kCubbet);
  }
  // Joined only after the lock is released. Inside the block, join would wait for the post and the
  // post for the lock, without end.
  post.join();
  EXPECT_NE(page.find("<TITLE>Cannot Access</TITLE>"), std::string::npos);
  EXPECT_EQ(slot->record.Get()->Name, "");
  EXPECT_EQ(system.store.cubbetList.Count(), 0u);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, 0);
  EXPECT_EQ(DataIni().ReadString("###_7_###", "Name", "missing"), "");
}

TEST_F(CubbetSettings, ConcurrentPostsLeaveListAndRecordInStep) {
  constexpr int kThreads = 4, kPosts = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied, because the loop goes on changing it while the thread runs. The other variables
    // are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Each thread switches between a post that lists the cubbet and one that takes it out, and
        // neighbouring threads start on opposite sides.
        const bool configured = (t + i) % 2 == 0;
        site.Run(CubbetCfgHandler,
                 site.Post("/CubbetCfg", "Session=" + owner + "&CubbetNo=7&CubbetName=Box" + std::to_string(t) +
                                             "&EMail=" + (configured ? "box%40example.com" : "")));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Which post comes last is open, so the checks do not expect a certain result, only that record,
  // list, counter and file agree on one.
  const CubbetRecord record = Record();
  const auto listed = system.store.cubbetList.Find(kCubbet);
  EXPECT_EQ(listed.has_value(), record.UsedFlag);
  // When the cubbet is not listed there is no second name to compare, and value_or makes the check
  // hold.
  EXPECT_EQ(listed.value_or(record.Name), record.Name);
  EXPECT_EQ(system.store.config.Get()->NumOfCubbets, static_cast<int>(system.store.cubbetList.Count()));
  EXPECT_EQ(DataIni().SectionValues("_List_"), system.store.cubbetList.Entries());
  EXPECT_EQ(DataIni().ReadString("###_7_###", "Name", ""), record.Name);
}

}  // namespace
}  // namespace cubbet
