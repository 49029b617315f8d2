// The display window: one content with GetContent, a run of them with AllContent.
#include "pages/content_display_page.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "chrome/page_chrome.h"
#include "pages/cubbet_in_use.h"
#include "pages/delete_content_page.h"
#include "pages/navigation_bar.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "support/session_marks.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::kCubbetInUse;

// Both flags together, for a bar that offers no step. Flags of 0 mean that both ways are open, as
// for content 2 of three.
constexpr NavigationFlags kNeitherWay = kNoOlderContent | kNoNewerContent;
const std::string kOneTitle = "<TITLE>Display Content</TITLE>";
const std::string kRunTitle = "<TITLE>Display All ontent</TITLE>";
// The _sj literals hold Japanese text in the code page the pages are sent in, so the comparisons
// with the handlers' output are byte for byte.
const std::string kNoContent = "<H3>コンテンツが存在しません</H3>\r\n"_sj;
const std::string kFocusScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
    "<!---\r\n"
    "self.focus()\r\n"
    "//--->\r\n"
    "</SCRIPT>\r\n";
// A moment with no time part. The pages show such a date as "2003/11/18" alone, while other
// moments get their time as well, as in "2003/11/20 9:05:33".
const TDateTime kMidnight = EncodeDateTime({2003, 11, 18, 0, 0, 0, 0});

// Sets just the four texts that a sender gives. DateTime stays unset here because Add stamps the
// record from the test clock.
ContentRecord Text(std::string title, std::string name, std::string email = "", std::string url = "") {
  ContentRecord record;
  record.Title = std::move(title);
  record.Name = std::move(name);
  record.EMail = std::move(email);
  record.URL = std::move(url);
  return record;
}

// Title and sender are fixed, so the expected file blocks can name "photo" and "Taro" without
// being told.
ContentRecord File(std::string fileName) {
  ContentRecord record = Text("photo", "Taro");
  record.IsFile = true;
  record.FileName = std::move(fileName);
  return record;
}

// The rows that every block begins with.
std::string HeadRows(int number, const std::string& titlePart, const std::string& senderPart, const std::string& date) {
  // The title and sender parts go in as they are: the caller passes them already escaped, and
  // wrapped in their link where one is expected.
  return "<TR><TD width=150>番号</TD><TD>"_sj + std::to_string(number) + "</TD></TR>\r\n" +
         "<TR><TD width=150>タイトル</TD><TD>"_sj + titlePart + "</TD></TR>\r\n" +
         "<TR><TD width=150>送信者</TD><TD>"_sj + senderPart + "</TD></TR>\r\n" +
         "<TR><TD width=150>送信日時</TD><TD>"_sj + date + "</TD></TR>\r\n";
}

std::string TextBlock(int number, const std::string& titlePart, const std::string& senderPart, const std::string& date,
                      const std::string& message) {
  // The first row end closes the small table of head rows, and the message then gets a row of its
  // own. The message must already be in its shown form, with tags and line breaks converted.
  return HeadRows(number, titlePart, senderPart, date) + "</TABLE></TD></TR>\r\n<TR><TD>\r\n" + message +
         "\r\n</TD></TR>\r\n";
}

// A text file that the test writes while the display reads it: a pipe in the text's place, whose
// reader waits until the test has written the text and closed its end.
class TextInThePipe {
 public:
  // The stored text has to go first, as mkfifo fails on a path that exists. From then on a reader
  // that opens the path blocks until a writer appears, which lets the test stop the display in the
  // middle of its work.
  explicit TextInThePipe(const std::string& path) : path_(path) {
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
  }
  // Lets a reader go, however the test ends.
  ~TextInThePipe() {
    // Opening a pipe for reading and writing succeeds on Linux without a partner, so this also
    // frees a reader that is still blocked in its open. The close that follows gives that reader
    // an end of file. After Finish the path may already be deleted, in which case the open fails
    // and there is nothing to close.
    if (writer_ < 0) writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (writer_ >= 0) ::close(writer_);
  }
  // Copying is ruled out because two objects would close the same descriptor.
  TextInThePipe(const TextInThePipe&) = delete;
  TextInThePipe& operator=(const TextInThePipe&) = delete;

  // True once a reader has opened the pipe, within a few seconds: it then waits in its read.
  bool AwaitReader() {
    // A non-blocking open for writing fails as long as nobody has the pipe open for reading, so
    // the first success proves that a reader has arrived. The limit is 1000 tries with 5 ms
    // between them, about 5 seconds.
    for (int attempt = 0; attempt < 1000 && writer_ < 0; ++attempt) {
      writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return writer_ >= 0;
  }
  // Writes the text and closes the pipe, which ends the reader's read.
  void Finish(const std::string& text) {
    // Needs a successful AwaitReader first, as that is what opens the writer's end. The text
    // should be short enough for the pipe's buffer, because the descriptor does not block and a
    // longer one could be written in part.
    EXPECT_EQ(::write(writer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer_);
    // Marks the end as closed, so that the destructor does not close the same number again when it
    // may already belong to another open file.
    writer_ = -1;
  }

 private:
  std::string path_;
  // The writer's end of the pipe, or -1 while it is not open.
  int writer_ = -1;
};

// Fixture for both handlers. It stores contents, posts requests as the cubbet's owner unless told
// otherwise, and builds the whole expected page for an exact comparison. Banner, title and bar
// come from the same functions that the program offers, so these tests check where they stand and
// with which arguments, not their inner markup.
class Display : public testing::CubbetInUse {
 protected:
  // The cubbet's name has angle brackets, spaces and an ampersand, so every full page comparison
  // also checks that the name is escaped in the page title.
  explicit Display(Deployment deployment = {}) : CubbetInUse(std::move(deployment)) {
    Change([](CubbetRecord& r) { r.Name = "<箱> & Co"_sj; });
    owner = Session(kOwner);
  }

  // Stores a content as the store handlers do, at the test clock's moment; its number is the next one.
  void Add(ContentRecord record, const std::string& data) {
    // Overwrites any date in the record, so a test that wants another date must move the clock
    // before it calls Add, as AddOneTwoThree does.
    record.DateTime = system().Now();
    // A failed ASSERT leaves only this helper and not the calling test, which then goes on and
    // fails at its own comparisons.
    ASSERT_TRUE(PutContent(system(), *system().store.cubbets.SlotWithRecord(kCubbetInUse), kCubbetInUse, record, data));
  }

  // Empties the cubbet and stores one file as content 1, with the OBJECT tag on or off.
  void StoreTheOnlyFile(bool objectTag, const std::string& fileName, const std::string& data) {
    // The folder, the index and the record's FileNumber are reset together, so that numbering
    // starts again. A loop can then store one file per case and expect Content=1 in the links each
    // time.
    std::filesystem::remove_all(FolderPath());
    std::filesystem::create_directory(FolderPath());
    CreateContentIndex(FolderPath(), "2003/11/01");
    Change([&](CubbetRecord& r) {
      r.ObjectTag = objectTag;
      r.FileNumber = 0;
    });
    Add(File(fileName), data);
  }

  // Contents 1, 2 and 3, content 1 stored at midnight.
  void AddOneTwoThree() {
    // The clock is put back after the first content, so contents 2 and 3 carry the usual test time
    // and only content 1 has a date without a time.
    const TDateTime now = site.now->load();
    site.now->store(kMidnight);
    Add(Text("one", "Taro"), "first");
    site.now->store(now);
    Add(Text("two", "Jiro"), "second");
    Add(Text("three", "Saburo"), "third");
  }

  // The block of content k of AddOneTwoThree.
  static std::string BlockOf(int k) {
    // k runs from 1 to 3 and is not checked. For k = 2 the index is 1, which gives "two", "Jiro"
    // and "second" with the date "2003/11/20 9:05:33".
    const char* const titles[] = {"one", "two", "three"};
    const char* const names[] = {"Taro", "Jiro", "Saburo"};
    const char* const texts[] = {"first", "second", "third"};
    return TextBlock(k, titles[k - 1], names[k - 1], k == 1 ? "2003/11/18" : "2003/11/20 9:05:33", texts[k - 1]);
  }

 public:  // the tests take their addresses
  // An empty session stands for the owner's. The cubbet number is text, so that a test can send
  // something like "4x". Calls through a member pointer get no default arguments and must give all
  // four.
  Response GetContent(const std::string& content, const std::string& to = "", const std::string& session = "",
                      const std::string& cubbetNo = "4") {
    return Show(GetContentHandler, "/GetContent", content, to, session, cubbetNo);
  }
  Response AllContent(const std::string& content, const std::string& to = "", const std::string& session = "",
                      const std::string& cubbetNo = "4") {
    return Show(AllContentHandler, "/AllContent", content, to, session, cubbetNo);
  }

 protected:
  Response Show(PageFunction handler, const std::string& path, const std::string& content, const std::string& to,
                const std::string& session, const std::string& cubbetNo) {
    // The values are put into the form body without encoding, so they must not contain characters
    // with a meaning there, such as "&". An empty direction is sent as an empty To field and not
    // left out.
    return site.Run(handler, site.Post(path, "Session=" + (session.empty() ? owner : session) +
                                                 "&CubbetNo=" + cubbetNo + "&Content=" + content + "&To=" + to));
  }

  std::string Page(const std::string& title, const std::string& rest) {
    // The body tag is read from the store at the time of the call. In the title each space of the
    // cubbet's name becomes &nbsp;, besides the usual escapes.
    return "<HTML><HEAD>" + title + "</HEAD>\r\n" + system().store.page.Get()->Tags.BodyTag + kFocusScript +
           PageBanner(system().store) + PageTitle(system().store, "カベット # 4 ： &lt;箱&gt;&nbsp;&amp;&nbsp;Co"_sj) +
           rest + "</BODY></HTML>\r\n";
  }

  // The page that shows these blocks between two bars for content c.
  std::string ContentsPage(const std::string& title, NavigationFlags flags, int content,
                           const std::vector<std::string>& blocks, const std::string& session = "") {
    // The content number is the one that the bar carries. For GetContent that is the content
    // shown, for AllContent the content asked for: GetContent from 2 with Prev has a bar for 3,
    // AllContent from 2 with Prev has one for 2.
    const auto tags = system().store.page.Get()->Tags;
    const std::string bar = NavigationBar(flags, kCubbetInUse, content, session.empty() ? owner : session);
    std::string rows;
    // Blocks appear in the order given, so the caller lists them newest first. Each one gets its
    // opening row and inner table here and must close both itself.
    for (const std::string& block : blocks) rows += "<TR><TD>\r\n" + tags.ContentsFullTag + block;
    return Page(title, bar + tags.ContentsTag + rows + "</TABLE>\r\n" + bar);
  }

  const SessionEntry& Entry(const std::string& session = "") {
    return *FindSession(system().session, session.empty() ? owner : session).entry;
  }

  bool LockIsFree() {
    // Tries the lock without waiting, so a handler that left it held makes the test fail instead
    // of hang. If the lock is obtained, it is given back on return.
    std::unique_lock lock(system().store.cubbets.SlotWithRecord(kCubbetInUse)->CubbetLock(), std::try_to_lock);
    return lock.owns_lock();
  }

  // The page of content 2 is built while a delete of content 2 is posted: the delete must wait until
  // the page has read the text, or the text file could go between the look-up and the read.
  void ExpectADeleteToWaitForTheText(Response (Display::*show)(const std::string&, const std::string&,
                                                               const std::string&, const std::string&)) {
    AddOneTwoThree();
    // The delete gets its own session, so that what holds it up cannot be the display's session
    // being in use.
    const std::string deleter = Session(kOwner);
    // The destructor of a future from std::async waits for its thread, and locals are destroyed in
    // reverse order. Declaring the futures before the pipe is what makes the pipe go first.
    std::future<std::string> shown;
    std::future<std::string> deleted;
    // Gone before the futures wait for their threads, so that it lets a waiting display go.
    TextInThePipe text(FolderPath() + "/2.txt");
    // No direction is given, so both handlers show content 2 alone and the pipe is the one text
    // they read.
    shown = std::async(std::launch::async, [&] { return (this->*show)("2", "", "", "4").Content; });
    // The delete may be posted only after this. Otherwise it could take the cubbet first and
    // remove the text before the display looked for it.
    ASSERT_TRUE(text.AwaitReader());
    deleted = std::async(std::launch::async, [&] {
      return site.Run(DeleteContHandler, site.Post("/DeleteCont", "Session=" + deleter + "&CubbetNo=4&2=ON")).Content;
    });
    // Still waiting after 200 ms is the wanted result. A correct display cannot fail here on a
    // slow machine, since it keeps the lock until the text is finished below.
    EXPECT_EQ(deleted.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Must come before both get calls: the display waits for this text and the delete waits for
    // the display, so the test would otherwise wait for ever.
    text.Finish("second");
    EXPECT_NE(shown.get().find(BlockOf(2)), std::string::npos);
    EXPECT_NE(deleted.get().find("<H3>1 ヶのコンテンツを削除しました</H3>"_sj), std::string::npos);
  }

  std::string owner;
};

// Numbers grow with age of the cubbet, so Prev leads to the next higher number and Next to the
// next lower one. The direction is compared without regard to case, and an unknown word such as
// "Up" stays on the content asked for.
TEST_F(Display, GetContentStepsToTheNeighboursWithTheWaysThatAreLeft) {
  AddOneTwoThree();
  const testing::CubbetState before = State();
  // The flags describe the content shown, not the one asked for. From 2 with Prev the page shows
  // 3, the newest, so the newer way is closed; from 3 with Next it shows 2 and both ways are open.
  const struct {
    const char* content;
    const char* to;
    int shown;
    NavigationFlags flags;
  } cases[] = {
      {"2", "", 2, 0},
      {"2", "Prev", 3, kNoNewerContent},
      {"2", "Next", 1, kNoOlderContent},
      {"2", "pReV", 3, kNoNewerContent},
      {"2", "NEXT", 1, kNoOlderContent},
      {"2", "Up", 2, 0},
      {"3", "next", 2, 0},
      {"1", "prev", 2, 0},
      {"3", "", 3, kNoNewerContent},
      {"1", "", 1, kNoOlderContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " " + c.to);
    EXPECT_EQ(GetContent(c.content, c.to).Content, ContentsPage(kOneTitle, c.flags, c.shown, {BlockOf(c.shown)}));
  }
  // Looking at contents leaves the cubbet's state as it was; what changes is the session, which is
  // stamped and no longer busy.
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(testing::StampedAndNotBusy(Entry()));
}

TEST_F(Display, BeyondTheEndsOrWithoutSuchANumberThereIsNoContentAndNoBar) {
  AddOneTwoThree();
  // Only GetContent is checked at the ends. AllContent from 3 with Prev still has the current
  // content to show, so it gives a page with content 3.
  EXPECT_EQ(GetContent("3", "Prev").Content, Page(kOneTitle, kNoContent));
  EXPECT_EQ(GetContent("1", "Next").Content, Page(kOneTitle, kNoContent));
  // The starting content itself must exist. From 4 with Next there is no step down to 3, and from
  // 0 with Prev none up to 1.
  const struct {
    const char* content;
    const char* to;
  } missing[] = {{"9", ""}, {"4", "Next"}, {"0", "Prev"}, {"x", ""}, {"", "Next"}};
  for (const auto& c : missing) {
    SCOPED_TRACE(std::string(c.content) + " " + c.to);
    EXPECT_EQ(GetContent(c.content, c.to).Content, Page(kOneTitle, kNoContent));
    EXPECT_EQ(AllContent(c.content, c.to).Content, Page(kRunTitle, kNoContent));
  }
  EXPECT_TRUE(testing::StampedAndNotBusy(Entry()));
}

TEST_F(Display, TheOnlyContentHasNeitherWayToGo) {
  Add(Text("only", "Taro"), "alone");
  const std::string block = TextBlock(1, "only", "Taro", "2003/11/20 9:05:33", "alone");
  EXPECT_EQ(GetContent("1").Content, ContentsPage(kOneTitle, kNeitherWay, 1, {block}));
  EXPECT_EQ(AllContent("1", "Prev").Content, ContentsPage(kRunTitle, kNeitherWay, 1, {block}));
}

// The run includes the current content and reaches to one end. From 2 with Prev it is 3 and 2;
// content 1 is left over, so only the newer way is closed. From 1 with Prev it is 3, 2 and 1,
// nothing is left, and both ways are closed. Without a known direction both are closed too,
// although neighbours exist.
TEST_F(Display, AllContentShowsTheCurrentContentWithAllNewerOrAllOlderOnesNewestFirst) {
  AddOneTwoThree();
  const testing::CubbetState before = State();
  const struct {
    const char* content;
    const char* to;
    std::vector<int> run;
    NavigationFlags flags;
  } cases[] = {
      {"2", "Prev", {3, 2}, kNoNewerContent},
      {"2", "Next", {2, 1}, kNoOlderContent},
      {"3", "Prev", {3}, kNoNewerContent},
      {"1", "PREV", {3, 2, 1}, kNeitherWay},
      {"3", "next", {3, 2, 1}, kNeitherWay},
      {"1", "Next", {1}, kNoOlderContent},
      // Without a direction, the current content alone.
      {"2", "", {2}, kNeitherWay},
      {"2", "sideways", {2}, kNeitherWay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " " + c.to);
    std::vector<std::string> blocks;
    for (int k : c.run) blocks.push_back(BlockOf(k));
    // The bars keep the number from the request, even where the run begins with another one: from
    // 1 with Prev the first block is 3 but the bars are for 1.
    EXPECT_EQ(AllContent(c.content, c.to).Content, ContentsPage(kRunTitle, c.flags, std::stoi(c.content), blocks));
  }
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(testing::StampedAndNotBusy(Entry()));
}

TEST_F(Display, AMessageIsShownAsTheTagPolicyLeavesItWithItsLineBreaksAsPageLineEnds) {
  const std::string message = "一行目\r\n<b>太字</b> & <script>x</script>\r\nlone\rcr and\nlf\r\n"_sj;
  // Policy 0 leaves tags alone, 1 escapes all markup and turns spaces into &nbsp;, and 2 disarms
  // only the script tags, whose name comes out in capitals. Under each of them a CR LF pair
  // becomes <BR> and a line end, while a lone CR or LF stays as it is. An empty text still gives
  // one <BR>.
  const struct {
    std::uint8_t policy;
    std::string text;
    std::string shown;
  } cases[] = {
      {0, message, "一行目<BR>\r\n<b>太字</b> & <script>x</script><BR>\r\nlone\rcr and\nlf<BR>\r\n"_sj},
      {1, message,
       "一行目<BR>\r\n&lt;b&gt;太字&lt;/b&gt;&nbsp;&amp;&nbsp;&lt;script&gt;x&lt;/script&gt;<BR>\r\n"
       "lone\rcr&nbsp;and\nlf<BR>\r\n"_sj},
      {2, message, "一行目<BR>\r\n<b>太字</b> & &lt;SCRIPT>x&lt;/SCRIPT><BR>\r\nlone\rcr and\nlf<BR>\r\n"_sj},
      {1, "", "<BR>"},
  };
  // The contents pile up from case to case, so the one just stored is the newest and its newer way
  // is closed. Only the first has no older neighbour.
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.policy));
    system().store.config.Update([&](TConfig& config) { config.HtmlTag = c.policy; });
    Add(Text("t", "n"), c.text);
    ++number;
    const std::string block = TextBlock(number, "t", "n", "2003/11/20 9:05:33", c.shown);
    EXPECT_EQ(GetContent(std::to_string(number)).Content,
              ContentsPage(kOneTitle, kNoNewerContent | (number == 1 ? kNoOlderContent : 0), number, {block}));
  }
}

TEST_F(Display, TheTitleAndTheSenderBecomeLinksOnlyForAddressesThatPassTheirChecks) {
  const struct {
    ContentRecord record;
    std::string titlePart;
    std::string senderPart;
  } cases[] = {
      {Text("", ""), "(無題)"_sj, "(不明)"_sj},
      {Text("<題> x"_sj, "太郎"_sj, "MAILTO:taro@example.jp", "HTTP://www.example.jp/a b.html"),
       "<A HREF=\"http://www.example.jp/a b.html\" target=\"_blank\">&lt;題&gt;&nbsp;x</A>"_sj,
       "<A HREF=\"mailto:taro@example.jp\">太郎</A>"_sj},
      {Text("t", "<b>n</b>", "a@bcdefg", "www.example.jp"), "<A HREF=\"http://www.example.jp\" target=\"_blank\">t</A>",
       "<A HREF=\"mailto:a@bcdefg\">&lt;b&gt;n&lt;/b&gt;</A>"},
      // A slash before the first dot, too little after the "@", nothing after the prefix.
      {Text("t", "n", "a@b.jp", "localhost/index.html"), "t", "n"},
      {Text("t", "n", "@example.jp", "https://www.example.jp/"), "t", "n"},
      {Text("t", "n", "mailto:", "http://"), "t", "n"},
      {Text("t", "n", "", "javascript:alert(1)//x.y"), "t", "n"},
      // What passes is escaped for its attribute and always an http or mailto address.
      {Text("t", "n", "x@example.jp\"><script>", "www.example.jp/\"onmouseover=\"alert(1)"),
       "<A HREF=\"http://www.example.jp/&quot;onmouseover=&quot;alert(1)\" target=\"_blank\">t</A>",
       "<A HREF=\"mailto:x@example.jp&quot;&gt;&lt;script&gt;\">n</A>"},
      {Text("t", "n", "", "javascript:alert('x.y')"),
       "<A HREF=\"http://javascript:alert(&#39;x.y&#39;)\" target=\"_blank\">t</A>", "n"},
  };
  // All are stored before the first page is asked for, so case i is content i + 1 and only the
  // first and the last page have a closed way.
  for (const auto& c : cases) Add(c.record, "text");
  const int count = static_cast<int>(std::size(cases));
  for (int number = 1; number <= count; ++number) {
    SCOPED_TRACE(number);
    const auto& c = cases[number - 1];
    const NavigationFlags flags = (number == 1 ? kNoOlderContent : 0) | (number == count ? kNoNewerContent : 0);
    EXPECT_EQ(GetContent(std::to_string(number)).Content,
              ContentsPage(kOneTitle, flags, number,
                           {TextBlock(number, c.titlePart, c.senderPart, "2003/11/20 9:05:33", "text")}));
  }
}

// The block of file content 1 on the page of one content, followed by its embedding row (or none).
std::string FileBlockWithRow(const std::string& session, const std::string& encodedName, const std::string& shownName,
                             const std::string& embeddingRow) {
  // The file link and the object data address both carry session, cubbet and content, since each
  // is a request of its own.
  const std::string query = "Session=" + session + "&CubbetNo=4&Content=1";
  // The same name appears in two forms: percent-encoded in the address, and HTML-escaped with
  // &nbsp; for spaces as the link's text.
  return HeadRows(1, "photo", "Taro", "2003/11/20 9:05:33") + "<TR><TD width=150>ファイル名</TD><TD><A HREF=\"./"_sj +
         encodedName + "?" + query + "\"> " + shownName + "</A></TD></TR>\r\n" + "</TABLE></TD></TR>\r\n" +
         embeddingRow;
}

// The block of file content 1 on the page of one content, embedded with the given type unless empty.
std::string FileBlock(const std::string& session, const std::string& encodedName, const std::string& shownName,
                      const std::string& embeddedType) {
  if (embeddedType.empty()) return FileBlockWithRow(session, encodedName, shownName, "");
  // The encoded name serves here as the FileName field, where the link above has it as the path.
  return FileBlockWithRow(session, encodedName, shownName,
                          "<TR><TD><OBJECT data=\"./ObjectData?Session=" + session + "&CubbetNo=4&Content=1&FileName=" +
                              encodedName + "\" type=\"" + embeddedType + "\" width=\"100%\"></OBJECT></TD></TR>\r\n");
}

TEST_F(Display, AFileIsEmbeddedOnlyWithObjectTagOnForAKnownTypeWhileItsFileIsThere) {
  // The name is encoded byte by byte in the page's code page, not by character. 地 is the bytes 92
  // and 6E; the second is the letter n, which needs no encoding, so it appears as "%92n". The
  // extension is matched without regard to case, as "photo.JPG" shows.
  const struct {
    const char* what;
    bool objectTag;
    std::string fileName;
    bool fileThere;
    std::string encodedName;
    std::string shownName;
    std::string embeddedType;
  } cases[] = {
      {"a picture", true, "photo.JPG", true, "photo.JPG", "photo.JPG", "image/jpeg"},
      {"a program", true, "tool.exe", true, "tool.exe", "tool.exe", ""},
      {"ObjectTag off", false, "photo.jpg", true, "photo.jpg", "photo.jpg", ""},
      {"the file gone", true, "photo.jpg", false, "photo.jpg", "photo.jpg", ""},
      {"a name that is no path segment", true, "写真 & 地図 #1.gif"_sj, true,
       "%8E%CA%90%5E%20%26%20%92n%90%7D%20%231.gif", "写真&nbsp;&amp;&nbsp;地図&nbsp;#1.gif"_sj, "image/gif"},
      {"quotes and a query", true, "a\"b'?x=1.gif", true, "a%22b%27%3Fx%3D1.gif", "a&quot;b&#39;?x=1.gif", "image/gif"},
      // The types of the modern look are unknown to the written one.
      {"a PNG", true, "shot.png", true, "shot.png", "shot.png", ""},
      {"an SVG", true, "logo.svg", true, "logo.svg", "logo.svg", ""},
      {"a PDF", true, "paper.pdf", true, "paper.pdf", "paper.pdf", ""},
      {"a WebM", true, "clip.webm", true, "clip.webm", "clip.webm", ""},
      {"an Ogg", true, "song.ogg", true, "song.ogg", "song.ogg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case stores the same bytes, whatever its name says, so the expected type can come only
    // from the file name.
    StoreTheOnlyFile(c.objectTag, c.fileName, "GIF89a");
    // The index still lists the content, so its rows and its link stay on the page and just the
    // embedding row is dropped.
    if (!c.fileThere) std::filesystem::remove(ContentFilePath(system().store, kCubbetInUse, Contents()[0]));
    EXPECT_EQ(GetContent("1").Content,
              ContentsPage(kOneTitle, kNeitherWay, 1, {FileBlock(owner, c.encodedName, c.shownName, c.embeddedType)}));
  }
}

// With --modern-pages the page of one content also shows the files that a current browser shows,
// each in its own element; the object data is the source of every one.
class ModernDisplay : public Display {
 protected:
  // Static, because it runs before the base class is constructed.
  static Deployment Modern() {
    Deployment deployment;
    deployment.modernPagesFolder = "/cubbet/";
    return deployment;
  }
  ModernDisplay() : Display(Modern()) {}
};

TEST_F(ModernDisplay, EachFileOfACurrentTypeIsShownInTheElementOfItsKind) {
  // The alt text keeps plain spaces, while the link text has &nbsp; for them. An SVG is expected
  // in an IMG because browsers do not run scripts in a picture loaded that way.
  const struct {
    const char* what;
    bool objectTag;
    std::string fileName;
    std::string encodedName;
    std::string shownName;
    std::string element;  // between <TR><TD> and </TD></TR>, with SRC for the object data's address
  } cases[] = {
      {"a PNG", true, "shot.PNG", "shot.PNG", "shot.PNG",
       "<IMG src=\"SRC\" alt=\"shot.PNG\" style=\"max-width: 100%\">"},
      {"a WebP", true, "shot.webp", "shot.webp", "shot.webp",
       "<IMG src=\"SRC\" alt=\"shot.webp\" style=\"max-width: 100%\">"},
      {"an SVG, never inline", true, "logo.svg", "logo.svg", "logo.svg",
       "<IMG src=\"SRC\" alt=\"logo.svg\" style=\"max-width: 100%\">"},
      {"a name for an attribute", true, "写真 \"a\"&<b>.png"_sj, "%8E%CA%90%5E%20%22a%22%26%3Cb%3E.png",
       "写真&nbsp;&quot;a&quot;&amp;&lt;b&gt;.png"_sj,
       "<IMG src=\"SRC\" alt=\"写真 &quot;a&quot;&amp;&lt;b&gt;.png\" style=\"max-width: 100%\">"_sj},
      {"a PDF", true, "paper.pdf", "paper.pdf", "paper.pdf",
       "<OBJECT data=\"SRC\" type=\"application/pdf\" width=\"100%\" height=\"600\"></OBJECT>"},
      {"an MP4", true, "clip.mp4", "clip.mp4", "clip.mp4",
       "<VIDEO src=\"SRC\" controls preload=\"metadata\" style=\"max-width: 100%\"></VIDEO>"},
      {"a WebM", true, "clip.webm", "clip.webm", "clip.webm",
       "<VIDEO src=\"SRC\" controls preload=\"metadata\" style=\"max-width: 100%\"></VIDEO>"},
      {"an Ogg video", true, "clip.ogv", "clip.ogv", "clip.ogv",
       "<VIDEO src=\"SRC\" controls preload=\"metadata\" style=\"max-width: 100%\"></VIDEO>"},
      {"an Ogg", true, "song.ogg", "song.ogg", "song.ogg", "<AUDIO src=\"SRC\" controls preload=\"metadata\"></AUDIO>"},
      {"an Ogg sound", true, "song.oga", "song.oga", "song.oga",
       "<AUDIO src=\"SRC\" controls preload=\"metadata\"></AUDIO>"},
      {"an M4A", true, "talk.m4a", "talk.m4a", "talk.m4a", "<AUDIO src=\"SRC\" controls preload=\"metadata\"></AUDIO>"},
      // The written types keep their OBJECT, and ObjectTag rules all of them.
      {"a JPEG as written", true, "photo.jpg", "photo.jpg", "photo.jpg",
       "<OBJECT data=\"SRC\" type=\"image/jpeg\" width=\"100%\"></OBJECT>"},
      {"an unknown type", true, "tool.exe", "tool.exe", "tool.exe", ""},
      {"ObjectTag off", false, "shot.png", "shot.png", "shot.png", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreTheOnlyFile(c.objectTag, c.fileName, "\x89PNG");
    std::string row;
    if (!c.element.empty()) {
      std::string element = c.element;
      // The search is case-sensitive, so it finds the capital SRC placeholder and passes over the
      // src attribute's own name.
      element.replace(element.find("SRC"), 3,
                      "./ObjectData?Session=" + owner + "&CubbetNo=4&Content=1&FileName=" + c.encodedName);
      row = "<TR><TD>" + element + "</TD></TR>\r\n";
    }
    EXPECT_EQ(GetContent("1").Content,
              ContentsPage(kOneTitle, kNeitherWay, 1, {FileBlockWithRow(owner, c.encodedName, c.shownName, row)}));
  }
}

TEST_F(ModernDisplay, AllContentStillNeverEmbeds) {
  // With the tag switched on, a missing element can only be due to the page of many contents.
  Change([](CubbetRecord& r) { r.ObjectTag = true; });
  Add(File("shot.png"), "\x89PNG");
  const std::string page = AllContent("1").Content;
  EXPECT_EQ(page.find("ObjectData"), std::string::npos);
  // Shows that the file's rows were really on the page, so the check above does not pass merely
  // because the file was absent.
  EXPECT_NE(page.find("> shot.png</A></TD></TR>\r\n</TABLE>\r\n</TD></TR>\r\n"), std::string::npos);
}

TEST_F(Display, AllContentNeverEmbedsAndClosesTheRowsOfAFileItsOwnWay) {
  Change([](CubbetRecord& r) { r.ObjectTag = true; });
  Add(Text("one", "Taro"), "first");
  Add(File("photo.jpg"), "JFIF");
  // AllContent puts a line end between </TABLE> and </TD>, where the page of one content has them
  // on one line. FileBlock therefore cannot be used here.
  const std::string fileBlock = HeadRows(2, "photo", "Taro", "2003/11/20 9:05:33") +
                                "<TR><TD width=150>ファイル名</TD><TD><A HREF=\"./photo.jpg?Session="_sj + owner +
                                "&CubbetNo=4&Content=2\"> photo.jpg</A></TD></TR>\r\n" + "</TABLE>\r\n</TD></TR>\r\n";
  EXPECT_EQ(
      AllContent("2", "Next").Content,
      ContentsPage(kRunTitle, kNeitherWay, 2, {fileBlock, TextBlock(1, "one", "Taro", "2003/11/20 9:05:33", "first")}));
}

TEST_F(Display, ATextWhoseFileIsMissingEndsTheRequestWithTheLockFreeAndTheSessionNoLongerBusy) {
  AddOneTwoThree();
  // The index still lists content 2, so the look-up succeeds and the failure comes when its text
  // is read.
  std::filesystem::remove(FolderPath() + "/2.txt");
  for (const auto& show : {&Display::GetContent, &Display::AllContent}) {
    const std::string session = Session(kOwner);
    // From 3 with Next, GetContent fails on the one text it shows, while AllContent has content 3
    // in its run before it reaches the missing text of 2.
    EXPECT_THROW((this->*show)("3", "Next", session, "4"), std::system_error);
    EXPECT_TRUE(testing::UnstampedAndNotBusy(Entry(session)));
    EXPECT_TRUE(LockIsFree());
  }
  // A content index that cannot be opened ends the request the same way.
  std::filesystem::remove(FolderPath() + "/Content.dat");
  for (const auto& show : {&Display::GetContent, &Display::AllContent}) {
    EXPECT_THROW((this->*show)("1", "", owner, "4"), std::system_error);
    EXPECT_FALSE(Entry().Busy);
    EXPECT_TRUE(LockIsFree());
  }
}

TEST_F(Display, GetContentReadsTheTextUnderTheCubbetLockSoADeleteWaitsForThePage) {
  ExpectADeleteToWaitForTheText(&Display::GetContent);
}

TEST_F(Display, AllContentReadsTheTextsUnderTheCubbetLockSoADeleteWaitsForThePage) {
  // The request has no direction, so the run is content 2 alone and its text is the pipe.
  ExpectADeleteToWaitForTheText(&Display::AllContent);
}

TEST_F(Display, ACubbetReleasedAfterTheRightsCheckShowsNoContent) {
  AddOneTwoThree();
  // As a release leaves the slot to the handlers that still hold it: marked, its folder gone.
  const std::shared_ptr<CubbetSlot> slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  {
    // The guard has its own block, so the lock is free again before the handlers below ask for it.
    std::lock_guard guard(slot->CubbetLock());
    slot->MarkReleased();
  }
  std::filesystem::remove_all(FolderPath());
  // Without its index a cubbet in use ends the request with an exception, as the test of the
  // missing files shows. A page without contents here means that the release mark is respected
  // before the index is opened.
  EXPECT_EQ(GetContent("2").Content, Page(kOneTitle, kNoContent));
  EXPECT_EQ(AllContent("2", "Next").Content, Page(kRunTitle, kNoContent));
  EXPECT_FALSE(Entry().Busy);
}

TEST_F(Display, TheAdministratorSeesAnyCubbetInUseOthersOnlyTheirOwnAndRefusalsChangeNothing) {
  ClaimOtherCubbet();
  Add(Text("only", "Taro"), "alone");
  const std::string block = TextBlock(1, "only", "Taro", "2003/11/20 9:05:33", "alone");
  // For a session that is not the administrator's, the binding must equal the cubbet asked for.
  // The administrator gets 4 while bound to 3, yet is refused a number that is malformed, out of
  // range or not in use, even when bound to that same number.
  const struct {
    const char* what;
    std::uint8_t kind;
    int boundTo;
    const char* cubbetNo;
    bool shown;
  } cases[] = {
      {"the owner", kOwner, 4, "4", true},
      {"a shared session", kShared, 4, "4", true},
      {"a visitor, public writes off", kVisitor, 4, "4", true},
      {"the administrator, bound elsewhere", kAdministrator, 3, "4", true},
      {"the owner of another cubbet", kOwner, 3, "4", false},
      {"a visitor of another cubbet", kVisitor, 3, "4", false},
      {"a session not yet bound", kNotYetBound, 0, "4", false},
      {"a session that gave up its cubbet", kOwner, -1, "4", false},
      {"a number that is no number", kAdministrator, 4, "4x", false},
      {"number 0", kAdministrator, 0, "0", false},
      {"number 101", kAdministrator, 101, "101", false},
      {"a free cubbet", kAdministrator, 5, "5", false},
  };
  for (const auto& show : {&Display::GetContent, &Display::AllContent}) {
    // The member pointer tells which handler is being run, and so which title to expect.
    const std::string& title = show == &Display::GetContent ? kOneTitle : kRunTitle;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + title);
      const std::string session = Session(c.kind, c.boundTo);
      // State and log are taken after the session is opened, so that only what the request itself
      // does is compared.
      const testing::CubbetState before = State();
      const std::string log = site.Log();
      const Response response = (this->*show)("1", "", session, c.cubbetNo);
      if (c.shown) {
        EXPECT_EQ(response.Content, ContentsPage(title, kNeitherWay, 1, {block}, session));
        EXPECT_TRUE(testing::StampedAndNotBusy(Entry(session)));
      } else {
        EXPECT_EQ(response.Content, site.CannotAccess());
        EXPECT_EQ(State(), before);
        EXPECT_TRUE(testing::UnstampedAndNotBusy(Entry(session)));
        // Only the text added since the snapshot is compared, which must be exactly one line. The
        // log writes the hour with a leading zero, unlike the dates on the pages.
        EXPECT_EQ(site.Log().substr(log.size()), "11/20 09:05:33 : === Cannot Access ===\r\n");
      }
      // Each case opens its own session, 24 over both handlers, and closes it again so that they
      // do not pile up in the table.
      CloseSession(system().session, FindSession(system().session, session));
    }
  }
  for (const std::string session : {"12345", "abc"}) {
    EXPECT_EQ(GetContent("1", "", session).Content, site.CannotAccess()) << session;
    EXPECT_EQ(AllContent("1", "", session).Content, site.CannotAccess()) << session;
  }
  // Built by hand, because Show replaces an empty session with the owner's and so cannot leave the
  // field out.
  EXPECT_EQ(site.Run(GetContentHandler, site.Post("/GetContent", "CubbetNo=4&Content=1")).Content, site.CannotAccess());
}

TEST_F(Display, AQueryStringNamesTheFieldsWhateverTheBodySays) {
  AddOneTwoThree();
  Request request = site.Get("/GetContent", "Session=" + owner + "&CubbetNo=4&Content=2");
  // The body is ignored as a whole, not merged field by field. If its To=Prev were added to the
  // query's content 2, the page would show content 3; the expected page shows content 2 with both
  // ways open.
  request.ContentFields = FormFields::Parse("Session=" + owner + "&CubbetNo=4&Content=3&To=Prev");
  EXPECT_EQ(site.Run(GetContentHandler, request).Content, ContentsPage(kOneTitle, 0, 2, {BlockOf(2)}));

  // The session named only in the body is not seen.
  request = site.Get("/AllContent", "CubbetNo=4&Content=2&To=Next");
  request.ContentFields = FormFields::Parse("Session=" + owner);
  EXPECT_EQ(site.Run(AllContentHandler, request).Content, site.CannotAccess());
}

}  // namespace
}  // namespace cubbet
