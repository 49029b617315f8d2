#pragma once
// The monthly system log Cubb_yymm.log in the CGI directory: the one writer of its entries. It knows
// nothing of the rest of the system but where the CGI directory is and what time it is, so every
// layer that writes lines is given it without seeing the state around it.
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/file_descriptor.h"
#include "platform/ranked_mutex.h"

namespace cubbet {

class SystemLog {
 public:
  // The CGI directory of the moment; empty while it is not known.
  using FolderSource = std::function<std::string()>;

  SystemLog(FolderSource folder, Clock clock);
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  // Appends one time-stamped entry; a text that begins with "\r\n" gets an empty line before it.
  // True without writing while the CGI directory is not known; false only when the month's file can
  // be neither opened for appending nor created. The entry is in the file when Write returns.
  bool Write(const std::string& text);

  // Deletes the log file name of the CGI directory; false when name is no log file name or names no
  // log file, or when the file cannot be deleted. It is deleted under logLock, so an entry being
  // written is never lost with it, and closed when it is the open one; the month's next entry starts
  // its file afresh.
  bool DeleteFile(std::string_view name);

  // Held while an entry is written or a log file deleted; always the innermost lock.
  RankedMutex logLock{LockRank::kLogLock};

 private:
  // Whether path names the open file itself. An entry goes to the open file only while it does, so
  // the next entry after a new month, another CGI directory, or the file removed, renamed, replaced
  // or put behind a link opens the path afresh.
  bool IsOpenAt(const std::string& path) const;
  // Closes the open file and opens the one at path for appending, or creates it; false when it can
  // be neither. A file created gets its first lines in heading.
  bool Open(const std::string& path, TDateTime moment, std::string& heading);

  FolderSource folder_;
  Clock clock_;
  // The file that entries are appended to, kept open between them, under logLock; unbuffered, so
  // that every entry written survives a crash of the process.
  FileDescriptor file_;
  dev_t fileDevice_ = 0;
  ino_t fileInode_ = 0;
};

// The line of an exception that escaped a handler or the timer; its text never reaches a client.
void ReportInternalError(SystemLog& log, const std::string& text);

}  // namespace cubbet
