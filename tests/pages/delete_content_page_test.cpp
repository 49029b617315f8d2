/*
 * Checks the removal of ticked contents from a cubbet through DeleteContHandler. The fixture fills
 * cubbet 4 with five contents of known sizes, and Delete posts a session together with raw tick
 * fields. Afterwards the tests compare the page, the index, the stored files, the record and the
 * ini file with what should be left. Refused requests are compared with a state taken beforehand,
 * which must be the same after them.
 */
#include "pages/delete_content_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "chrome/page_chrome.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_in_use.h"
#include "pages/put_content.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_store.h"
#include "support/temp_directory.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::kCubbetInUse;

// Cubbet 4 holding contents 1 to 5, content k of k * 10 bytes; content 4 is a file, the others
// texts. Cubbet 3 is in use beside it.
class DeleteContents : public testing::CubbetInUse {
 protected:
  DeleteContents() {
    ClaimOtherCubbet();
    // The sizes are 10, 20, 30, 40 and 50 bytes, 150 in all, so the total that remains tells which
    // contents went.
    for (int k = 1; k <= 5; ++k) Store(k == 4 ? "a.bin" : "", std::string(static_cast<std::size_t>(k) * 10, 'x'));
  }

  // Has to return void, because ASSERT_TRUE leaves the function with a plain return when it fails.
  void Store(const std::string& fileName, const std::string& data) {
    ContentRecord content;
    content.Title = "title";
    content.IsFile = !fileName.empty();
    content.FileName = fileName;
    ASSERT_TRUE(
        PutContent(system(), *system().store.cubbets.SlotWithRecord(kCubbetInUse), kCubbetInUse, content, data));
  }

  // ticks is appended as it stands and so brings its own leading ampersand, as in &2=ON&4=ON.
  Response Delete(const std::string& session, const std::string& ticks, const std::string& cubbetNo = "4") {
    return site.Run(DeleteContHandler,
                    site.Post("/DeleteCont", "Session=" + session + "&CubbetNo=" + cubbetNo + ticks));
  }

  // The page after count removals: the note between the banner and the list as it is now.
  std::string Page(int count, const std::string& session) {
    // Builds the list from the current state of the cubbet, so it must be called after the removal
    // it describes.
    return "<HTML><HEAD><TITLE>List of Cubbet Contents</TITLE>\r\n" + GetContentScript() + "</HEAD>\r\n" +
           system().store.page.Get()->Tags.BodyTag + PageBanner(system().store) + "<H3>" + std::to_string(count) +
           " ヶのコンテンツを削除しました</H3>\r\n"_sj +
           ContentsListPage(system(), FindSession(system().session, session), kCubbetInUse, session) +
           "</BODY></HTML>\r\n";
  }

  std::vector<int> Numbers() {
    std::vector<int> numbers;
    for (const ContentRecord& content : Contents()) numbers.push_back(content.Number);
    return numbers;
  }

  std::string SavedKey(const std::string& key) {
    // The data ini file is read under its lock, so that no write can run at the same time.
    std::lock_guard guard(system().store.dataIniLock);
    return ReadIniFile(system().store.config.Get()->DataIniFile).ReadString(CubbetSectionName(kCubbetInUse), key, "");
  }
};

TEST_F(DeleteContents, TheTickedContentsGoWithTheirFilesAndTheRestKeepTheirOrder) {
  const std::string owner = Session(kOwner);
  const Response response = Delete(owner, "&2=ON&4=ON");

  EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(State().files, (std::vector<std::string>{"1.txt", "3.txt", "5.txt"}));
  const CubbetRecord record = Record();
  EXPECT_EQ(record.CurrentFiles, 3);
  // Contents 2 and 4 take 20 and 40 bytes with them, which leaves 90.
  EXPECT_EQ(record.CurrentSize, 150 - 20 - 40);
  // Still the last number given out; removing contents does not lower it.
  EXPECT_EQ(record.FileNumber, 5);
  EXPECT_EQ(SavedKey("CurrentFiles"), "3");
  EXPECT_EQ(SavedKey("CurrentSize"), "90");

  EXPECT_EQ(response.Content, Page(2, owner));
  // The list below the note is the one left: 5, 3, 1 with their boxes.
  EXPECT_NE(response.Content.find("name=\"5\" value=\"ON\""), std::string::npos);
  EXPECT_EQ(response.Content.find("name=\"4\" value=\"ON\""), std::string::npos);
  EXPECT_NE(FindSession(system().session, owner).entry->LastTick, 0u);
}

TEST_F(DeleteContents, OnlyAFieldNamedByTheNumberWithExactlyONRemoves) {
  const std::string owner = Session(kOwner);
  const testing::CubbetState before = State();
  // Names are matched as text, so 02 and 2.0 do not mean content 2, and a blank before or after ON
  // spoils the value. Contents 9 and 0 do not exist. When a field comes twice, the first one
  // counts, so on followed by ON removes nothing.
  for (const std::string ticks : {"", "&2=on", "&2=On", "&2=ON+", "&2=%20ON", "&2=1", "&2", "&02=ON", "&2.0=ON",
                                  "&9=ON", "&0=ON", "&2=on&2=ON"}) {
    SCOPED_TRACE(ticks);
    const Response response = Delete(owner, ticks);
    EXPECT_EQ(response.Content, Page(0, owner));
    EXPECT_EQ(State(), before);
  }
}

TEST_F(DeleteContents, TheNewestGoesWithoutMovingARecordAndItsNumberIsNotHandedOutAgain) {
  const std::string index = State().index;
  Delete(Session(kOwner), "&5=ON");
  // The newest record is the last in the index, so the file just gets shorter by one record and
  // the bytes before it stay the same.
  EXPECT_EQ(State().index, index.substr(0, index.size() - kContentRecordSize));
  EXPECT_EQ(Record().CurrentFiles, 4);

  Store("", "next");
  // The new content gets 6 although 5 is free again, because numbers go on from FileNumber.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST_F(DeleteContents, TheAdministratorAndTheOwnerBoundToTheCubbetRemove) {
  Delete(Session(kAdministrator), "&1=ON");
  Delete(Session(kOwner), "&3=ON");
  EXPECT_EQ(Numbers(), (std::vector<int>{2, 4, 5}));
}

TEST_F(DeleteContents, ASessionWithoutTheOwnerViewIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    int boundTo;
    std::string cubbetNo;
  };
  // In the rows for 0, 101 and 5 the session is bound to the very number it asks for, so the
  // refusal comes from the number and not from the binding.
  const Case cases[] = {
      {"a visitor", kVisitor, 4, "4"},
      {"a shared session", kShared, 4, "4"},
      {"the owner of another cubbet", kOwner, 3, "4"},
      {"the administrator bound to another cubbet", kAdministrator, 3, "4"},
      {"a session not yet bound", kNotYetBound, 4, "4"},
      {"a session that gave up its cubbet", kOwner, -1, "4"},
      {"a number that is no number", kOwner, 4, "4x"},
      {"number 0", kAdministrator, 0, "0"},
      {"number 101", kAdministrator, 101, "101"},
      {"a free cubbet", kAdministrator, 5, "5"},
  };
  const testing::CubbetState before = State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = Session(c.kind, c.boundTo);
    // Taken before the request, so that the check below sees only what this request adds: exactly
    // one line.
    const std::string log = site.Log();
    EXPECT_EQ(Delete(session, "&1=ON&2=ON&3=ON&4=ON&5=ON", c.cubbetNo).Content, site.CannotAccess());
    EXPECT_EQ(State(), before);
    // A refused request does not count as use of the session, so its tick stays at zero.
    EXPECT_EQ(FindSession(system().session, session).entry->LastTick, 0u);
    EXPECT_EQ(site.Log().substr(log.size()), "11/20 09:05:33 : === Cannot Access ===\r\n");
    CloseSession(system().session, FindSession(system().session, session));
  }
  // None of these belongs to an open session.
  for (const std::string session : {"", "12345", "abc"}) {
    EXPECT_EQ(Delete(session, "&1=ON").Content, site.CannotAccess()) << session;
  }
  EXPECT_EQ(State(), before);
}

TEST_F(DeleteContents, AnIndexThatCannotBeOpenedEndsTheRequestWithTheLockFree) {
  std::filesystem::remove(FolderPath() + "/Content.dat");
  const std::string owner = Session(kOwner);
  EXPECT_THROW(Delete(owner, "&1=ON"), std::system_error);
  EXPECT_EQ(FindSession(system().session, owner).entry->LastTick, 0u);
  // With try_to_lock the test fails at once if the lock were still held, instead of waiting for
  // it.
  std::unique_lock lock(system().store.cubbets.SlotWithRecord(kCubbetInUse)->CubbetLock(), std::try_to_lock);
  EXPECT_TRUE(lock.owns_lock());
  // The index is opened before any file is deleted, so the failure leaves the ticked content's
  // file in place.
  EXPECT_TRUE(std::filesystem::exists(FolderPath() + "/1.txt"));
}

}  // namespace
}  // namespace cubbet
