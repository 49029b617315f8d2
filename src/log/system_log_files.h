#pragma once
// The monthly log files of the CGI directory as a set: which names are log files, the list of them,
// and the deletion of one. A log file is a regular file named Cubb_*.log in any letter case; a link
// or a folder of such a name is none, so the pages never list, show or delete what lies behind it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace cubbet {

// The file that the system log writes in the month of moment: Cubb_yymm.log.
std::string MonthLogFileName(TDateTime moment);

// Whether name is the bare name of a log file: Cubb_ at its start and .log at its end in any letter
// case, and no path separator, drive, ".." or control byte anywhere, so that it names a file of the
// CGI directory itself and nothing else.
bool IsLogFileName(std::string_view name);

struct LogFileEntry {
  std::string name;
  std::uintmax_t size = 0;
  TDateTime lastChange = 0;  // local time
};

// The log files of directory as they are at the moment of the search, ordered by name without
// regard to letter case (for the monthly names, the order of the months).
std::vector<LogFileEntry> ListLogFiles(const std::string& directory);

// Whether path names a regular file itself, not a link, a folder or nothing.
bool IsRegularFileAt(const std::string& path);

}  // namespace cubbet
