#pragma once
// A cubbet's Content.dat and the content operations on it. The caller holds the cubbet's
// CubbetLock from before OpenContentIndex until the index is closed, and across StoreContent and
// RemoveContentRecord. Every input/output failure throws std::system_error.
//
// Crash safety: a content file is written and flushed before the record that names it is added,
// and a change that moves records writes the whole new index to a temporary file in the cubbet's
// folder, flushes it and renames it over Content.dat. A crash therefore leaves the old index or the
// new one, never a torn or duplicated one, and no temporary file is left behind by a failure; one
// that a crash leaves, RemoveTemporaryIndex takes away at the next start, as RemoveUnnamedContentFiles
// does the content files that a crash leaves unnamed. The counters are saved once the index has
// changed; a crash in between leaves them behind the index, and RecountContents brings them back in
// line at the next start.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/read_in_windows.h"
#include "store/content_record.h"

namespace cubbet {

struct StoreState;

// The points between the steps of StoreContent, where a test injects a failure.
enum class ContentStep {
  TemporaryIndexWritten,  // the rotated index is complete in its temporary file, not yet renamed
  IndexReplaced,          // the rotated index is in place; the dropped contents' files still exist
  ContentFileWritten,     // the new content's file is flushed; record and counters still to come
  RecordAppended,         // the record is appended; the counters are still to be saved
};
using ContentStepHook = std::function<void(ContentStep)>;

// An open Content.dat; closed when destroyed.
class ContentIndex {
 public:
  // N, the number of contents: whole records after the header.
  int Count() const;
  // Content record index, 1 to Count(); std::out_of_range for any other.
  ContentRecord Read(int index) const;
  // Records 1 to Count(), read together.
  std::vector<ContentRecord> ReadAll() const;
  // Writes the record as record Count() + 1 and flushes it.
  void Append(const ContentRecord& record);
  // Removes count records from record first on (1 <= first, first + count - 1 <= Count(), else
  // std::out_of_range), the later ones moving down in their order, through a temporary file.
  void RemoveRecords(int first, int count, const ContentStepHook& hook = {});

 private:
  friend ContentIndex OpenContentIndex(StoreState& store, int number);
  ContentIndex(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  void ReadAt(char* bytes, std::size_t size, off_t offset) const;
  ContentRecordBytes ReadBytes(int index) const;

  FileDescriptor fd_;
  std::string folder_;
};

// Creates folder + "/Content.dat" holding only the header with dateText; an existing one is
// replaced.
void CreateContentIndex(const std::string& folder, std::string_view dateText);

inline constexpr int kOpenAttempts = 20;
inline constexpr std::chrono::milliseconds kOpenRetryDelay{10};

// Opens CubbetFolderPath(number) + "/Content.dat" for reading and writing. A file that is
// momentarily unavailable (busy, interrupted, refused, out of descriptors) is tried again, up to
// kOpenAttempts times kOpenRetryDelay apart, about 0.2 s in all; a missing file or folder and every
// other failure end at once.
ContentIndex OpenContentIndex(StoreState& store, int number);

// Searches from the newest record to the oldest for the content numbered number; index 0 (and an
// empty record) when there is none.
std::pair<int, ContentRecord> FindContentRecord(const ContentIndex& index, int number);

// The whole content file of record in cubbet number. It needs no CubbetLock; a file that is
// missing, a content removed meanwhile included, throws like every other failure.
std::string ReadContentFile(StoreState& store, int number, const ContentRecord& record);

// Adds record, with data as its content file, to cubbet number, first dropping the oldest contents
// when CurrentFiles has reached MaxFiles (MaxFiles > 0), so that MaxFiles contents remain; updates
// CurrentFiles and CurrentSize and saves the cubbet's record. The caller has raised FileNumber and
// set record.Number to it and record.Size to the size of data. Texts of the record longer than their
// fields are cut, the file name included, before the content file is named. The content file is
// written a window at a time, each window handed to release once it is written.
void StoreContent(StoreState& store, int number, ContentRecord record, std::string_view data,
                  const ReleasePart& release = {}, const ContentStepHook& hook = {});

// Removes the content at record index (read into record) from cubbet number: closes the gap in the
// index, deletes the content file and updates and saves the counters.
void RemoveContentRecord(StoreState& store, int number, ContentIndex& index, int recordIndex,
                         const ContentRecord& record);

// Sets CurrentFiles and CurrentSize of cubbet number to what its Content.dat holds and raises
// FileNumber to the highest content number there, mending counters that a crash left apart from the
// index. A missing index holds nothing. The caller holds the CubbetLock and saves the record.
void RecountContents(StoreState& store, int number);

// Removes the temporary index that a crash in the middle of a change of the index left in cubbet
// number's folder; its path when there was one to remove. The caller holds the CubbetLock.
std::optional<std::string> RemoveTemporaryIndex(StoreState& store, int number);

// Deletes the plain files in cubbet number's folder whose names are content files' (IsContentFileName)
// and that no record of its Content.dat names: a crash after a content file was written and before
// its record was appended, or in a rotation or a removal between the change of the index and the
// deletion of a file, leaves them, out of every list and count. Returns their paths. Without a
// Content.dat nothing tells which files are contents, and none is deleted. The caller holds the
// CubbetLock.
std::vector<std::string> RemoveUnnamedContentFiles(StoreState& store, int number);

// Whether the store gives a file in a cubbet's folder this name: Content.dat or a content file's
// (IsContentFileName).
bool IsCubbetFileName(std::string_view name);

// True when the folder holds nothing of a visitor's: it is a folder (not a link) whose only entries
// are Content.dat and the temporary Content.new, plain files neither of which holds a whole content
// record (shorter than two records: a header, perhaps cut short, and at most part of a record). That
// is all a claim leaves, finished or cut short; a crash in any later step leaves a content file or a
// whole record. False when the folder cannot be read.
bool HoldsNothingOfAVisitor(const std::string& folder);

}  // namespace cubbet
