#pragma once
// The resumable uploads of the sessions: each belongs to the session and the cubbet that created it,
// and its bytes so far lie in a file of the spool folder named by its id alone, for the owner only.
// An upload ends when its last byte is stored (its outcome is kept for its session, so that the page
// of the outcome can be answered, and answered again), when it is terminated, or when its session
// ends or its cubbet is released: its file goes with it. The files of a process that died are
// removed when the next one opens the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"
#include "platform/ranked_mutex.h"
#include "session/session_entry.h"

namespace cubbet {

// The texts the record of the stored content takes, in CP932.
struct UploadTexts {
  std::string title;
  std::string name;
  std::string email;
  std::string fileName;  // empty when the client named no file
};

// How an upload ended, as its page tells it.
enum class UploadOutcome { Stored, NothingSent, CubbetReleased };

// What a request learns of an upload: a copy, taken under the table's lock.
struct UploadInfo {
  std::shared_ptr<SessionEntry> session;
  int cubbetNumber = 0;
  std::int64_t length = 0;
  std::int64_t offset = 0;
  UploadTexts texts;
};

// An id: 32 lower-case hexadecimal digits.
bool IsUploadId(std::string_view text);

class UploadTable {
 public:
  // How many unfinished uploads a session may hold at once, and how many outcomes are kept for it
  // (the oldest goes first).
  static constexpr std::size_t kUnfinishedPerSession = 4;
  static constexpr std::size_t kOutcomesPerSession = 16;

  UploadTable() = default;
  // A clean stop takes the files of the unfinished uploads with it.
  ~UploadTable();
  UploadTable(const UploadTable&) = delete;
  UploadTable& operator=(const UploadTable&) = delete;

  // Keeps the uploads' files in folder from now on, removing the files of uploads that a process
  // before this one left there. Called before the server takes requests.
  void Open(const std::filesystem::path& folder);

  // A new upload of length bytes with an empty file, its id; nullopt when the session holds as many
  // unfinished uploads as it may. Throws std::system_error when its file cannot be made.
  std::optional<std::string> Create(const std::shared_ptr<SessionEntry>& session, int cubbetNumber, std::int64_t length,
                                    UploadTexts texts);
  std::optional<UploadInfo> Find(std::string_view id) const;
  // Ends the upload and removes its file; nothing for an unknown id.
  void Drop(std::string_view id);
  // Ends the upload, removing its file, and keeps its outcome for its session.
  void Finish(std::string_view id, UploadOutcome outcome);
  // Ends every upload of the session, and forgets its outcomes.
  void DropSession(const SessionEntry& session);
  // Ends every unfinished upload into cubbet n.
  void DropCubbet(int cubbetNumber);
  // The outcome of the session's finished upload into cubbet n; nullopt for any other id.
  std::optional<UploadOutcome> OutcomeOf(std::string_view id, const SessionEntry& session, int cubbetNumber) const;

  // The file of an upload, by its id.
  std::filesystem::path FileOf(std::string_view id) const;

 private:
  friend class UploadWrite;

  struct Upload {
    UploadInfo info;
    bool writing = false;  // a request is appending to it
  };
  struct Finished {
    std::weak_ptr<SessionEntry> session;
    int cubbetNumber;
    UploadOutcome outcome;
    std::uint64_t order;  // when it finished
  };

  // Under lock_.
  void EraseUpload(std::map<std::string, Upload, std::less<>>::iterator at);
  std::filesystem::path FileOfLocked(std::string_view id) const;

  mutable RankedMutex lock_{LockRank::kUploadTableLock};
  std::filesystem::path folder_;
  std::map<std::string, Upload, std::less<>> uploads_;
  std::map<std::string, Finished, std::less<>> finished_;
  std::uint64_t finishedCount_ = 0;
};

// One request's sole right to append to an upload, from its construction to its end, however the
// request ends: a second request meanwhile finds the upload busy.
class UploadWrite {
 public:
  enum class State { Held, Unknown, Busy };

  UploadWrite(UploadTable& table, std::string_view id);
  ~UploadWrite();
  UploadWrite(const UploadWrite&) = delete;
  UploadWrite& operator=(const UploadWrite&) = delete;

  State state() const { return state_; }
  // The upload as it was when the right was taken; valid while Held.
  const UploadInfo& info() const { return info_; }
  // Writes bytes at the upload's offset and moves it past them; the new offset, or nullopt when the
  // upload ended meanwhile (its session ended, it was terminated), storing nothing. The caller has
  // checked that the bytes fit its length. Throws std::system_error when the file cannot be written.
  std::optional<std::int64_t> Append(std::string_view bytes);
  // The descriptor of the upload's file, open for reading and writing while the right is held.
  int Descriptor() const { return file_.Get(); }

 private:
  UploadTable& table_;
  const std::string id_;
  State state_ = State::Unknown;
  UploadInfo info_;
  FileDescriptor file_;
};

}  // namespace cubbet
