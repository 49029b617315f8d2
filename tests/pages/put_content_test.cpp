// What the two store handlers share: who may add a content to a cubbet, and how a store ends when
// it cannot be done.
#include "pages/put_content.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "pages/cubbet_in_use.h"
#include "pages/put_file_page.h"
#include "pages/put_text_page.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "support/session_marks.h"
#include "support/upload_form.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::kCubbetInUse;

// One row of the rights table: a session of the given kind bound to one cubbet asks to store into
// another or the same one, and stores tells whether a content may result.
struct RightsCase {
  const char* what;
  std::uint8_t kind;
  int boundTo;
  // Text, not a number, because it goes into the form as written; "4x" could not be expressed
  // otherwise.
  std::string cubbetNo;
  bool publicWrite;
  bool stores;
};

class StoreHandlers : public testing::CubbetInUse {
 protected:
  StoreHandlers() { ClaimOtherCubbet(); }

 public:  // the test body takes their addresses
  // Both helpers have the same signature, so a test can run the same rows through either handler
  // by a pointer to member. A test body is a derived class, and C++ would not let it form
  // &StoreHandlers::PutText if the method were protected.
  Response PutText(const std::string& session, const std::string& cubbetNo) {
    return site.Run(PutTextHandler,
                    site.Post("/PutText", "Session=" + session + "&CubbetNo=" + cubbetNo + "&Title=t&Message=text"));
  }
  Response PutFile(const std::string& session, const std::string& cubbetNo) {
    testing::UploadForm form;
    form.session = session;
    form.cubbetNo = cubbetNo;
    form.data = "file";
    return site.Run(PutFileHandler, site.Upload("/PutFile", form.ContentType(), form.Body()));
  }
};

TEST_F(StoreHandlers, TheAdministratorAnyCubbetInUseOthersTheirOwnAndVisitorsOnlyWherePublicWritesAreOn) {
  // All refused rows but one have public writes switched on, so the refusal must come from the
  // session or the number. The exception is the visitor of the right cubbet, for whom the switch
  // itself decides.
  const RightsCase cases[] = {
      {"the owner", kOwner, 4, "4", false, true},
      {"a shared session", kShared, 4, "4", false, true},
      {"a visitor, public writes on", kVisitor, 4, "4", true, true},
      {"the administrator, bound elsewhere", kAdministrator, 3, "4", false, true},
      {"the owner of another cubbet", kOwner, 3, "4", true, false},
      {"a shared session of another cubbet", kShared, 3, "4", true, false},
      {"a visitor of another cubbet", kVisitor, 3, "4", true, false},
      {"a visitor, public writes off", kVisitor, 4, "4", false, false},
      {"a session not yet bound", kNotYetBound, 0, "4", true, false},
      {"a session that gave up its cubbet", kOwner, -1, "4", true, false},
      {"a number that is no number", kAdministrator, 4, "4x", true, false},
      {"number 0", kAdministrator, 0, "0", true, false},
      {"number 101", kAdministrator, 101, "101", true, false},
      {"a free cubbet", kAdministrator, 5, "5", true, false},
  };
  for (const auto& put : {&StoreHandlers::PutText, &StoreHandlers::PutFile}) {
    for (const RightsCase& c : cases) {
      SCOPED_TRACE(c.what);
      // Set before the state is recorded, so that this change does not show up as a difference in
      // the refused rows.
      Change([&](CubbetRecord& r) { r.PublicWrite = c.publicWrite; });
      const std::string session = Session(c.kind, c.boundTo);
      const testing::CubbetState before = State();
      // The log grows from row to row; its length at this point is where the lines of the coming
      // request begin.
      const std::string log = site.Log();

      const Response response = (this->*put)(session, c.cubbetNo);
      const SessionEntry& entry = *FindSession(system().session, session).entry;
      if (c.stores) {
        // Contents stored by earlier rows stay in the cubbet, so the count is compared with the
        // one before the request and not with a fixed number.
        EXPECT_EQ(Contents().size(), static_cast<std::size_t>(before.record.CurrentFiles) + 1);
        EXPECT_TRUE(testing::StampedAndNotBusy(entry));
      } else {
        // A refusal has four visible sides: the page, an unchanged cubbet, a session neither
        // stamped nor left busy, and exactly one new log line.
        EXPECT_EQ(response.Content, site.CannotAccess());
        EXPECT_EQ(State(), before);
        EXPECT_TRUE(testing::UnstampedAndNotBusy(entry));
        EXPECT_EQ(site.Log().substr(log.size()), "11/20 09:05:33 : === Cannot Access ===\r\n");
      }
      CloseSession(system().session, FindSession(system().session, session));
    }
  }
}

TEST_F(StoreHandlers, AnUnknownSessionIsRefusedAndChangesNothing) {
  const testing::CubbetState before = State();
  // No session text, a number that no open session is expected to have, and a text that is no
  // number. The state is compared once, after all six requests.
  for (const std::string session : {"", "12345", "abc"}) {
    EXPECT_EQ(PutText(session, "4").Content, site.CannotAccess()) << session;
    EXPECT_EQ(PutFile(session, "4").Content, site.CannotAccess()) << session;
  }
  EXPECT_EQ(State(), before);
}

TEST_F(StoreHandlers, AFailedStoreEndsTheRequestWithTheLockFreeAndTheSessionNoLongerBusy) {
  // With the folder gone the content's file cannot be written, which makes the store fail after
  // the rights check has passed.
  std::filesystem::remove_all(FolderPath());
  for (const auto& put : {&StoreHandlers::PutText, &StoreHandlers::PutFile}) {
    const std::string owner = Session(kOwner);
    // The handler lets the error through to its caller, so cleaning up must happen while the
    // exception passes and not only on the normal way out.
    EXPECT_THROW((this->*put)(owner, "4"), std::system_error);
    const SessionRef session = FindSession(system().session, owner);
    EXPECT_TRUE(testing::UnstampedAndNotBusy(*session.entry));
    // try_to_lock does not wait: it takes the lock if it is free and otherwise leaves owns_lock()
    // false.
    std::unique_lock lock(system().store.cubbets.SlotWithRecord(kCubbetInUse)->CubbetLock(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
  }
}

TEST_F(StoreHandlers, ACubbetReleasedAfterTheCheckTakesNothing) {
  // Holding the slot plays a request that has passed its check. The release then comes between
  // check and store, and the shared pointer keeps the slot usable, so PutContent has to notice for
  // itself that the cubbet is gone.
  const std::shared_ptr<CubbetSlot> slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  ReleaseCubbet(system().store, kCubbetInUse);
  EXPECT_FALSE(PutContent(system(), *slot, kCubbetInUse, ContentRecord{}, "late"));
  EXPECT_EQ(slot->record.Get()->FileNumber, 0);
  // The late store must not bring the folder back either, or a released cubbet would leave files
  // behind.
  EXPECT_FALSE(std::filesystem::exists(FolderPath()));
}

}  // namespace
}  // namespace cubbet
