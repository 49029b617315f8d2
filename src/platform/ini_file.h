#pragma once
// INI files: "[section]" lines and "key=value" lines. Section and key names are compared without
// regard to case, values are trimmed of surrounding blanks, and the order of sections and keys is
// kept. A file is read whole and written back whole and atomically (temporary file, fsync, rename),
// so a failed write leaves the old file as it was. Locking is the caller's: every function that
// reads or changes a file runs under that file's lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/date_time.h"

namespace cubbet {

class IniFile {
 public:
  using Entry = std::pair<std::string, std::string>;  // key, value

  static IniFile Parse(std::string_view text);
  std::string Serialize() const;  // CR LF line ends

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // A value that is not a whole number (or is out of the 32-bit range) gives def.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;  // 0 false, other numbers true
  // A value that is not a date-time text gives def.
  TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // 1 or 0
  void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  std::vector<std::string> SectionNames() const;
  std::vector<Entry> SectionValues(std::string_view section) const;  // empty for a missing section

 private:
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(std::string_view name) const;
  Section& SectionFor(std::string_view name);

  std::vector<Section> sections_;
};

// A value as it reads back once written: CR and LF made blanks (a line break would end the line and
// let the rest pass for further keys or sections), then trimmed of surrounding blanks.
std::string StorableIniValue(std::string_view value);

// A change of a file's content, applied to the file as read.
using IniChange = std::function<void(IniFile&)>;

// Reads the file; a missing file gives an empty IniFile. Throws std::runtime_error when an existing
// file cannot be read.
IniFile ReadIniFile(const std::filesystem::path& path);

// Writes the whole file with WriteFileAtomically, owner-only (0600). False when it cannot be written;
// the old file is then untouched and no temporary file is left behind.
bool WriteIniFile(const std::filesystem::path& path, const IniFile& ini);

// Reads the file, applies change and writes it back; false when the write fails.
bool UpdateIniFile(const std::filesystem::path& path, const IniChange& change);

// As UpdateIniFile, but writes only when change gives other bytes than the file holds: a file that
// already holds the result is left untouched (and true is returned); a missing one is written.
bool UpdateIniFileWhenChanged(const std::filesystem::path& path, const IniChange& change);

}  // namespace cubbet
