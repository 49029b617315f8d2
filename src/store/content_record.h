#pragma once
// One content of a cubbet as it is kept in the cubbet's Content.dat: a file of 512-byte records, the
// header record first and then one record per content, oldest first. This is the only codec of
// those records; every reader and writer of Content.dat goes through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace cubbet {

inline constexpr std::size_t kContentRecordSize = 512;

using ContentRecordBytes = std::array<char, kContentRecordSize>;

// The capacities of the record's texts, in bytes.
inline constexpr std::size_t kTitleCapacity = 80;
inline constexpr std::size_t kNameCapacity = 32;
inline constexpr std::size_t kEMailCapacity = 128;
inline constexpr std::size_t kURLCapacity = 128;
inline constexpr std::size_t kFileNameCapacity = 80;
inline constexpr std::size_t kRemoteAddrCapacity = 16;

struct ContentRecord {
  std::int32_t Number = 0;  // content number within the cubbet: 1, 2, 3, ...
  bool IsFile = false;      // an uploaded file; otherwise a text message
  std::string Title;        // at most 80 bytes
  std::string Name;         // sender's handle, at most 32 bytes
  std::string EMail;        // at most 128 bytes
  std::string URL;          // at most 128 bytes; empty for files
  TDateTime DateTime = 0;   // local time of storing
  std::string FileName;     // stored file name of a file, at most 80 bytes; empty for texts
  std::int32_t Size = 0;    // bytes of the text or of the file's data
  std::string RemoteAddr;   // client address, at most 16 bytes

  bool operator==(const ContentRecord&) const = default;
};

// The record's 512 bytes, little-endian whatever the host: all bytes zero but the fields, each text
// one length byte and its bytes, cut to the field's capacity (a double-byte character may be split
// at the cut).
ContentRecordBytes EncodeContentRecord(const ContentRecord& record);
// Reads what EncodeContentRecord writes; a length byte above a field's capacity is read as the
// capacity.
ContentRecord DecodeContentRecord(std::span<const char, kContentRecordSize> bytes);
// The header record: zero but the text dateText (capacity 80) at offset 5.
ContentRecordBytes EncodeIndexHeader(std::string_view dateText);

}  // namespace cubbet
