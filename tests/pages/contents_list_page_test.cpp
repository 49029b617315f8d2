/*
 * Checks the HTML of the contents list page, mostly as whole strings, first by calling the page
 * function and then through its handler. The fixture sets up cubbet 4, writes its Content.dat from
 * encoded records and opens sessions of the kind a test needs. Expected texts call the same
 * helpers as the page for menus, send forms and tags, so a mismatch points at the list's own
 * markup or at which parts appear and in what order. A derived fixture posts to the handler, where
 * access checks and the session's time stamp come in.
 */
#include "pages/contents_list_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chrome/action_menu.h"
#include "chrome/page_chrome.h"
#include "pages/send_forms.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_record.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_table.h"
#include "support/open_site.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Row and the expected headings spell this number out as 4, so changing it here alone breaks them.
constexpr int kCubbet = 4;

// IsFile and FileName keep their defaults; the list links such a record by its number, so content
// 1 becomes 1.txt.
ContentRecord Text(int number, std::string title, std::string name, TDateTime at) {
  ContentRecord content;
  content.Number = number;
  content.Title = std::move(title);
  content.Name = std::move(name);
  content.DateTime = at;
  return content;
}

// With IsFile set, the link comes from FileName instead of the number: content 2 with photo.jpg is
// listed as photo.jpg, not 2.txt.
ContentRecord File(int number, std::string title, std::string name, TDateTime at, std::string fileName) {
  ContentRecord content = Text(number, std::move(title), std::move(name), at);
  content.IsFile = true;
  content.FileName = std::move(fileName);
  return content;
}

// One-digit hour, minute and second: the list pads the last two but not the hour, giving 7:04:09.
const TDateTime kMorning = EncodeDateTime({2003, 11, 18, 7, 4, 9, 0});
// A time of exactly midnight is listed as the date alone, 2003/11/19.
const TDateTime kMidnight = EncodeDateTime({2003, 11, 19, 0, 0, 0, 0});
const TDateTime kEvening = EncodeDateTime({2003, 11, 20, 21, 30, 0, 0});

class ContentsList : public ::testing::Test {
 protected:
  // With the limit at 10, cubbets 3, 4 and 5 are in range, and 11 serves as a number above it in
  // the handler's tests.
  ContentsList() {
    site.system->store.config.Update([](TConfig& c) { c.MaxCubbet = 10; });
    Claim(kCubbet);
  }

  CubbetSystem& system() { return *site.system; }

  // A cubbet in use with the header of an empty Content.dat.
  void Claim(int number) {
    system().store.cubbets.Install(number)->record.Update([](CubbetRecord& r) {
      r.Name = "Box";
      r.UsedFlag = true;
    });
    // Has to come before Store, which puts Content.dat in this folder.
    std::filesystem::create_directories(CubbetFolderPath(system().store, number));
    Store(number, {});
  }

  // Content.dat holding these contents, oldest first, and a record that counts them.
  void Store(int number, const std::vector<ContentRecord>& contents) {
    // The header fills one record's length, so three contents make a file of four record lengths.
    // Passing the length keeps zero bytes that a plain C string would end at.
    std::string index(EncodeIndexHeader("2003/11/01").data(), kContentRecordSize);
    for (const ContentRecord& content : contents) index.append(EncodeContentRecord(content).data(), kContentRecordSize);
    testing::WriteFile(CubbetFolderPath(system().store, number) + "/Content.dat", index);
    Change(number, [&](CubbetRecord& r) { r.CurrentFiles = static_cast<std::int32_t>(contents.size()); });
  }

  template <class Change_>
  void Change(int number, Change_ change) {
    // Declared before the guard, so the lock is released before this handle to the slot goes away.
    const auto slot = system().store.cubbets.Slot(number);
    std::lock_guard guard(slot->CubbetLock());
    slot->record.Update(change);
  }

  std::string Session(std::uint8_t kind, int current = kCubbet, bool viaBbs = false) {
    const std::string text = site.SessionFor(kind, current);
    // SessionFor returns only the session's text, so the entry is looked up again to set the flag
    // on it.
    FindSession(system().session, text).entry->ViaBbs = viaBbs;
    return text;
  }

  // Calls the page without the handler's access check, which is how a visitor or the owner of
  // another cubbet can be shown a list here. The session goes in twice, as the looked-up entry and
  // as the raw text.
  std::string List(const std::string& session, int number = kCubbet) {
    return ContentsListPage(system(), FindSession(system().session, session), number, session);
  }

  std::string ContentsTag() { return system().store.page.Get()->Tags.ContentsTag; }

  // Fixed to kCubbet, so it fits only lists of that cubbet.
  std::string SendForms(const std::string& session) {
    return SendTextForm(system(), kCubbet, session) + "<HR>\r\n" + SendFileForm(system(), kCubbet, session);
  }

  // GoogleTest builds a new fixture for each test, so every test starts with its own site object.
  testing::OpenSite site;
};

// Nothing is escaped here: callers pass title, shown name and sender as they should appear in the
// HTML, and the link already percent-encoded. A sender left empty in the record is expected as
// <BR>. The check box carries the content's number as its name, so the posted delete form tells
// which contents were ticked.
std::string Row(const std::string& session, int number, const std::string& title, const std::string& link,
                const std::string& shown, const std::string& sender, const std::string& when, bool checkBox) {
  const std::string n = std::to_string(number);
  return "<TR>\r\n"
         "<TD><A HREF=\"JavaScript:GetContent(" +
         session + ", 4, " + n + ")\">" + n + " : " + title + "</A></TD>" + "<TD><A HREF=\"./" + link +
         "?Session=" + session + "&CubbetNo=4&Content=" + n + "\"> " + shown + "</A></TD>\r\n" + "<TD>" + sender +
         "</TD><TD>" + when + "</TD>\r\n" +
         (checkBox ? "<TD> <INPUT type=\"checkbox\" name=\"" + n + "\" value=\"ON\">削除 </TD>\r\n"_sj : "") +
         "</TR>\r\n";
}

// The fields have no values because GetContent fills them when a title is clicked. The form stands
// after the delete form, not inside it, as HTML forms cannot be nested.
const std::string kContentForm =
    "<FORM NAME=\"ContentForm\" METHOD=\"POST\" ACTION=\"./GetContent\" TARGET=\"ContentsWindow\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"Session\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\">\r\n"
    "<INPUT TYPE=\"hidden\" NAME=\"Content\">\r\n"
    "</FORM>\r\n";

// No session is opened: the forms copy the text 123 into their hidden field as given.
TEST_F(ContentsList, TheSendFormsPostToTheirActionsWithTheSessionAndTheCubbet) {
  const std::string hidden =
      "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"123\">\r\n"
      "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"4\">\r\n";
  const std::string senderRows =
      "<TR><TD WIDTH=80>タイトル</TD> <TD WIDTH=400><INPUT TYPE=\"text\" SIZE=80 NAME=\"Title\"></TD></TR>\r\n"
      "<TR><TD>送信者ハンドル</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"Name\"></TD></TR>\r\n"
      "<TR><TD>送信者 E-Mail</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"EMail\"></TD></TR>\r\n"_sj;
  EXPECT_EQ(SendTextForm(system(), kCubbet, "123"),
            PageTitle(system().store, "テキストの送信"_sj) +
                "<FORM METHOD=\"POST\" ACTION=\"./PutText\" NAME=\"form_1\">\r\n" + hidden + ContentsTag() +
                senderRows +
                "<TR><TD>参照HomePage URL</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"URL\"></TD></TR>\r\n"
                "<TR><TD>テキスト記入欄</TD>\r\n"
                "<TD><TEXTAREA NAME=\"Message\" ROWS=\"10\" COLS=\"60\" WRAP=\"soft\"></TEXTAREA></TD></TR>\r\n"
                "</TABLE>\r\n"_sj +
                SubmitResetBar() + "</FORM>\r\n");
  // The file form needs multipart/form-data, since with the default encoding a browser sends only
  // the file's name and not its bytes.
  EXPECT_EQ(SendFileForm(system(), kCubbet, "123"),
            PageTitle(system().store, "ファイルの送信"_sj) +
                "<FORM METHOD=\"POST\" ACTION=\"./PutFile\" ENCTYPE=\"multipart/form-data\" NAME=\"form_1\">\r\n" +
                hidden + ContentsTag() + senderRows +
                "<TR><TD>送信ファイル名</TD> <TD><INPUT TYPE=\"file\" SIZE=80 NAME=\"FName\"></TD></TR>\r\n"
                "</TABLE>\r\n"_sj +
                SubmitResetBar() + "</FORM>\r\n");
}

// The script reaches the fields by name, so the form and field names here must match kContentForm.
// The list page itself does not contain the script; the handler puts it in the head.
TEST_F(ContentsList, TheHeadScriptFillsAndPostsTheContentForm) {
  EXPECT_EQ(GetContentScript(),
            "<SCRIPT LANGUAGE=\"JavaScript\"><!---\r\n"
            "function GetContent(sid, lno, cno){\r\n"
            "document.ContentForm.Session.value=sid;\r\n"
            "document.ContentForm.CubbetNo.value=lno;\r\n"
            "document.ContentForm.Content.value=cno;\r\n"
            "document.ContentForm.submit();\r\n"
            "}\r\n"
            "//--->\r\n"
            "</SCRIPT>\r\n");
}

// With no contents, the content form and the delete bar are left out as well, even for the owner.
TEST_F(ContentsList, AnEmptyCubbetSaysSoInPlaceOfTheTable) {
  const std::string owner = Session(kOwner);
  EXPECT_EQ(List(owner),
            "<H3>カベット # 4 コンテンツリスト : 何も入っていません</H3>\r\n<HR>\r\n"_sj + SendForms(owner) +
                "<HR>\r\n" +
                ActionMenu(owner, kCubbet,
                           MenuButton::Plaza | MenuButton::Logoff | MenuButton::Setting | MenuButton::Cancel));
}

TEST_F(ContentsList, TheOwnerSeesTheNewestFirstWithCheckBoxesAndTheDeleteBar) {
  // The numbers skip from 2 to 7, so a row numbered by its position instead of its record would
  // show up. The second record also has no sender and a midnight time.
  Store(kCubbet, {Text(1, "Hello", "Taro", kMorning), File(2, "写真"_sj, "", kMidnight, "photo.jpg"),
                  Text(7, "Last", "Hanako", kEvening)});
  const std::string owner = Session(kOwner);
  // The delete form opens before the table and closes after the button bar, so that the check
  // boxes in the rows are posted with it.
  const std::string expected =
      PageTitle(system().store, "カベット # 4 コンテンツリスト"_sj) +
      "<FORM METHOD=\"POST\" ACTION=\"./DeleteCont\">\r\n" + "<INPUT TYPE=\"hidden\" NAME=\"Session\" VALUE=\"" +
      owner + "\">\r\n" + "<INPUT TYPE=\"hidden\" NAME=\"CubbetNo\" VALUE=\"4\">\r\n" + ContentsTag() +
      Row(owner, 7, "Last", "7.txt", "7.txt", "Hanako", "2003/11/20 21:30:00", true) +
      Row(owner, 2, "写真"_sj, "photo.jpg", "photo.jpg", "<BR>", "2003/11/19", true) +
      Row(owner, 1, "Hello", "1.txt", "1.txt", "Taro", "2003/11/18 7:04:09", true) + "</TABLE>\r\n" +
      "<P><TABLE BORDER=5 BORDERCOLOR=skyblue><TR><TD>\r\n"
      "<TABLE><TR>\r\n" +
      "<TD WIDTH=80> <INPUT TYPE=\"submit\" VALUE=\"Ｄｅｌｅｔｅ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
      "onMouseOver=\"window.status='チェックしたコンテンツの削除実行'\" onMouseOut=\"window.status=''\"> </TD>\r\n"
      "<TD WIDTH=80> <INPUT TYPE=\"reset\" value=\"Ｒｅｓｅｔ\" STYLE=\"HEIGHT: 22px; WIDTH: 80px\" "
      "onMouseOver=\"window.status='設定内容をクリア'\" onMouseOut=\"window.status=''\"> </TD>\r\n"_sj
      "</TR></TABLE>\r\n"
      "</TD></TR></TABLE></P>\r\n"
      "</FORM>\r\n" +
      kContentForm + "<HR>\r\n" + SendForms(owner) + "<HR>\r\n" +
      ActionMenu(owner, kCubbet, MenuButton::Plaza | MenuButton::Logoff | MenuButton::Setting | MenuButton::Cancel);
  EXPECT_EQ(List(owner), expected);
}

// Without the right to delete, the table has no form around it, and the menu lacks Setting and
// Cancel.
TEST_F(ContentsList, ASharedSessionGetsTheSendFormsButNoCheckBoxes) {
  Store(kCubbet, {Text(1, "Hello", "Taro", kMorning)});
  const std::string shared = Session(kShared);
  EXPECT_EQ(List(shared), PageTitle(system().store, "カベット # 4 コンテンツリスト"_sj) + ContentsTag() +
                              Row(shared, 1, "Hello", "1.txt", "1.txt", "Taro", "2003/11/18 7:04:09", false) +
                              "</TABLE>\r\n" + kContentForm + "<HR>\r\n" + SendForms(shared) + "<HR>\r\n" +
                              ActionMenu(shared, kCubbet, MenuButton::Plaza | MenuButton::Logoff));
}

TEST_F(ContentsList, TheSendPartFollowsTheRoomLeftAndTheRightToAddContents) {
  const std::string sizeMessage = "<H3>コンテンツのトータルサイズが許容値を超えているので追加できません</H3>\r\n"_sj;
  const std::string forbidden = "<H3>一般のコンテンツ持ち込みは禁止されています</H3>\r\n"_sj;
  // Marks the cases that expect the send forms; their real text depends on the session, which is
  // opened only in the loop.
  const std::string forms = "forms";
  const MenuButtons visitorMenu = MenuButton::Plaza | MenuButton::Logoff;
  const MenuButtons ownerMenu = visitorMenu | MenuButton::Setting | MenuButton::Cancel;
  const MenuButtons administratorMenu = visitorMenu | MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  const struct {
    const char* what;
    std::uint8_t kind;
    // The cubbet the session is bound to. Setting and Cancel appear only when it is the listed
    // one, for an administrator too, while an owner or administrator bound to cubbet 3 still gets
    // the send forms.
    int current;
    bool publicWrite;
    // Counted in units of 1,048,576 bytes, with 0 for no limit.
    std::int32_t maxSize;
    // Counted in bytes. Against a MaxSize of 1, 1,048,575 still leaves room, while 1,048,576
    // already brings the size message: reaching the limit is enough.
    std::int32_t currentSize;
    std::string sendPart;
    MenuButtons menu;
  } cases[] = {
      {"visitor, public writing off", kVisitor, kCubbet, false, 0, 0, forbidden, visitorMenu},
      {"visitor, public writing on", kVisitor, kCubbet, true, 0, 0, forms, visitorMenu},
      {"shared, public writing off", kShared, kCubbet, false, 0, 0, forms, visitorMenu},
      {"owner, no size limit", kOwner, kCubbet, false, 0, 2'000'000'000, forms, ownerMenu},
      {"owner, one byte of room", kOwner, kCubbet, false, 1, 1'048'575, forms, ownerMenu},
      {"owner, limit reached", kOwner, kCubbet, false, 1, 1'048'576, sizeMessage, ownerMenu},
      {"visitor with public writing, limit passed", kVisitor, kCubbet, true, 1, 2'000'000, sizeMessage, visitorMenu},
      {"owner of another cubbet", kOwner, 3, false, 0, 0, forms, visitorMenu},
      {"administrator of another cubbet", kAdministrator, 3, false, 0, 0, forms, administratorMenu},
      {"administrator in the cubbet", kAdministrator, kCubbet, false, 0, 0, forms, administratorMenu | ownerMenu},
  };
  for (const auto& c : cases) {
    // Each case sets all three fields, so nothing carries over from the case before. CurrentSize
    // is set by hand while the cubbet stays empty, hence the same heading throughout.
    Change(kCubbet, [&](CubbetRecord& r) {
      r.PublicWrite = c.publicWrite;
      r.MaxSize = c.maxSize;
      r.CurrentSize = c.currentSize;
    });
    const std::string session = Session(c.kind, c.current);
    EXPECT_EQ(List(session), "<H3>カベット # 4 コンテンツリスト : 何も入っていません</H3>\r\n<HR>\r\n"_sj +
                                 (c.sendPart == forms ? SendForms(session) : c.sendPart) + "<HR>\r\n" +
                                 ActionMenu(session, kCubbet, c.menu))
        << c.what;
  }
}

// A session with ViaBbs set gets a menu of Logoff alone, placed between the list and the send
// part, and no menu at the end of the page.
TEST_F(ContentsList, ABbsSessionHasNoNumberInTheHeadingAndItsLogoffMenuAfterTheList) {
  const std::string bbs = Session(kVisitor, kCubbet, true);
  const std::string logoff = ActionMenu(bbs, kCubbet, MenuButton::Logoff);
  const std::string forbidden = "<H3>一般のコンテンツ持ち込みは禁止されています</H3>\r\n"_sj;
  EXPECT_EQ(List(bbs),
            "<H3>コンテンツリスト : 何も入っていません</H3>\r\n"_sj + logoff + "<HR>\r\n" + forbidden + "<HR>\r\n");

  // Once there are contents, the menu follows the content form instead of the heading.
  Store(kCubbet, {Text(1, "Hello", "Taro", kMorning)});
  EXPECT_EQ(List(bbs), PageTitle(system().store, "コンテンツリスト"_sj) + ContentsTag() +
                           Row(bbs, 1, "Hello", "1.txt", "1.txt", "Taro", "2003/11/18 7:04:09", false) +
                           "</TABLE>\r\n" + kContentForm + logoff + "<HR>\r\n" + forbidden + "<HR>\r\n");
}

// The link encodes the bytes of the Shift_JIS name: 表 is 95 5C, whose second byte is also the
// ASCII backslash, and becomes %95%5C. A space turns into %20 in the link but &nbsp; in the shown
// text.
TEST_F(ContentsList, StoredTextsAreEscapedAndAFileNameIsPercentEncodedInItsLink) {
  Store(kCubbet, {File(3, "<b>A&B</b>", "\"Jo\" <x>", kMorning, "my file&<表>.txt"_sj)});
  const std::string owner = Session(kOwner);
  EXPECT_NE(List(owner).find(Row(owner, 3, "&lt;b&gt;A&amp;B&lt;/b&gt;", "my%20file%26%3C%95%5C%3E.txt",
                                 "my&nbsp;file&amp;&lt;表&gt;.txt"_sj, "&quot;Jo&quot;&nbsp;&lt;x&gt;",
                                 "2003/11/18 7:04:09", true)),
            std::string::npos);
}

// The session stands unquoted among the arguments of GetContent, so it must be a number there.
// This text is not one and is written as 0, while cubbet 4 and content 3 follow unchanged.
TEST_F(ContentsList, OnlyANumberStandsForTheSessionInTheScriptOfALink) {
  Store(kCubbet, {File(3, "t", "n", kMorning, "a.txt")});
  const std::string page = List("1);alert(document.cookie");
  EXPECT_NE(page.find("<A HREF=\"JavaScript:GetContent(0, 4, 3)\">"), std::string::npos);
  EXPECT_EQ(page.find("GetContent(1);alert"), std::string::npos);
}

TEST_F(ContentsList, AnIndexThatCannotBeOpenedShowsTheHeadingAndAnErrorLine) {
  Store(kCubbet, {Text(1, "Hello", "Taro", kMorning)});
  // The record still counts one content after its index is gone, so the page takes the heading of
  // a filled list and then fails to read it. The send part and the menu still follow.
  std::filesystem::remove_all(CubbetFolderPath(system().store, kCubbet));
  const std::string owner = Session(kOwner);
  EXPECT_EQ(List(owner),
            PageTitle(system().store, "カベット # 4 コンテンツリスト"_sj) +
                "<B>*** 内容一覧を読み出せません ***</B><HR>\r\n"_sj + "<HR>\r\n" + SendForms(owner) + "<HR>\r\n" +
                ActionMenu(owner, kCubbet,
                           MenuButton::Plaza | MenuButton::Logoff | MenuButton::Setting | MenuButton::Cancel));
}

TEST_F(ContentsList, ACubbetReleasedWhileThePageWaitedForItsLockShowsNoContents) {
  Store(kCubbet, {Text(1, "Hello", "Taro", kMorning)});
  const auto slot = system().store.cubbets.Slot(kCubbet);
  {
    // The block ends before List is called, because the page waits for this same lock.
    std::lock_guard guard(slot->CubbetLock());
    // Content.dat stays on disk, so only this mark keeps Hello off the page. Setting it beforehand
    // gives the state a waiting page would find, without a second thread.
    slot->MarkReleased();
  }
  const std::string list = List(Session(kOwner));
  EXPECT_NE(list.find("<B>*** 内容一覧を読み出せません ***</B><HR>\r\n"_sj), std::string::npos);
  EXPECT_EQ(list.find("Hello"), std::string::npos);
}

class ContentsAction : public ContentsList {
 protected:
  // Sends the form through the handler, so session and cubbet number arrive as text and are
  // checked there.
  Response Post(const std::string& form) { return site.Run(ContentsHandler, site.Post("/Contents", form)); }
};

TEST_F(ContentsAction, RefusesEveryoneButTheAdministratorAndTheOwnerOfTheCubbet) {
  // Gives number 11 a slot, so that its refusal comes from MaxCubbet and not from a missing slot.
  site.system->store.cubbets.Install(11);  // above MaxCubbet
  // For cubbets 0, 11 and 5 the session is an administrator's and bound to that same number, which
  // leaves the number as the only ground for refusal.
  const struct {
    const char* what;
    std::string session;
    // Kept as text so that an empty number and 4a can be posted; 4a must not pass as 4.
    std::string cubbetNo;
  } cases[] = {
      {"no session", "", "4"},
      {"unknown session", "99999999", "4"},
      {"no cubbet number", Session(kOwner), ""},
      {"cubbet number not a number", Session(kOwner), "4a"},
      {"cubbet 0", Session(kAdministrator, 0), "0"},
      {"cubbet above MaxCubbet", Session(kAdministrator, 11), "11"},
      {"empty slot", Session(kAdministrator, 5), "5"},
      {"shared session", Session(kShared), "4"},
      {"visitor session", Session(kVisitor), "4"},
      {"session not bound yet", Session(kNotYetBound, 0), "4"},
      {"owner of cubbet 3 asking for 4", Session(kOwner, 3), "4"},
  };
  for (const auto& c : cases) {
    const Response response = Post("Session=" + c.session + "&CubbetNo=" + c.cubbetNo);
    EXPECT_EQ(response.Content, site.CannotAccess()) << c.what;
    const SessionRef session = FindSession(system().session, c.session);
    // The first two cases have no session to look at.
    if (session) {
      // A refused request must leave the stamp at the 0 it had when the session was opened.
      EXPECT_EQ(session.entry->LastTick, 0u) << c.what;
    }
  }
  // Looked at once after the loop, so it shows that refusals are logged but not which case wrote
  // the line.
  EXPECT_NE(site.Log().find("=== Cannot Access ==="), std::string::npos);
}

TEST_F(ContentsAction, ShowsTheListPageAndStampsTheSession) {
  // The same for both cases, as nothing in it depends on the session.
  const std::string head = "<HTML><HEAD><TITLE>List of Cubbet Contents</TITLE>\r\n" + GetContentScript() +
                           "</HEAD>\r\n" + system().store.page.Get()->Tags.BodyTag + PageBanner(system().store) +
                           "<H3>カベット # 4 コンテンツリスト : 何も入っていません</H3>\r\n<HR>\r\n"_sj;
  const MenuButtons visitorMenu = MenuButton::Plaza | MenuButton::Logoff;
  const MenuButtons administratorMenu = visitorMenu | MenuButton::Config | MenuButton::SetHtml | MenuButton::SystemLog;
  const struct {
    const char* what;
    std::uint8_t kind;
    int current;
    MenuButtons menu;
  } cases[] = {
      {"owner", kOwner, kCubbet, visitorMenu | MenuButton::Setting | MenuButton::Cancel},
      {"administrator of another cubbet", kAdministrator, 3, administratorMenu},
  };
  for (const auto& c : cases) {
    const std::string session = Session(c.kind, c.current);
    const Response response = Post("Session=" + session + "&CubbetNo=4");
    EXPECT_EQ(response.Content,
              head + SendForms(session) + "<HR>\r\n" + ActionMenu(session, kCubbet, c.menu) + "</BODY></HTML>\r\n")
        << c.what;
    // Looked up again after the request, since the handler stamps the entry in the table.
    EXPECT_NE(FindSession(system().session, session).entry->LastTick, 0u) << c.what;
  }
}

}  // namespace
}  // namespace cubbet
