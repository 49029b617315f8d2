#pragma once
// A cubbet's Content.dat and the content operations on it. The caller holds the cubbet's
// CubbetLock from before OpenContentIndex until the index is closed, and across StoreContent and
// RemoveContentRecord. Every input/output failure throws std::system_error.
//
// Crash safety: a content file is written and flushed before the record that names it is added,
// and a change that moves records writes the whole new index to a temporary file in the cubbet's
// folder, flushes it and renames it over Content.dat. A crash therefore leaves the old index or the
// new one, never a torn or duplicated one, and no temporary file is left behind by a failure.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_descriptor.h"
#include "store/content_record.h"

namespace cubbet {

class CubbetSystem;

// The points between the steps of StoreContent, where a test injects a failure.
enum class ContentStep {
  TemporaryIndexWritten,  // the rotated index is complete in its temporary file, not yet renamed
  IndexReplaced,          // the rotated index is in place; the dropped contents' files still exist
  ContentFileWritten,     // the new content's file is flushed; counters and record still to come
  CountersSaved,          // the counters are saved; the record is still to be appended
};
using ContentStepHook = std::function<void(ContentStep)>;

// An open Content.dat; closed when destroyed.
class ContentIndex {
 public:
  // N, the number of contents: whole records after the header.
  int Count() const;
  // Content record index, 1 to Count(); std::out_of_range for any other.
  ContentRecord Read(int index) const;
  // Writes the record as record Count() + 1 and flushes it.
  void Append(const ContentRecord& record);
  // Removes count records from record first on (1 <= first, first + count - 1 <= Count(), else
  // std::out_of_range), the later ones moving down in their order, through a temporary file.
  void RemoveRecords(int first, int count, const ContentStepHook& hook = {});

 private:
  friend ContentIndex OpenContentIndex(CubbetSystem& system, int number);
  ContentIndex(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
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
ContentIndex OpenContentIndex(CubbetSystem& system, int number);

// Searches from the newest record to the oldest for the content numbered number; index 0 (and an
// empty record) when there is none.
std::pair<int, ContentRecord> FindContentRecord(const ContentIndex& index, int number);

// Adds record, with data as its content file, to cubbet number, first dropping the oldest contents
// when CurrentFiles has reached MaxFiles (MaxFiles > 0), so that MaxFiles contents remain; updates
// CurrentFiles and CurrentSize and saves the cubbet's record. The caller has raised FileNumber and
// set record.Number to it and record.Size to the size of data. Texts of the record longer than their
// fields are cut, the file name included, before the content file is named.
void StoreContent(CubbetSystem& system, int number, ContentRecord record, std::string_view data,
                  const ContentStepHook& hook = {});

// Removes the content at record index (read into record) from cubbet number: closes the gap in the
// index, deletes the content file and updates and saves the counters.
void RemoveContentRecord(CubbetSystem& system, int number, ContentIndex& index, int recordIndex,
                         const ContentRecord& record);

}  // namespace cubbet
