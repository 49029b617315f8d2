#include "startup/recorded_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/cp932_characters.h"

namespace cubbet {
namespace {

bool StartsWithDrive(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return text.size() >= 3 && letter(text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// Windows names compare without regard to the case of single-byte ASCII letters; the bytes of a
// double-byte character ("ア" is 0x83 0x41, "ャ" 0x83 0x61) must match exactly.
bool SameWindowsName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size();) {
    const std::size_t length = Cp932CharLength(a, at);
    const bool same =
        length == 1 ? AsciiLower(a[at]) == AsciiLower(b[at]) : a.substr(at, length) == b.substr(at, length);
    if (!same) return false;
    at += length;
  }
  return true;
}

bool SameName(std::string_view a, std::string_view b, bool windows) { return windows ? SameWindowsName(a, b) : a == b; }

void AddName(RecordedPath& path, std::string name) {
  if (!name.empty() && name != ".") path.names.push_back(std::move(name));
}

}  // namespace

RecordedPath ParseRecordedPath(std::string_view text) {
  RecordedPath path;
  path.windows = StartsWithDrive(text);
  std::string name;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = path.windows ? Cp932CharLength(text, at) : 1;
    const bool separator = length == 1 && (text[at] == '/' || (path.windows && text[at] == '\\'));
    if (separator) {
      AddName(path, std::move(name));
      name.clear();
    } else {
      name.append(text.substr(at, length));
    }
    at += length;
  }
  AddName(path, std::move(name));
  return path;
}

std::optional<std::vector<std::string>> NamesBelow(const RecordedPath& path, const RecordedPath& folder) {
  if (path.windows != folder.windows || path.names.size() < folder.names.size()) return std::nullopt;
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    if (!SameName(path.names[i], folder.names[i], path.windows)) return std::nullopt;
  }
  std::vector<std::string> below(path.names.begin() + static_cast<std::ptrdiff_t>(folder.names.size()),
                                 path.names.end());
  if (std::find(below.begin(), below.end(), "..") != below.end()) return std::nullopt;
  return below;
}

std::string PlaceBelow(const std::string& folder, const std::vector<std::string>& names, bool windows) {
  namespace fs = std::filesystem;
  std::string place = folder;
  for (const std::string& name : names) {
    std::string entry = name;
    std::error_code error;
    if (windows && !fs::exists(fs::symlink_status(place + "/" + name, error))) {
      for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (SameWindowsName(candidate, name)) {
          entry = candidate;
          break;
        }
      }
    }
    place += "/" + entry;
  }
  return place;
}

}  // namespace cubbet
