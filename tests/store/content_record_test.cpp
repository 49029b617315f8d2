/*
 * Pins down the 512-byte layout of a content record by comparing whole encoded buffers with
 * expected ones built by hand. Bytes starts from zeros and At lays raw values over them, so a
 * stray byte anywhere in the record fails the comparison. Text adds the length byte that precedes
 * a stored string, and KnownRecord supplies the values for the round trip. Further tests cover the
 * cut at a field's capacity, length bytes that are too large, and the index header.
 */
#include "store/content_record.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "platform/date_time.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;

// 512 zero bytes with the given bytes placed at their offsets.
struct Bytes {
  ContentRecordBytes bytes{};
  Bytes& At(std::size_t offset, std::string_view value) {
    value.copy(bytes.data() + offset, value.size());
    return *this;
  }
};

// The cast keeps one byte, so lengths up to 255 fit; the longest text used here has 128 bytes and
// gets the length byte 0x80.
std::string Text(std::string_view value) {
  return std::string(1, static_cast<char>(value.size())) + std::string(value);
}

ContentRecord KnownRecord() {
  ContentRecord r;
  r.Number = 0x01020304;
  r.IsFile = true;
  r.Title = "写真"_sj;
  r.Name = "taro";
  r.EMail = "taro@example.test";
  r.URL = "http://example.test/";
  r.DateTime = EncodeDateTime({2003, 11, 20, 12, 0, 0, 0});  // 37945.5
  r.FileName = "photo.jpg";
  r.Size = -2;
  r.RemoteAddr = "192.0.2.1";
  return r;
}

TEST(ContentRecordCodec, EveryFieldAtItsOffsetAndAllElseZero) {
  const Bytes expected = Bytes()
                             .At(0, "\x04\x03\x02\x01")
                             .At(4, "\x01")
                             .At(5, Text("写真"_sj))
                             .At(86, Text("taro"))
                             .At(119, Text("taro@example.test"))
                             .At(248, Text("http://example.test/"))
                             .At(384, std::string_view("\x00\x00\x00\x00\x30\x87\xe2\x40", 8))
                             .At(392, Text("photo.jpg"))
                             .At(476, "\xfe\xff\xff\xff")
                             .At(488, Text("192.0.2.1"));
  EXPECT_EQ(expected.bytes, EncodeContentRecord(KnownRecord()));
  EXPECT_EQ(KnownRecord(), DecodeContentRecord(expected.bytes));
}

TEST(ContentRecordCodec, ATextMessageHasAZeroKindByte) {
  ContentRecord r;
  r.Number = 12;
  r.Size = 300;
  // The explicit lengths keep the zero bytes, at which a plain literal would end. 300 is 0x012c,
  // stored low byte first as 2c 01 00 00.
  const Bytes expected =
      Bytes().At(0, std::string_view("\x0c\x00\x00\x00", 4)).At(476, std::string_view("\x2c\x01\x00\x00", 4));
  EXPECT_EQ(expected.bytes, EncodeContentRecord(r));
  EXPECT_FALSE(DecodeContentRecord(expected.bytes).IsFile);
}

TEST(ContentRecordCodec, TextsAreCutToTheirCapacities) {
  struct Case {
    std::string ContentRecord::*field;
    std::size_t offset;
    std::size_t capacity;
  };
  const Case cases[] = {
      {&ContentRecord::Title, 5, 80},  {&ContentRecord::Name, 86, 32},      {&ContentRecord::EMail, 119, 128},
      {&ContentRecord::URL, 248, 128}, {&ContentRecord::FileName, 392, 80}, {&ContentRecord::RemoteAddr, 488, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string longText;
    for (std::size_t i = 0; longText.size() < c.capacity + 20; ++i) longText += static_cast<char>('a' + i % 26);
    ContentRecord r;
    r.*c.field = longText;
    const ContentRecordBytes bytes = EncodeContentRecord(r);
    const Bytes expected = Bytes().At(c.offset, Text(longText.substr(0, c.capacity)));
    EXPECT_EQ(expected.bytes, bytes);
    EXPECT_EQ(longText.substr(0, c.capacity), DecodeContentRecord(bytes).*c.field);
  }
}

TEST(ContentRecordCodec, ADoubleByteCharacterMayBeSplitAtTheCut) {
  ContentRecord r;
  r.Title = std::string(79, 'x') + "字"_sj;  // the two bytes of 字 at 79 and 80
  const std::string stored = DecodeContentRecord(EncodeContentRecord(r)).Title;
  EXPECT_EQ(std::string(79, 'x') + "字"_sj.substr(0, 1), stored);
}

TEST(ContentRecordCodec, ALengthByteAboveTheCapacityIsReadAsTheCapacity) {
  const std::string address(17, '9');
  // 0x51 is 81, one above the capacity of 80. The 81st t falls on offset 86, the length byte of
  // Name, so reading it as title text would run into the next field.
  const Bytes stored = Bytes().At(488, "\xff" + address).At(5, "\x51" + std::string(81, 't'));
  const ContentRecord r = DecodeContentRecord(stored.bytes);
  EXPECT_EQ(std::string(16, '9'), r.RemoteAddr);
  EXPECT_EQ(std::string(80, 't'), r.Title);
}

TEST(ContentRecordCodec, TheHeaderHoldsOnlyTheDateText) {
  // The date sits in Title's place: length 10 at offset 5, then the text. The literal is split
  // because the digits after the 0a would otherwise be read as part of the hex escape.
  const Bytes expected = Bytes().At(5,
                                    "\x0a"
                                    "2003/11/20");
  EXPECT_EQ(expected.bytes, EncodeIndexHeader("2003/11/20"));
}

}  // namespace
}  // namespace cubbet
