/*
 * Appends time-stamped entries to a monthly log file in the CGI directory. WriteSystemLog composes
 * and writes each entry under logLock, so entries of different threads do not mix. LogFile holds
 * the descriptor for that one call and closes it on every way out, a throw from Write included.
 */
#include "front/system_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "front/cubbet_system.h"
#include "platform/date_time.h"

namespace cubbet {
namespace {

class LogFile {
 public:
  explicit LogFile(const std::string& path, int flags) : fd_(::open(path.c_str(), flags, 0600)) {}
  ~LogFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // A failure after the file was opened is an error of the request.
  void Write(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "system log write");
      }
      // write may take only part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  int fd_;
};

constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;

}  // namespace

bool WriteSystemLog(CubbetSystem& system, const std::string& text) {
  const std::string directory = system.config.Get()->CgiDirectory;
  if (directory.empty()) return true;
  // One moment serves both file name and time stamp, so they agree at a month's turn.
  const TDateTime moment = system.Now();

  std::lock_guard guard(system.logLock);
  const std::string path = directory + "/Cubb_" + FormatDateTime("yymm", moment) + ".log";
  // LogFile can be neither copied nor moved; emplace destroys the first attempt and opens anew in
  // place.
  std::optional<LogFile> file(std::in_place, path, kAppend);
  std::string entry;
  if (!file->IsOpen()) {
    // The month's first entry creates its file, headed by the month and an empty line.
    file.emplace(path, kAppend | O_CREAT | O_TRUNC);
    if (!file->IsOpen()) return false;
    entry = FormatDateTime("\"CGI_Cubbet System Log <<\"yyyy/mm\">>\"", moment) + "\r\n\r\n";
  }

  std::string_view body = text;
  if (body.starts_with("\r\n")) {
    entry += "\r\n";
    body.remove_prefix(2);
  }
  entry += FormatDateTime("mm/dd hh:nn:ss", moment);
  entry += " : ";
  entry += body;
  entry += "\r\n";
  file->Write(entry);
  return true;
}

}  // namespace cubbet
