/*
 * Converts a content record to and from its fixed byte layout and builds the index's header
 * record. Encoder and decoder share one table of offsets and the same Put and Get helpers, so a
 * layout change made in the table reaches both directions. Nothing here keeps state or reports an
 * error.
 */
#include "store/content_record.h"

#include <algorithm>
#include <bit>

namespace cubbet {
namespace {

// A field takes capacity + 1 bytes, and the helpers do not check that these stay inside the record
// or clear of the next field.
struct TextField {
  std::size_t offset;    // of the length byte
  std::size_t capacity;  // bytes of text after it
};

// Title fills bytes 5 to 85, so Name starts at 86. URL ends at 376 and DateTime starts at 384; the
// decoder ignores such gaps.
constexpr std::size_t kNumberOffset = 0;
constexpr std::size_t kIsFileOffset = 4;
constexpr TextField kTitle{5, kTitleCapacity};
constexpr TextField kName{86, kNameCapacity};
constexpr TextField kEMail{119, kEMailCapacity};
constexpr TextField kURL{248, kURLCapacity};
constexpr std::size_t kDateTimeOffset = 384;
constexpr TextField kFileName{392, kFileNameCapacity};
constexpr std::size_t kSizeOffset = 476;
constexpr TextField kRemoteAddr{488, kRemoteAddrCapacity};
constexpr TextField kHeaderDate{5, 80};

void PutUnsigned(ContentRecordBytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetUnsigned(std::span<const char, kContentRecordSize> bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Where char is signed, a byte such as 0xF0 would otherwise sign-extend and set all the higher
    // bits of value.
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

void PutInt32(ContentRecordBytes& bytes, std::size_t offset, std::int32_t value) {
  PutUnsigned(bytes, offset, static_cast<std::uint32_t>(value), 4);
}

std::int32_t GetInt32(std::span<const char, kContentRecordSize> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetUnsigned(bytes, offset, 4)));
}

void PutText(ContentRecordBytes& bytes, TextField field, std::string_view text) {
  const std::size_t length = std::min(text.size(), field.capacity);
  // The length must fit one byte, so no capacity may exceed 255. A 200-byte URL is stored with
  // length 128.
  bytes[field.offset] = static_cast<char>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(field.offset + 1));
}

std::string GetText(std::span<const char, kContentRecordSize> bytes, TextField field) {
  // The cap keeps a damaged length byte from pulling the neighbouring fields into the text.
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[field.offset]), field.capacity);
  return std::string(bytes.data() + field.offset + 1, length);
}

}  // namespace

ContentRecordBytes EncodeContentRecord(const ContentRecord& record) {
  ContentRecordBytes bytes{};
  PutInt32(bytes, kNumberOffset, record.Number);
  bytes[kIsFileOffset] = record.IsFile ? 1 : 0;
  PutText(bytes, kTitle, record.Title);
  PutText(bytes, kName, record.Name);
  PutText(bytes, kEMail, record.EMail);
  PutText(bytes, kURL, record.URL);
  // Storing the bit pattern brings the date back exactly; bit_cast compiles only while TDateTime
  // has 8 bytes.
  PutUnsigned(bytes, kDateTimeOffset, std::bit_cast<std::uint64_t>(record.DateTime), 8);
  PutText(bytes, kFileName, record.FileName);
  PutInt32(bytes, kSizeOffset, record.Size);
  PutText(bytes, kRemoteAddr, record.RemoteAddr);
  return bytes;
}

ContentRecord DecodeContentRecord(std::span<const char, kContentRecordSize> bytes) {
  ContentRecord record;
  record.Number = GetInt32(bytes, kNumberOffset);
  record.IsFile = bytes[kIsFileOffset] != 0;
  record.Title = GetText(bytes, kTitle);
  record.Name = GetText(bytes, kName);
  record.EMail = GetText(bytes, kEMail);
  record.URL = GetText(bytes, kURL);
  record.DateTime = std::bit_cast<TDateTime>(GetUnsigned(bytes, kDateTimeOffset, 8));
  record.FileName = GetText(bytes, kFileName);
  record.Size = GetInt32(bytes, kSizeOffset);
  record.RemoteAddr = GetText(bytes, kRemoteAddr);
  return record;
}

ContentRecordBytes EncodeIndexHeader(std::string_view dateText) {
  ContentRecordBytes bytes{};
  PutText(bytes, kHeaderDate, dateText);
  return bytes;
}

}  // namespace cubbet
