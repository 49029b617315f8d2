#include "log/system_log_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogPrefix = "Cubb_";
constexpr std::string_view kLogExtension = ".log";

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A separator or drive leads out of the folder; a control byte (NUL above all) makes the name mean
// another file to the file system.
bool IsForbiddenInName(char c) { return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20; }

bool IsRegularFile(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

std::string MonthLogFileName(TDateTime moment) {
  return std::string(kLogPrefix) + FormatDateTime("yymm", moment) + std::string(kLogExtension);
}

bool IsLogFileName(std::string_view name) {
  return name.size() >= kLogPrefix.size() + kLogExtension.size() && StartsWithNoCase(name, kLogPrefix) &&
         EndsWithNoCase(name, kLogExtension) && std::ranges::none_of(name, IsForbiddenInName) &&
         name.find("..") == std::string_view::npos;
}

std::vector<LogFileEntry> ListLogFiles(const std::string& directory) {
  std::vector<LogFileEntry> files;
  std::error_code error;  // a directory that cannot be read holds no log file
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    struct stat info {};
    // A file removed since the directory was read is no longer listed.
    if (!IsLogFileName(name) || ::lstat(entry.path().c_str(), &info) != 0 || !IsRegularFile(info)) continue;
    files.push_back({name, static_cast<std::uintmax_t>(info.st_size), LocalDateTime(info.st_mtim)});
  }
  std::ranges::sort(files, [](const LogFileEntry& a, const LogFileEntry& b) {
    const std::string lowerA = AsciiLowered(a.name), lowerB = AsciiLowered(b.name);
    return lowerA != lowerB ? lowerA < lowerB : a.name < b.name;
  });
  return files;
}

bool IsRegularFileAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && IsRegularFile(info);
}

}  // namespace cubbet
