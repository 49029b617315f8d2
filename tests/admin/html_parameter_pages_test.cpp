/*
 * Tests the form on which the administrator edits the colours, borders and pictures of the pages,
 * and the action that stores them. A posted text is cut, cleaned and escaped, becomes part of a
 * new set together with the tags built from it, and is written to the _HTML_ section of the ini
 * file. The tests therefore compare three places: the set in memory, the file and the page
 * returned. The last two run updates in parallel and check the order of writing and publishing.
 * Sessions that are not an administrator's must change none of this.
 */
#include "admin/html_parameter_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "admin/administrator_session.h"
#include "admin/administrator_site.h"
#include "admin/posted_form.h"
#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "common/url_encoding.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/html_parameters.h"

namespace cubbet {
namespace {

using namespace literals;
using B = MenuButton;

// The form with the default parameters, up to the menu.
std::string DefaultForm(const std::string& session) {
  // The suffix on the last piece applies to the whole run of adjacent literals, so the pieces
  // before it need none.
  return "<P><FONT COLOR=\"#FF0000\" SIZE=\"4\"><B>【ＨＴＭＬパラメータの設定】</B></FONT></P>\r\n"
         "<FORM METHOD=\"POST\" ACTION=\"./UpdateHtml\">\r\n"
         "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\""_sj +
         session +
         "\">\r\n"
         "<TABLE BORDER=\"1\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"2\" cellspacing=\"2\" "
         "ALIGN=\"center\" WIDTH=\"90%\">\r\n"
         "<TR><TD>BODY:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 NAME=\"BodyBackground\" "
         "VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>BODY:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"BodyBgcolor\" "
         "VALUE=\"#FFFFFF\"></TD></TR>\r\n"
         "<TR><TD>BODY:textcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"BodyTextcolor\" "
         "VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>未使用:border </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"FreeBorder\" "
         "VALUE=\"2\"></TD></TR>\r\n"
         "<TR><TD>未使用:bordercolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"FreeBordercolor\" "
         "VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>未使用:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 NAME=\"FreeBackground\" "
         "VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>未使用:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"FreeBgcolor\" "
         "VALUE=\"#FFC0CB\"></TD></TR>\r\n"
         "<TR><TD>未使用:textsize </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"FreeTextsize\" "
         "VALUE=\"3\"></TD></TR>\r\n"
         "<TR><TD>未使用:textcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"FreeTextcolor\" "
         "VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>使用中:border </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"UsedBorder\" "
         "VALUE=\"2\"></TD></TR>\r\n"
         "<TR><TD>使用中:bordercolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"UsedBordercolor\" "
         "VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>使用中:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 NAME=\"UsedBackground\" "
         "VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>使用中:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"UsedBgcolor\" "
         "VALUE=\"#FFFF00\"></TD></TR>\r\n"
         "<TR><TD>使用中:textsize </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"UsedTextsize\" "
         "VALUE=\"3\"></TD></TR>\r\n"
         "<TR><TD>使用中:textcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"UsedTextcolor\" "
         "VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:border </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"PlazaBorder\" "
         "VALUE=\"10\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:bordercolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 "
         "NAME=\"PlazaBordercolor\" VALUE=\"#008080\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 "
         "NAME=\"PlazaBackground\" VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"PlazaBgcolor\" "
         "VALUE=\"#FFE4E1\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:textsize </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"PlazaTextsize\" "
         "VALUE=\"5\"></TD></TR>\r\n"
         "<TR><TD>PlazaTitle:textcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"PlazaTextcolor\" "
         "VALUE=\"#000080\"></TD></TR>\r\n"
         "<TR><TD>PageTitle:textsize </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"TitleTextsize\" "
         "VALUE=\"4\"></TD></TR>\r\n"
         "<TR><TD>PageTitle:textcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"TitleTextcolor\" "
         "VALUE=\"#FF0000\"></TD></TR>\r\n"
         "<TR><TD>SettingTable:border </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"TableBorder\" "
         "VALUE=\"1\"></TD></TR>\r\n"
         "<TR><TD>SettingTable:bordercolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 "
         "NAME=\"TableBordercolor\" VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>SettingTable:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 "
         "NAME=\"TableBackground\" VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>SettingTable:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"TableBgcolor\" "
         "VALUE=\"#FFFFFF\"></TD></TR>\r\n"
         "<TR><TD>ContentsTable:border </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=2 NAME=\"ContentsBorder\" "
         "VALUE=\"0\"></TD></TR>\r\n"
         "<TR><TD>ContentsTable:bordercolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 "
         "NAME=\"ContentsBordercolor\" VALUE=\"#000000\"></TD></TR>\r\n"
         "<TR><TD>ContentsTable:background </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=50 MAXLENGTH=80 "
         "NAME=\"ContentsBackground\" VALUE=\"http://\"></TD></TR>\r\n"
         "<TR><TD>ContentsTable:bgcolor </TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=10 MAXLENGTH=7 NAME=\"ContentsBgcolor\" "
         "VALUE=\"#FFFFFF\"></TD></TR>\r\n"
         "</TABLE>\r\n"_sj +
         SubmitResetBar() + "</FORM>\r\n";
}

// The names of the 31 inputs, in the order of the form.
const std::vector<std::string> kFieldNames = {
    "BodyBackground",  "BodyBgcolor",      "BodyTextcolor",   "FreeBorder",          "FreeBordercolor",
    "FreeBackground",  "FreeBgcolor",      "FreeTextsize",    "FreeTextcolor",       "UsedBorder",
    "UsedBordercolor", "UsedBackground",   "UsedBgcolor",     "UsedTextsize",        "UsedTextcolor",
    "PlazaBorder",     "PlazaBordercolor", "PlazaBackground", "PlazaBgcolor",        "PlazaTextsize",
    "PlazaTextcolor",  "TitleTextsize",    "TitleTextcolor",  "TableBorder",         "TableBordercolor",
    "TableBackground", "TableBgcolor",     "ContentsBorder",  "ContentsBordercolor", "ContentsBackground",
    "ContentsBgcolor",
};

// Members are built in the order declared, and both system and administrator need the site, so
// site has to stay first. Every test starts with an administrator signed in who is in no cubbet.
class HtmlParameterPages : public ::testing::Test {
 protected:
  Response SetHtml(const std::string& session) {
    return site.Run(SetHtmlHandler, site.Post("/SetHtml", "Session=" + session));
  }
  // The form is appended directly to the session id, so it must be empty or begin with "&".
  Response UpdateHtml(const std::string& session, const std::string& form) {
    return site.Run(UpdateHtmlHandler, site.Post("/UpdateHtml", "Session=" + session + form));
  }
  // Returns a copy, so a set taken before an update can be compared with the one after it.
  THtmlData Data() const { return system.store.page.Get()->Data; }
  // Reads the file anew on each call, at the path the configuration names at that moment.
  IniFile DataIni() const { return ReadIniFile(system.store.config.Get()->DataIniFile); }
  std::string Stored(const std::string& name) const { return HtmlText(Data(), name); }

  testing::AdministratorSite site;
  CubbetSystem& system = *site.system;
  const std::string administrator = site.SignIn();
};

TEST_F(HtmlParameterPages, TheFormShowsTheStoredTextsInTheirInputs) {
  // The menu leaves out the button that leads to this very page and offers the way back to the
  // configuration instead.
  const std::string menu = ActionMenu(administrator, 0, B::Config | B::Plaza | B::Logoff | B::SystemLog);
  EXPECT_EQ(SetHtml(administrator).Content,
            "<HTML><HEAD><TITLE>Setting HTML Parameter</TITLE>\r\n</HEAD>\r\n"
            "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n" +
                PageBanner(system.store) + DefaultForm(administrator) + menu + "</BODY></HTML>\r\n");

  // An administrator who entered a cubbet gets its line and its buttons.
  const std::string inCubbet = site.SessionFor(kAdministrator, 7);
  // Only the tail is compared: the current cubbet changes the line after the form and the menu,
  // and the form itself is the same.
  EXPECT_TRUE(SetHtml(inCubbet).Content.ends_with(
      DefaultForm(inCubbet) + "<H3>現在アクセス中のカベット # は 7 番です</H3>\r\n"_sj +
      ActionMenu(inCubbet, 7, B::Config | B::Plaza | B::Logoff | B::SystemLog | B::Setting | B::Contents | B::Cancel) +
      "</BODY></HTML>\r\n"));
}

TEST_F(HtmlParameterPages, TheUpdateStoresTheTextsAndAnswersInTheNewLook) {
  // Builds the post from the page as shown, so the fields not listed go back with their present
  // values. The result includes the hidden Session field, which is why it is posted directly and
  // not through the helper, which would add a second one.
  const std::string form = testing::PostedForm(
      SetHtml(administrator).Content,
      {{"BodyBgcolor", "#102030"}, {"BodyTextcolor", "#FFFFEE"}, {"TableBorder", "4"}, {"TitleTextcolor", "#ABCDEF"}});
  const Response response = site.Run(UpdateHtmlHandler, site.Post("/UpdateHtml", form));

  // Starts from the defaults and alters just the four posted texts, so the comparison also proves
  // that no other text changed.
  THtmlData expected = DefaultHtmlData();
  expected.Body.Bgcolor = "#102030";
  expected.Body.Textcolor = "#FFFFEE";
  expected.Table.Border = "4";
  expected.Title.Textcolor = "#ABCDEF";
  EXPECT_EQ(Data(), expected);
  const auto page = system.store.page.Get();
  EXPECT_EQ(page->Tags.BodyTag, "<BODY BGCOLOR=\"#102030\" TEXT=\"#FFFFEE\">\r\n");
  EXPECT_EQ(page->Tags, BuildPageTags(expected));
  // Assembled by hand to call the page function directly. It is called after the update, so the
  // expected form already carries the new texts.
  const AdministratorSession session{FindSession(system.session, administrator), {kAdministrator, 0}};
  EXPECT_EQ(response.Content,
            "<HTML><HEAD><TITLE>Update HTML Parameter</TITLE>\r\n</HEAD>\r\n"
            "<BODY BGCOLOR=\"#102030\" TEXT=\"#FFFFEE\">\r\n" +
                PageBanner(system.store) + "<H3>HTML パラメータを更新しました</H3>\r\n"_sj +
                HtmlParametersPage(system, session) + "</BODY></HTML>\r\n");
  // The page's own title is drawn in the new colour already.
  EXPECT_NE(response.Content.find("<P><FONT COLOR=\"#ABCDEF\" SIZE=\"4\">"), std::string::npos);
  EXPECT_NE(response.Content.find("NAME=\"TableBorder\" VALUE=\"4\">"), std::string::npos);

  const IniFile ini = DataIni();
  // "missing" is what a key absent from the file would read as, which keeps it apart from a key
  // stored empty.
  for (const std::string& name : kFieldNames)
    EXPECT_EQ(ini.ReadString("_HTML_", name, "missing"), Stored(name)) << name;
}

// Each row names the rule it tests. The cut comes first and counts characters of the posted text,
// so the stored text may well be longer than the limit of its input.
TEST_F(HtmlParameterPages, PostedTextsAreCutToTheirFieldAndStoredEscaped) {
  struct Case {
    const char* what;
    std::string field, posted, stored;
  };
  const std::string seventyNine(79, 'a');
  // Nine quotes sent to a colour field are cut to seven and then escaped, which gives seven times
  // "&quot;"; cutting after escaping would leave a broken entity. For the picture, 79 letters and
  // one Japanese character make eighty, so that character is kept whole and the next one is
  // dropped. CR and LF each become a blank of their own, hence two between a and b.
  const Case cases[] = {
      {"a colour cut to seven characters", "BodyBgcolor", "#1234567890", "#123456"},
      {"a border cut to two", "FreeBorder", "123", "12"},
      {"a picture cut to eighty characters, never half of one", "BodyBackground", seventyNine + "あい"_sj,
       seventyNine + "あ"_sj},
      {"cut before it is escaped", "UsedBgcolor", "\"\"\"\"\"\"\"\"\"", "&quot;&quot;&quot;&quot;&quot;&quot;&quot;"},
      {"a blank stays a blank", "UsedBackground", "a b.gif", "a b.gif"},
      {"quotes, angle brackets and ampersands escaped", "TableBackground", "x\"<y>&'z", "x&quot;&lt;y&gt;&amp;&#39;z"},
      {"line breaks become blanks", "PlazaBackground", "a\r\nb", "a  b"},
      {"surrounding blanks are trimmed, as the file would", "ContentsBackground", "  pic.gif  ", "pic.gif"},
      {"a colour that is no colour goes in as it is", "FreeBgcolor", "red", "red"},
  };
  for (const Case& c : cases) {
    // Only one field is posted, and the update empties the others. That does no harm here, since
    // each row looks at its own field alone.
    UpdateHtml(administrator, "&" + c.field + "=" + PercentEncode(c.posted));
    EXPECT_EQ(Stored(c.field), c.stored) << c.what;
    EXPECT_EQ(DataIni().ReadString("_HTML_", c.field, "missing"), c.stored) << c.what;
  }
  // A quote can never end the attribute it is written into.
  UpdateHtml(administrator, "&BodyBackground=x%22+onload%3D%22alert(1)");
  // %22 arrives as a quote and "+" as a blank. The quote is stored as an entity, so the whole text
  // stays inside the one attribute. The tag has no colours because they were not posted.
  EXPECT_EQ(system.store.page.Get()->Tags.BodyTag, "<BODY BACKGROUND=\"x&quot; onload=&quot;alert(1)\">\r\n");
}

// Texts are stored escaped, so a form that is shown and sent back must not escape them a second
// time. The values chosen contain a quote, an ampersand, angle brackets, an apostrophe and
// Japanese text.
TEST_F(HtmlParameterPages, TheFormSubmittedUnchangedStoresTheSameTexts) {
  UpdateHtml(administrator, "&BodyBackground=" + PercentEncode("http://example.test/a b \"c\" & <d>.gif") +
                                "&BodyBgcolor=%23FFFFFF&TableBackground=" + PercentEncode("it's") +
                                "&FreeBgcolor=" + PercentEncode("ピンク"_sj));
  const THtmlData before = Data();
  // Makes sure that the set really holds escaped characters; without them the rounds below would
  // prove nothing.
  ASSERT_EQ(before.Body.Background, "http://example.test/a b &quot;c&quot; &amp; &lt;d&gt;.gif");

  // Escaping twice would turn "&amp;" into "&amp;amp;" and grow with each round, so the set must
  // be equal after both.
  for (int round = 0; round < 2; ++round) {
    const std::string shown = SetHtml(administrator).Content;
    site.Run(UpdateHtmlHandler, site.Post("/UpdateHtml", testing::PostedForm(shown)));
    EXPECT_EQ(Data(), before) << "round " << round;
  }
}

TEST_F(HtmlParameterPages, AnEmptyPostEmptiesEveryTextOfTheFormAndTheirAttributes) {
  // A text that the form does not edit keeps its value.
  system.store.page.Update([](PageParameters& page) { page.Data.Table.Textcolor = "#123123"; });
  // A field absent from the post is treated as empty, not as unchanged.
  UpdateHtml(administrator, "");
  // An empty set, not the defaults: an emptied text does not fall back to its default value.
  THtmlData expected;
  expected.Table.Textcolor = "#123123";
  EXPECT_EQ(Data(), expected);
  const THtmlStr tags = system.store.page.Get()->Tags;
  // An empty text leaves its attribute out altogether; what remains in the table tags is fixed and
  // does not come from the set.
  EXPECT_EQ(tags.BodyTag, "<BODY>\r\n");
  EXPECT_EQ(tags.TableTag, "<TABLE cellPadding=\"2\" cellspacing=\"2\" ALIGN=\"center\" WIDTH=\"90%\">\r\n");
  EXPECT_EQ(tags.ContentsFullTag, "<TABLE cellPadding=\"3\" cellspacing=\"3\" ALIGN=\"center\" WIDTH=\"100%\">\r\n");
  // The key is still written, with nothing after it, since otherwise "missing" would come back.
  EXPECT_EQ(DataIni().ReadString("_HTML_", "BodyBgcolor", "missing"), "");
}

TEST_F(HtmlParameterPages, ASaveThatFailsKeepsTheNewTextsInMemory) {
  // A regular file takes the place of the folder, so nothing can be created beneath it and the
  // save is bound to fail.
  testing::WriteFile(site.site.path() / "blocker", "");
  const std::string unwritable = (site.site.path() / "blocker" / "_Cubbet.ini").string();
  system.store.config.Update([&](TConfig& c) { c.DataIniFile = unwritable; });
  const Response response = UpdateHtml(administrator, "&BodyBgcolor=%23000001");
  // The new look takes effect although the save failed. The page reports success as usual, and
  // only the log tells of the file that could not be written.
  EXPECT_EQ(system.store.page.Get()->Tags.BodyTag, "<BODY BGCOLOR=\"#000001\">\r\n");
  EXPECT_NE(response.Content.find("<H3>HTML パラメータを更新しました</H3>"_sj), std::string::npos);
  EXPECT_NE(site.Log().find("*** INI ファイル "_sj + unwritable + " の更新ができません"_sj), std::string::npos);
}

TEST_F(HtmlParameterPages, BothActionsStampTheSession) {
  const SessionRef session = FindSession(system.session, administrator);
  // Set back to 0 before each request, so each action has to make its own stamp and cannot pass on
  // that of the other.
  session.entry->LastTick = 0;
  SetHtml(administrator);
  EXPECT_NE(session.entry->LastTick, 0u);
  session.entry->LastTick = 0;
  UpdateHtml(administrator, "");
  EXPECT_NE(session.entry->LastTick, 0u);
}

TEST_F(HtmlParameterPages, OnlyAnAdministratorsSessionGetsThePagesAndNothingChanges) {
  const THtmlData before = Data();
  // The whole text of the file is kept, so a write to any section would be noticed, not just one
  // to the texts.
  const std::string file = testing::ReadFile(system.store.config.Get()->DataIniFile);
  // Each session is tried on both actions, and the description that comes with it identifies it in
  // a failure.
  for (const auto& [what, session] : site.OtherSessions()) {
    EXPECT_EQ(SetHtml(session).Content, site.CannotAccess()) << what;
    EXPECT_EQ(UpdateHtml(session, "&BodyBgcolor=%23000000").Content, site.CannotAccess()) << what;
  }
  EXPECT_EQ(Data(), before);
  EXPECT_EQ(testing::ReadFile(system.store.config.Get()->DataIniFile), file);
  EXPECT_NE(site.Log().find(" : === Cannot Access ===\r\n"), std::string::npos);
}

// A set is published once it is written, and an update that comes while an earlier one is still
// writing waits for it: the file is written in the order in which pages see the sets.
TEST_F(HtmlParameterPages, AnUpdateWaitsUntilTheEarlierOneIsWritten) {
  // A second administrator session beside the first, so that the two updates come from different
  // sessions.
  const std::string second = site.SessionFor(kAdministrator, 0);
  // Declared outside the block because the threads can finish only after the lock is released at
  // its end; joining them inside would wait for ever.
  std::thread first, next;
  {
    // Holding the lock of the data file stops the first update at its write, which opens the gap
    // that the second one must not slip through.
    std::lock_guard held(system.store.dataIniLock);
    first = std::thread([&] { UpdateHtml(administrator, "&BodyBgcolor=%23AAAAAA"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first is held up in its write
    next = std::thread([&] { UpdateHtml(second, "&BodyBgcolor=%23BBBBBB"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Neither text may be visible yet, because a set is published only after it is written. If a
    // thread has not come that far in the time given, the default still stands, so a slow machine
    // cannot make this fail.
    EXPECT_EQ(Stored("BodyBgcolor"), "#FFFFFF");
  }
  first.join();
  next.join();
  // The test does not insist on which update came last, only that the file and the memory agree
  // about it.
  EXPECT_EQ(DataIni().ReadString("_HTML_", "BodyBgcolor", "missing"), Stored("BodyBgcolor"));
}

// Two administrators' updates race with each other and with pages being built: every reader sees
// one whole set of texts with the tags built from it, and the file ends up with the set in memory.
TEST_F(HtmlParameterPages, PagesSeeTheOldSetOrTheNewOneAndTheFileEndsAsMemory) {
  const std::string second = site.SessionFor(kAdministrator, 0);
  // The two forms differ in three texts at once, so a set mixed from both would equal neither.
  const std::string formA = "&BodyBgcolor=%23AAAAAA&BodyTextcolor=%23AAAAAA&TableBorder=1";
  const std::string formB = "&BodyBgcolor=%23BBBBBB&BodyTextcolor=%23BBBBBB&TableBorder=2";
  // Each form is posted once to learn the set it produces. This also means that the readers find
  // set B from the start and never the defaults, which they would report as torn.
  UpdateHtml(administrator, formA);
  const THtmlData setA = Data();
  UpdateHtml(administrator, formB);
  const THtmlData setB = Data();

  // Starts at the number of writer threads; the readers stop when it reaches 0, so the two must be
  // changed together.
  std::atomic<int> writing{2};
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (const auto& writer : {std::pair{administrator, formA}, std::pair{second, formB}}) {
    // Session and form are copied into the thread, because writer refers to an element of a list
    // that is gone once the loop ends.
    threads.emplace_back([&, session = writer.first, form = writer.second] {
      // Each writer alternates between the forms, its own on even rounds and the other on odd
      // ones, so both sessions write both sets, 50 updates each.
      for (int i = 0; i < 50; ++i) UpdateHtml(session, i % 2 == 0 ? form : (form == formA ? formB : formA));
      --writing;
    });
  }
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&] {
      // The check comes before the condition, so each reader looks at least once even if the
      // writers are already done.
      do {
        // Data and tags are read from one snapshot; two separate calls to Get could straddle an
        // update and report a mismatch that no page would see.
        const auto page = system.store.page.Get();
        if (!(page->Data == setA || page->Data == setB) || page->Tags != BuildPageTags(page->Data)) torn = true;
      } while (writing > 0);
    });
  }
  // After this no thread runs any more, so torn, the set in memory and the file are final when
  // they are compared.
  for (std::thread& thread : threads) thread.join();

  EXPECT_FALSE(torn);
  const THtmlData last = Data();
  const IniFile ini = DataIni();
  for (const std::string& name : kFieldNames)
    EXPECT_EQ(ini.ReadString("_HTML_", name, "missing"), HtmlText(last, name)) << name;
}

}  // namespace
}  // namespace cubbet
