#include "session/upload_table.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/crypto_random.h"

namespace cubbet {
namespace {

constexpr std::size_t kIdDigits = 32;
constexpr std::string_view kFileSuffix = ".upload";

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string NewUploadId() {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  while (id.size() < kIdDigits) {
    std::uint32_t bits = CryptoRandom32();
    for (int digit = 0; digit < 8; ++digit, bits >>= 4) id += kDigits[bits & 0xF];
  }
  return id;
}

// The name of an upload's file: its id and a suffix, so that nothing else in the folder is taken for one.
bool IsUploadFileName(std::string_view name) {
  return name.size() == kIdDigits + kFileSuffix.size() && name.ends_with(kFileSuffix) &&
         IsUploadId(name.substr(0, kIdDigits));
}

}  // namespace

bool IsUploadId(std::string_view text) {
  return text.size() == kIdDigits && std::ranges::all_of(text, IsLowerHexDigit);
}

UploadTable::~UploadTable() {
  std::error_code ignored;
  for (const auto& [id, upload] : uploads_) std::filesystem::remove(FileOfLocked(id), ignored);
}

void UploadTable::Open(const std::filesystem::path& folder) {
  std::lock_guard guard(lock_);
  folder_ = folder;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (IsUploadFileName(entry.path().filename().string())) std::filesystem::remove(entry.path(), error);
  }
}

std::optional<std::string> UploadTable::Create(const std::shared_ptr<SessionEntry>& session, int cubbetNumber,
                                               std::int64_t length, UploadTexts texts) {
  std::lock_guard guard(lock_);
  const auto held = std::ranges::count_if(
      uploads_, [&](const auto& item) { return item.second.info.session.get() == session.get(); });
  if (static_cast<std::size_t>(held) >= kUnfinishedPerSession) return std::nullopt;
  std::string id;
  do {
    id = NewUploadId();
  } while (uploads_.contains(id) || finished_.contains(id));
  const std::string path = FileOfLocked(id).string();
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.IsOpen()) ThrowIoError(errno, "the file of an upload cannot be made");
  uploads_.emplace(id, Upload{{session, cubbetNumber, length, 0, std::move(texts)}});
  return id;
}

std::optional<UploadInfo> UploadTable::Find(std::string_view id) const {
  std::lock_guard guard(lock_);
  const auto found = uploads_.find(id);
  if (found == uploads_.end()) return std::nullopt;
  return found->second.info;
}

void UploadTable::Drop(std::string_view id) {
  std::lock_guard guard(lock_);
  if (const auto found = uploads_.find(id); found != uploads_.end()) EraseUpload(found);
}

void UploadTable::Finish(std::string_view id, UploadOutcome outcome) {
  std::lock_guard guard(lock_);
  const auto found = uploads_.find(id);
  if (found == uploads_.end()) return;
  const std::shared_ptr<SessionEntry> session = found->second.info.session;
  const int cubbetNumber = found->second.info.cubbetNumber;
  EraseUpload(found);
  const auto ofSession = [&](const auto& item) { return item.second.session.lock() == session; };
  if (static_cast<std::size_t>(std::ranges::count_if(finished_, ofSession)) >= kOutcomesPerSession) {
    auto oldest = finished_.end();
    for (auto at = finished_.begin(); at != finished_.end(); ++at) {
      if (ofSession(*at) && (oldest == finished_.end() || at->second.order < oldest->second.order)) oldest = at;
    }
    finished_.erase(oldest);
  }
  finished_.emplace(std::string(id), Finished{session, cubbetNumber, outcome, ++finishedCount_});
}

void UploadTable::DropSession(const SessionEntry& session) {
  std::lock_guard guard(lock_);
  for (auto at = uploads_.begin(); at != uploads_.end();) {
    const auto next = std::next(at);
    if (at->second.info.session.get() == &session) EraseUpload(at);
    at = next;
  }
  std::erase_if(finished_, [&](const auto& item) {
    const std::shared_ptr<SessionEntry> owner = item.second.session.lock();
    return owner == nullptr || owner.get() == &session;
  });
}

void UploadTable::DropCubbet(int cubbetNumber) {
  std::lock_guard guard(lock_);
  for (auto at = uploads_.begin(); at != uploads_.end();) {
    const auto next = std::next(at);
    if (at->second.info.cubbetNumber == cubbetNumber) EraseUpload(at);
    at = next;
  }
}

std::optional<UploadOutcome> UploadTable::OutcomeOf(std::string_view id, const SessionEntry& session,
                                                    int cubbetNumber) const {
  std::lock_guard guard(lock_);
  const auto found = finished_.find(id);
  if (found == finished_.end() || found->second.session.lock().get() != &session ||
      found->second.cubbetNumber != cubbetNumber) {
    return std::nullopt;
  }
  return found->second.outcome;
}

std::filesystem::path UploadTable::FileOf(std::string_view id) const {
  std::lock_guard guard(lock_);
  return FileOfLocked(id);
}

void UploadTable::EraseUpload(std::map<std::string, Upload, std::less<>>::iterator at) {
  std::error_code ignored;
  std::filesystem::remove(FileOfLocked(at->first), ignored);
  uploads_.erase(at);
}

std::filesystem::path UploadTable::FileOfLocked(std::string_view id) const {
  return folder_ / (std::string(id) + std::string(kFileSuffix));
}

UploadWrite::UploadWrite(UploadTable& table, std::string_view id) : table_(table), id_(id) {
  std::lock_guard guard(table_.lock_);
  const auto found = table_.uploads_.find(id_);
  if (found == table_.uploads_.end()) return;
  if (found->second.writing) {
    state_ = State::Busy;
    return;
  }
  // Opened under the lock: the file is there while its upload is.
  const std::string path = table_.FileOfLocked(id_).string();
  file_ = FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!file_.IsOpen()) ThrowIoError(errno, "the file of an upload cannot be opened");
  found->second.writing = true;
  info_ = found->second.info;
  state_ = State::Held;
}

UploadWrite::~UploadWrite() {
  if (state_ != State::Held) return;
  std::lock_guard guard(table_.lock_);
  if (const auto found = table_.uploads_.find(id_); found != table_.uploads_.end()) found->second.writing = false;
}

std::optional<std::int64_t> UploadWrite::Append(std::string_view bytes) {
  if (!WriteAllAt(file_.Get(), bytes, static_cast<off_t>(info_.offset))) {
    ThrowIoError(errno, "an upload's file cannot be written");
  }
  std::lock_guard guard(table_.lock_);
  const auto found = table_.uploads_.find(id_);
  if (found == table_.uploads_.end()) return std::nullopt;
  info_.offset += static_cast<std::int64_t>(bytes.size());
  found->second.info.offset = info_.offset;
  return info_.offset;
}

}  // namespace cubbet
