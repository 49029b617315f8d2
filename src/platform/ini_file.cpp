/*
 * Holds an ini text as ordered sections of key and value pairs, and reads and writes typed values
 * in it. Typed readers go through ReadString and typed writers through WriteString, so a value is
 * found and cleaned the same way for every type. The functions at the end tie this to a file: they
 * read it, let a callback change the sections, and write the result through WriteFileAtomically.
 * Names compare without regard to case and keep the spelling first seen.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/whole_number.h"

namespace cubbet {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // A first non-blank exists here, so the search from the end succeeds too: in "  ab " they are 2
  // and 3, which gives the length 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

// A decimal whole number with an optional sign that fits in 32 bits.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this "+-5" would lose its plus and be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  return ParseWholeNumber<std::int32_t>(text);
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // Replaced by the result of each SectionFor call, so it does not outlive a growth of sections_.
  Section* current = nullptr;
  while (!text.empty()) {
    const std::size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    // The last line may lack its line feed; npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    // Comments and blank lines are not kept, so a file that is parsed and written back loses them.
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      // A section that appears twice continues where it first appeared.
      current = &ini.SectionFor(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || current == nullptr) continue;
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". Repeated keys are all
    // kept; ReadString answers with the first.
    current->entries.emplace_back(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
  return ini;
}

std::string IniFile::Serialize() const {
  std::string text;
  for (const Section& section : sections_) {
    if (!text.empty()) text += "\r\n";
    text.append("[").append(section.name).append("]\r\n");
    for (const auto& [key, value] : section.entries) text.append(key).append("=").append(value).append("\r\n");
  }
  return text;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  return found != nullptr &&
         std::ranges::any_of(found->entries, [key](const Entry& entry) { return SameName(entry.first, key); });
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  if (const Section* found = FindSection(section)) {
    for (const auto& [name, value] : found->entries) {
      if (SameName(name, key)) return value;
    }
  }
  return std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  return ParseInteger(ReadString(section, key, "")).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const std::optional<std::int32_t> number = ParseInteger(ReadString(section, key, ""));
  // Text that is no number, such as "yes", gives def; 0 is false and other numbers are true.
  return number ? *number != 0 : def;
}

TDateTime IniFile::ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const {
  return TextToDateTime(ReadString(section, key, "")).value_or(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section& target = SectionFor(section);
  const auto existing =
      std::ranges::find_if(target.entries, [key](const Entry& entry) { return SameName(entry.first, key); });
  // Changes the first entry of that name, the one ReadString finds, so a later duplicate cannot
  // hide the new value.
  if (existing != target.entries.end()) {
    existing->second = StorableIniValue(value);
  } else {
    target.entries.emplace_back(std::string(key), StorableIniValue(value));
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, DateTimeToText(value));
}

void IniFile::EraseSection(std::string_view section) {
  std::erase_if(sections_, [section](const Section& s) { return SameName(s.name, section); });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  for (Section& s : sections_) {
    // Every spelling goes, so that a later duplicate does not come to light.
    if (SameName(s.name, section)) {
      std::erase_if(s.entries, [key](const Entry& entry) { return SameName(entry.first, key); });
    }
  }
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<IniFile::Entry> IniFile::SectionValues(std::string_view section) const {
  const Section* found = FindSection(section);
  return found != nullptr ? found->entries : std::vector<Entry>{};
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto found = std::ranges::find_if(sections_, [name](const Section& s) { return SameName(s.name, name); });
  return found != sections_.end() ? &*found : nullptr;
}

IniFile::Section& IniFile::SectionFor(std::string_view name) {
  const auto found = std::ranges::find_if(sections_, [name](const Section& s) { return SameName(s.name, name); });
  return found != sections_.end() ? *found : sections_.emplace_back(Section{std::string(name), {}});
}

std::string StorableIniValue(std::string_view value) {
  std::string line(value);
  // A line break inside a value would begin a new entry or section at the next Parse. Each CR and
  // LF becomes its own blank, so "a\r\nb" is stored with two; the ends are trimmed as Parse would
  // trim them.
  std::ranges::replace_if(
      line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(Trim(line));
}

namespace {

// The bytes of the file; nullopt when it is missing.
std::optional<std::string> ReadIniText(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    // Only a missing file counts as empty. Another failure must throw, or an update would replace
    // a file it could not read with one that holds just the change.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowIoError(errno, "cannot open " + path.string());
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal that interrupts the read is no failure; nothing was read, so the same read is
      // tried again.
      if (errno == EINTR) continue;
      ThrowIoError(errno, "cannot read " + path.string());
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

IniFile ReadIniFile(const std::filesystem::path& path) { return IniFile::Parse(ReadIniText(path).value_or("")); }

bool WriteIniFile(const std::filesystem::path& path, const IniFile& ini) {
  return WriteFileAtomically(path, ini.Serialize());
}

bool UpdateIniFile(const std::filesystem::path& path, const IniChange& change) {
  IniFile ini = ReadIniFile(path);
  change(ini);
  return WriteIniFile(path, ini);
}

bool UpdateIniFileWhenChanged(const std::filesystem::path& path, const IniChange& change) {
  const std::optional<std::string> text = ReadIniText(path);
  IniFile ini = IniFile::Parse(text.value_or(""));
  change(ini);
  const std::string changed = ini.Serialize();
  // A missing file has no text and equals no string, so it is written even when the result is
  // empty. The comparison is with the raw bytes: a file with comments or bare line feeds is
  // rewritten once in the form of Serialize, even if the callback changed nothing.
  return changed == text || WriteFileAtomically(path, changed);
}

}  // namespace cubbet
