/*
 * Drives PutTextHandler against one cubbet in use and checks both what it stores and which page it
 * answers. A test logs a session on, posts a form built from a Message, and compares the content
 * records, the folder's files and the cubbet's record with the values it expects. Whole answers
 * are compared with a page put together from the same banner, frame and list functions, so only
 * the note between them has to be spelled out. That expected page is built from the state at the
 * moment of the call, so after a store it has to be built later than the handler's run.
 */
#include "pages/put_text_page.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_in_use.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_store.h"
#include "support/session_marks.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::kCubbetInUse;

const std::string kStored = "<H3>テキストが送信されました</H3>\r\n"_sj;
const std::string kNothingSent = "<H3>なにも送信されず</H3>\r\n"_sj;

// Percent-encodes every byte, as a form would the bytes that are not letters.
std::string Encoded(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Without the cast a byte from 0x80 up could be negative, and the shift would then index
    // before the start of kHex. The byte 0x8C gives "%8C".
    const auto byte = static_cast<unsigned char>(c);
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 15];
  }
  return encoded;
}

struct Message {
  std::string title{}, name{}, email{}, url{}, text{};
};

class PutText : public testing::CubbetInUse {
 protected:
  // Only the texts are encoded. The session and the cubbet number go in as they are, so they must
  // hold no character with a meaning in a form, such as & or %.
  Request Post(const std::string& session, const Message& m, const std::string& cubbetNo = "4") {
    return site.Post("/PutText", "Session=" + session + "&CubbetNo=" + cubbetNo + "&Title=" + Encoded(m.title) +
                                     "&Name=" + Encoded(m.name) + "&EMail=" + Encoded(m.email) +
                                     "&URL=" + Encoded(m.url) + "&Message=" + Encoded(m.text));
  }
  Response Put(const Request& request) { return site.Run(PutTextHandler, request); }

  // Reads the session and the list afresh on each call, so a content just stored appears in the
  // expected list as well.
  std::string Page(const std::string& note, const std::string& session) {
    return PageFrame(system().store, "<TITLE>Send Text</TITLE>\r\n", GetContentScript(),
                     PageBanner(system().store) + note +
                         ContentsListPage(system(), FindSession(system().session, session), kCubbetInUse, session));
  }
};

TEST_F(PutText, AMessageBecomesTheNextContentWithItsTextFileAndTheListBelowTheNote) {
  // With no contents but a FileNumber of 4, the next number must be 5. A number taken from the
  // count of contents would be 1 and fail.
  Change([](CubbetRecord& r) { r.FileNumber = 4; });
  const std::string owner = Session(kOwner);
  const Response response = Put(Post(owner, {.text = "abc"}));

  // Fields not set here keep their defaults and are compared too, so the empty title, name, mail
  // and URL and IsFile are covered as well.
  ContentRecord expected;
  expected.Number = 5;
  expected.DateTime = site.now->load();
  expected.Size = 3;
  expected.RemoteAddr = testing::kClientAddress;
  ASSERT_EQ(Contents(), std::vector<ContentRecord>{expected});
  EXPECT_EQ(State().files, std::vector<std::string>{"5.txt"});
  EXPECT_EQ(testing::ReadFile(FolderPath() + "/5.txt"), "abc");
  const CubbetRecord record = Record();
  EXPECT_EQ(record.FileNumber, 5);
  EXPECT_EQ(record.CurrentFiles, 1);
  EXPECT_EQ(record.CurrentSize, 3);
  {
    // The numbers must have reached the ini file as well as the record. The block gives the lock
    // back before the expected page is built from the same store.
    std::lock_guard guard(system().store.dataIniLock);
    const IniFile ini = ReadIniFile(system().store.config.Get()->DataIniFile);
    EXPECT_EQ(ini.ReadString(CubbetSectionName(kCubbetInUse), "FileNumber", ""), "5");
    EXPECT_EQ(ini.ReadString(CubbetSectionName(kCubbetInUse), "CurrentSize", ""), "3");
  }

  EXPECT_EQ(response.Content, Page(kStored, owner));
  // A list entry shows the number, a colon and the title; this content has no title, so nothing
  // stands between the colon and the end of the link.
  EXPECT_NE(response.Content.find("5 : </A>"), std::string::npos);
  EXPECT_TRUE(testing::StampedAndNotBusy(*FindSession(system().session, owner).entry));
}

TEST_F(PutText, TheTextsAreStoredAsReceivedWithTheLineBreaksOfTheMessage) {
  // Markup, quotes, outer spaces, a mail that is none and line breaks are all there to show that
  // storing neither escapes, trims nor checks a text.
  const Message message{"<b>題名</b> & \"x\""_sj, " 太郎 "_sj, "not a mail", "javascript:alert(1)",
                        "一行目\r\n<script>二行目</script>\r\n"_sj};
  Put(Post(Session(kShared), message));
  ASSERT_EQ(Contents().size(), 1u);
  const ContentRecord stored = Contents()[0];
  EXPECT_EQ(stored.Title, message.title);
  EXPECT_EQ(stored.Name, message.name);
  EXPECT_EQ(stored.EMail, message.email);
  EXPECT_EQ(stored.URL, message.url);
  EXPECT_FALSE(stored.IsFile);
  // Size counts the CP932 bytes of the message, both line breaks included, not its characters.
  EXPECT_EQ(stored.Size, static_cast<std::int32_t>(message.text.size()));
  EXPECT_EQ(testing::ReadFile(FolderPath() + "/1.txt"), message.text);
}

TEST_F(PutText, TextsLongerThanTheirFieldsKeepTheWholeCharactersThatFit) {
  std::string wide;  // 41 double-byte characters, 82 bytes
  for (int i = 0; i < 41; ++i) wide += "語"_sj;
  // The single letters before the double-byte characters shift them by one byte, so that in the
  // name and the URL a character lies across the limit of its field.
  const Message message{wide, "a" + wide, std::string(130, 'e'), "x" + wide + wide, "body"};
  Put(Post(Session(kOwner), message));
  ASSERT_EQ(Contents().size(), 1u);
  const ContentRecord stored = Contents()[0];
  EXPECT_EQ(stored.Title, wide.substr(0, 80));       // 40 characters
  EXPECT_EQ(stored.Name, "a" + wide.substr(0, 30));  // 31 bytes: the 16th character would need byte 32 and 33
  EXPECT_EQ(stored.EMail, std::string(128, 'e'));
  // One byte and 63 characters make 127 bytes. The next character would need bytes 128 and 129, so
  // it is dropped whole and byte 128 stays unused.
  EXPECT_EQ(stored.URL, "x" + (wide + wide).substr(0, 126));
}

TEST_F(PutText, AnEmptyMessageOrABodyCutShortStoresNothing) {
  Change([](CubbetRecord& r) { r.FileNumber = 4; });
  const std::string owner = Session(kOwner);
  // Taken after the logon, so that the comparison at the end sees only what the posts changed.
  const testing::CubbetState before = State();

  // The two arguments may be evaluated in either order. That is harmless here because a refused
  // post leaves the contents as they were.
  EXPECT_EQ(Put(Post(owner, {.title = "no text"})).Content, Page(kNothingSent, owner));
  // A form with no Message field at all is answered like one whose message is empty.
  EXPECT_EQ(Put(site.Post("/PutText", "Session=" + owner + "&CubbetNo=4&Title=t")).Content, Page(kNothingSent, owner));

  Request cut = Post(owner, {.text = "the first part"});
  // The head now promises 100 bytes more than the body holds, as when a connection ends early. The
  // part that did arrive must not be stored as a message.
  cut.ContentLength += 100;
  EXPECT_EQ(Put(cut).Content, Page("<H3>送信中トラブル発生</H3>\r\n"_sj, owner));

  EXPECT_EQ(State(), before);
  // The refused posts, too, must give the session back, or its Busy flag would stay set.
  EXPECT_FALSE(FindSession(system().session, owner).entry->Busy);
}

TEST_F(PutText, AtMaxFilesTheOldestContentAndItsFileGo) {
  // Three posts against a limit of two: content 1 goes with 1.txt, and the numbers 2 and 3 stay as
  // they are instead of being counted anew.
  Change([](CubbetRecord& r) { r.MaxFiles = 2; });
  const std::string owner = Session(kOwner);
  for (const char* text : {"one", "two", "three"}) Put(Post(owner, {.text = text}));
  ASSERT_EQ(Contents().size(), 2u);
  EXPECT_EQ(Contents()[0].Number, 2);
  EXPECT_EQ(Contents()[1].Number, 3);
  EXPECT_EQ(State().files, (std::vector<std::string>{"2.txt", "3.txt"}));
  EXPECT_EQ(Record().CurrentFiles, 2);
  // "two" and "three" make 3 + 5 = 8 bytes; the 3 bytes of "one" must have been taken off again.
  EXPECT_EQ(Record().CurrentSize, 8);
}

}  // namespace
}  // namespace cubbet
