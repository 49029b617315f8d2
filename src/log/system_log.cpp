#include "log/system_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "log/system_log_files.h"

namespace cubbet {
namespace {

// A link at the month's name is never followed, to an existing file or to a new one.
constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

SystemLog::SystemLog(FolderSource folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock)) {}

bool SystemLog::Write(const std::string& text) {
  const std::string directory = folder_();
  if (directory.empty()) return true;
  const TDateTime moment = clock_();

  std::lock_guard guard(logLock);
  const std::string path = directory + "/" + MonthLogFileName(moment);
  std::string entry;
  if (!IsOpenAt(path) && !Open(path, moment, entry)) return false;

  std::string_view body = text;
  if (body.starts_with("\r\n")) {
    entry += "\r\n";
    body.remove_prefix(2);
  }
  entry += FormatDateTime("mm/dd hh:nn:ss", moment);
  entry += " : ";
  entry += body;
  entry += "\r\n";
  // A failure after the file was opened is an error of the request; the next entry opens the file
  // afresh.
  if (!WriteAll(file_.Get(), entry)) {
    const int error = errno;
    file_ = FileDescriptor();
    ThrowIoError(error, "cannot write " + path);
  }
  return true;
}

bool SystemLog::DeleteFile(std::string_view name) {
  if (!IsLogFileName(name)) return false;
  const std::string path = folder_() + "/" + std::string(name);
  std::lock_guard guard(logLock);
  if (!IsRegularFileAt(path)) return false;
  // Kept open, the deleted file would hold its space on the disk until the month ends.
  if (IsOpenAt(path)) file_ = FileDescriptor();
  return ::unlink(path.c_str()) == 0;
}

bool SystemLog::IsOpenAt(const std::string& path) const {
  // The open file keeps its device and inode numbers, and no other file can take them while it is
  // open; lstat sees the link itself, never the file it names.
  struct stat info {};
  return file_.IsOpen() && ::lstat(path.c_str(), &info) == 0 && info.st_dev == fileDevice_ && info.st_ino == fileInode_;
}

bool SystemLog::Open(const std::string& path, TDateTime moment, std::string& heading) {
  file_ = FileDescriptor();
  FileDescriptor file(::open(path.c_str(), kAppend));
  if (!file.IsOpen()) {
    // The month's first entry creates its file, headed by the month and an empty line. A file that
    // exists but cannot be opened just now (no descriptor left, say) is left whole, not emptied.
    if (errno != ENOENT) return false;
    file = FileDescriptor(::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0600));
    if (!file.IsOpen()) return false;
    heading = FormatDateTime("\"CGI_Cubbet System Log <<\"yyyy/mm\">>\"", moment) + "\r\n\r\n";
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return false;
  file_ = std::move(file);
  fileDevice_ = info.st_dev;
  fileInode_ = info.st_ino;
  return true;
}

void ReportInternalError(SystemLog& log, const std::string& text) { log.Write("*** Internal Error : " + text); }

}  // namespace cubbet
