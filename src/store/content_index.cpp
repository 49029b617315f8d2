#include "store/content_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/folder_helpers.h"
#include "platform/file_descriptor.h"
#include "store/content_file_name.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

constexpr const char* kIndexName = "/Content.dat";
// The new index while it is being written; only ever one, under the cubbet's lock.
constexpr const char* kTemporaryIndexName = "/Content.new";
constexpr auto kRecordSize = static_cast<off_t>(kContentRecordSize);

// The name in the folder, without the separator.
constexpr std::string_view FileName(const char* name) { return std::string_view(name).substr(1); }

off_t RecordOffset(int index) { return static_cast<off_t>(index) * kRecordSize; }

void WriteAt(int fd, std::string_view bytes, off_t offset, const std::string& path) {
  if (!WriteAllAt(fd, bytes, offset)) ThrowIoError(errno, "cannot write " + path);
}

void Flush(int fd, const std::string& path) {
  if (::fsync(fd) != 0) ThrowIoError(errno, "cannot flush " + path);
}

// A descriptor that, while it is a temporary file, removes that file when it is given up.
class FileGuard {
 public:
  FileGuard(int fd, std::string path, bool temporary) : file_(fd), path_(std::move(path)), temporary_(temporary) {}
  ~FileGuard() {
    if (file_.IsOpen() && temporary_) ::unlink(path_.c_str());
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;

  int Get() const { return file_.Get(); }
  // The file stays; the caller owns the descriptor.
  int Release() { return file_.Release(); }
  void Close() {
    if (!file_.Close()) ThrowIoError(errno, "cannot close " + path_);
  }

 private:
  FileDescriptor file_;
  std::string path_;
  const bool temporary_;
};

// Writes the records to the temporary index, flushes it and renames it over Content.dat; returns
// the new index, open for reading and writing. A failure before the rename leaves Content.dat as it
// was and removes the temporary file.
int ReplaceIndex(const std::string& folder, const std::vector<ContentRecordBytes>& records,
                 const ContentStepHook& hook) {
  const std::string temporary = folder + kTemporaryIndexName;
  const std::string index = folder + kIndexName;
  FileGuard file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600), temporary, true);
  if (file.Get() < 0) ThrowIoError(errno, "cannot create " + temporary);
  for (std::size_t i = 0; i < records.size(); ++i) {
    WriteAt(file.Get(), std::string_view(records[i].data(), records[i].size()), static_cast<off_t>(i) * kRecordSize,
            temporary);
  }
  Flush(file.Get(), temporary);
  if (hook) hook(ContentStep::TemporaryIndexWritten);
  if (::rename(temporary.c_str(), index.c_str()) != 0) ThrowIoError(errno, "cannot replace " + index);
  const int fd = file.Release();
  SyncFolder(folder);
  return fd;
}

// Each window is sent on to the disk as soon as it is written, so that the disk works while the
// next windows are copied and the flush at the end waits only for the last of them. Starting the
// writes early changes nothing of what the flush guarantees; a file system that cannot start them
// just leaves them all to the flush.
void WriteContentFile(const std::string& path, std::string_view data, const ReleasePart& release) {
  FileGuard file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600), path, false);
  if (file.Get() < 0) ThrowIoError(errno, "cannot create " + path);
  const auto write = [&](std::string_view window) {
    const auto offset = static_cast<off_t>(window.data() - data.data());
    WriteAt(file.Get(), window, offset, path);
    ::sync_file_range(file.Get(), offset, static_cast<off_t>(window.size()), SYNC_FILE_RANGE_WRITE);
  };
  ForEachWindow(data, write, release);
  Flush(file.Get(), path);
  file.Close();
}

// A file that is already gone is not an error.
void DeleteContentFile(const std::string& path) { ::unlink(path.c_str()); }

bool IsMomentaryOpenFailure(int error) {
  return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY || error == EACCES ||
         error == EMFILE || error == ENFILE;
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Changes the counters by the given amounts and saves the record; the caller holds the CubbetLock.
void ChangeCounters(StoreState& store, int number, CubbetSlot& slot, std::int64_t files, std::int64_t size) {
  slot.record.Update([&](CubbetRecord& r) {
    r.CurrentFiles = ClampToInt32(r.CurrentFiles + files);
    r.CurrentSize = ClampToInt32(r.CurrentSize + size);
  });
  SaveCubbetRecord(store, number);
}

}  // namespace

// A partial record at the end, left by a write that was cut short, is not counted.
int ContentIndex::Count() const {
  struct stat status {};
  if (::fstat(fd_.Get(), &status) != 0) ThrowIoError(errno, "cannot take the size of " + folder_ + kIndexName);
  return static_cast<int>(std::max<off_t>(status.st_size / kRecordSize - 1, 0));
}

void ContentIndex::ReadAt(char* bytes, std::size_t size, off_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_.Get(), bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ThrowIoError(got < 0 ? errno : EIO, "cannot read " + folder_ + kIndexName);
    done += static_cast<std::size_t>(got);
  }
}

ContentRecordBytes ContentIndex::ReadBytes(int index) const {
  ContentRecordBytes bytes{};
  ReadAt(bytes.data(), bytes.size(), RecordOffset(index));
  return bytes;
}

ContentRecord ContentIndex::Read(int index) const {
  if (index < 1 || index > Count()) throw std::out_of_range("no content record " + std::to_string(index));
  return DecodeContentRecord(ReadBytes(index));
}

std::vector<ContentRecord> ContentIndex::ReadAll() const {
  const auto count = static_cast<std::size_t>(Count());
  std::string bytes(count * kContentRecordSize, '\0');
  ReadAt(bytes.data(), bytes.size(), RecordOffset(1));
  std::vector<ContentRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(DecodeContentRecord(
        std::span<const char, kContentRecordSize>(bytes.data() + i * kContentRecordSize, kContentRecordSize)));
  }
  return records;
}

void ContentIndex::Append(const ContentRecord& record) {
  const ContentRecordBytes bytes = EncodeContentRecord(record);
  const std::string path = folder_ + kIndexName;
  WriteAt(fd_.Get(), std::string_view(bytes.data(), bytes.size()), RecordOffset(Count() + 1), path);
  Flush(fd_.Get(), path);
}

void ContentIndex::RemoveRecords(int first, int count, const ContentStepHook& hook) {
  const int last = Count();
  if (first < 1 || count < 1 || first + count - 1 > last) {
    throw std::out_of_range("no content records " + std::to_string(first) + " to " + std::to_string(first + count - 1));
  }
  std::vector<ContentRecordBytes> kept;
  kept.reserve(static_cast<std::size_t>(last - count) + 1);  // the records that stay and the header
  for (int i = 0; i <= last; ++i) {
    if (i < first || i >= first + count) kept.push_back(ReadBytes(i));
  }
  const int replaced = ReplaceIndex(folder_, kept, hook);
  fd_ = FileDescriptor(replaced);
}

void CreateContentIndex(const std::string& folder, std::string_view dateText) {
  FileGuard index(ReplaceIndex(folder, {EncodeIndexHeader(dateText)}, {}), folder + kIndexName, false);
  index.Close();
}

ContentIndex OpenContentIndex(StoreState& store, int number) {
  const std::string folder = CubbetFolderPath(store, number);
  const std::string path = folder + kIndexName;
  for (int attempt = 1;; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return ContentIndex(fd, folder);
    const int error = errno;
    if (!IsMomentaryOpenFailure(error) || attempt == kOpenAttempts) ThrowIoError(error, "cannot open " + path);
    WaitPumping(kOpenRetryDelay);
  }
}

std::pair<int, ContentRecord> FindContentRecord(const ContentIndex& index, int number) {
  for (int i = index.Count(); i >= 1; --i) {
    ContentRecord record = index.Read(i);
    if (record.Number == number) return {i, std::move(record)};
  }
  return {0, ContentRecord{}};
}

std::string ReadContentFile(StoreState& store, int number, const ContentRecord& record) {
  const std::string path = ContentFilePath(store, number, record);
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.IsOpen()) ThrowIoError(errno, "cannot open " + path);
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got == 0) return data;
    if (got > 0) {
      data.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      ThrowIoError(errno, "cannot read " + path);
    }
  }
}

// Order of the steps: the rotated index replaces the old one before the dropped contents' files go,
// so that no record ever names a deleted file; the new content's file is flushed before the record
// that names it is appended, and the counters are saved last: a crash on the way leaves them short
// of the change made to the index, and the start-up recounts them from the index.
void StoreContent(StoreState& store, int number, ContentRecord record, std::string_view data,
                  const ReleasePart& release, const ContentStepHook& hook) {
  const std::shared_ptr<CubbetSlot> slot = store.cubbets.SlotWithRecord(number);
  // The content file takes the name that the stored record will give it.
  record = DecodeContentRecord(EncodeContentRecord(record));
  ContentIndex index = OpenContentIndex(store, number);
  const auto counters = slot->record.Get();
  std::int64_t filesChange = 1;
  std::int64_t sizeChange = record.Size;
  if (counters->MaxFiles > 0 && counters->CurrentFiles >= counters->MaxFiles) {
    // The counters are trusted: when the index holds fewer contents than they say, nothing is
    // dropped and CurrentFiles stays as it is.
    const int drop = index.Count() + 1 - counters->MaxFiles;
    if (drop < 1) {
      filesChange = 0;
    } else {
      std::vector<std::string> droppedFiles;
      for (int i = 1; i <= drop; ++i) {
        const ContentRecord dropped = index.Read(i);
        sizeChange -= dropped.Size;
        droppedFiles.push_back(ContentFilePath(store, number, dropped));
      }
      index.RemoveRecords(1, drop, hook);
      if (hook) hook(ContentStep::IndexReplaced);
      for (const std::string& path : droppedFiles) DeleteContentFile(path);
      filesChange -= drop;
    }
  }
  WriteContentFile(ContentFilePath(store, number, record), data, release);
  SyncFolder(CubbetFolderPath(store, number));
  if (hook) hook(ContentStep::ContentFileWritten);
  index.Append(record);
  if (hook) hook(ContentStep::RecordAppended);
  ChangeCounters(store, number, *slot, filesChange, sizeChange);
}

// The gap is closed before the file goes, so that no record ever names a deleted file.
void RemoveContentRecord(StoreState& store, int number, ContentIndex& index, int recordIndex,
                         const ContentRecord& record) {
  const std::shared_ptr<CubbetSlot> slot = store.cubbets.SlotWithRecord(number);
  index.RemoveRecords(recordIndex, 1);
  DeleteContentFile(ContentFilePath(store, number, record));
  ChangeCounters(store, number, *slot, -1, -static_cast<std::int64_t>(record.Size));
}

void RecountContents(StoreState& store, int number) {
  const std::shared_ptr<CubbetSlot> slot = store.cubbets.SlotWithRecord(number);
  int files = 0;
  std::int64_t size = 0;
  std::int32_t highest = 0;
  try {
    const std::vector<ContentRecord> records = OpenContentIndex(store, number).ReadAll();
    files = static_cast<int>(records.size());
    for (const ContentRecord& record : records) {
      size += record.Size;
      highest = std::max(highest, record.Number);
    }
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
  }
  slot->record.Update([&](CubbetRecord& r) {
    r.CurrentFiles = files;
    r.CurrentSize = ClampToInt32(size);
    r.FileNumber = std::max(r.FileNumber, highest);
  });
}

// A temporary that cannot be removed does no harm: the next change of the index replaces it.
std::optional<std::string> RemoveTemporaryIndex(StoreState& store, int number) {
  std::string path = CubbetFolderPath(store, number) + kTemporaryIndexName;
  if (::unlink(path.c_str()) != 0) return std::nullopt;
  SyncFolder(CubbetFolderPath(store, number));
  return path;
}

std::vector<std::string> RemoveUnnamedContentFiles(StoreState& store, int number) {
  namespace fs = std::filesystem;
  std::set<std::string> named;
  try {
    for (const ContentRecord& record : OpenContentIndex(store, number).ReadAll()) {
      named.insert(ContentFileName(record));
    }
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
    return {};
  }
  const std::string folder = CubbetFolderPath(store, number);
  std::vector<std::string> unnamed;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (IsContentFileName(name) && !named.contains(name) && fs::is_regular_file(it->symlink_status(kind))) {
      unnamed.push_back(it->path().string());
    }
  }
  // Deleted once the listing is done, so that the listing does not run over a folder that changes.
  std::vector<std::string> removed;
  for (const std::string& path : unnamed) {
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  if (!removed.empty()) SyncFolder(folder);
  return removed;
}

bool IsCubbetFileName(std::string_view name) { return name == FileName(kIndexName) || IsContentFileName(name); }

bool HoldsNothingOfAVisitor(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  fs::directory_iterator it(folder, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != FileName(kIndexName) && name != FileName(kTemporaryIndexName)) return false;
    if (!fs::is_regular_file(it->symlink_status(error)) || error) return false;
    const std::uintmax_t bytes = fs::file_size(it->path(), error);
    if (error || bytes >= 2 * kContentRecordSize) return false;
  }
  return !error;
}

}  // namespace cubbet
