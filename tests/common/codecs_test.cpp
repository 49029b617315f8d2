#include "common/codecs.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;

constexpr std::uint8_t kKey = 0xA7;

// Hands out the given digits in turn, over and over.
class ScriptedDigits {
 public:
  explicit ScriptedDigits(std::vector<unsigned> digits) : digits_(std::move(digits)) {}
  unsigned operator()() { return digits_[next_++ % digits_.size()]; }

 private:
  std::vector<unsigned> digits_;
  std::size_t next_ = 0;
};

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(CodecsTest, MaskTextIsPositionKeyedAndItsOwnInverse) {
  EXPECT_EQ("", MaskText("", kKey));
  // Byte i (from 1) XOR (key - i): with key 3 the first three key bytes are 2, 1, 0, then 255.
  EXPECT_EQ(std::string("\x02\x01\x00\xFF", 4), MaskText(std::string(4, '\0'), 3));
  EXPECT_EQ(std::string("C@A\xBE", 4), MaskText("AAAA", 3));
  // Byte 0 may come out; the key wraps after 256 positions.
  EXPECT_EQ(std::string(1, '\0'), MaskText(std::string(1, static_cast<char>(kKey - 1)), kKey));
  const std::string long300(300, 'z');
  const std::string masked = MaskText(long300, kKey);
  EXPECT_EQ(masked.substr(0, 44), masked.substr(256, 44));

  for (const std::string& text : {AllBytes(), "password"_sj, "閉鎖中です"_sj, long300}) {
    EXPECT_EQ(text.size(), MaskText(text, kKey).size());
    EXPECT_EQ(text, MaskText(MaskText(text, kKey), kKey));
  }
}

TEST(CodecsTest, HexEncodesUpperCaseAndDecodesEitherCase) {
  EXPECT_EQ("0A", HexEncode("\x0A"));
  EXPECT_EQ("", HexEncode(""));
  EXPECT_EQ("00417AFF", HexEncode(std::string("\x00\x41\x7A\xFF", 4)));
  EXPECT_EQ("AB", HexDecode("41424"));  // the last unpaired character is ignored
  EXPECT_EQ("", HexDecode("4"));
  EXPECT_EQ("", HexDecode(""));
  EXPECT_EQ(std::string("\xAB\xCD\xEF\x00", 4), HexDecode("abCDeF00"));
  EXPECT_EQ(AllBytes(), HexDecode(HexEncode(AllBytes())));
}

TEST(CodecsTest, HexDecodeRejectsANonHexPair) {
  for (const char* text : {"4G", "G4", "41 2", "-1", "0x", "4142zz", "41\xff\xff"}) {
    EXPECT_THROW(HexDecode(text), std::invalid_argument) << text;
  }
  EXPECT_EQ("A", HexDecode("41z"));  // an unpaired last character is not read at all
}

TEST(CodecsTest, ScrambleLaysOutOneCharacterWithAnOddSelector) {
  ScriptedDigits digits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Selector 1 (odd): length digit 0 at position 2, random 2 and 3, then random 4 and 'Q'.
  const std::string stored = ScramblePassword("Q", std::ref(digits));
  EXPECT_EQ(
      "1023"
      "4Q"
      "56789ABCDEF"
      "123456789ABCDEF"
      "12345678",
      stored);
  EXPECT_EQ(40u, stored.size());
  EXPECT_EQ("Q", UnscramblePassword(stored));
}

TEST(CodecsTest, ScrambleLaysOutSixteenCharactersWithAnEvenSelector) {
  ScriptedDigits digits({2, 0, 14, 7, 9});
  // Selector 2 (even): random 0, length digit F at position 3, random 14; then the characters.
  const std::string stored = ScramblePassword("0123456789ABCDEF", std::ref(digits));
  EXPECT_EQ(
      "20FE"
      "70"
      "91"
      "22"
      "03"
      "E4"
      "75"
      "96"
      "27"
      "08"
      "E9"
      "7A"
      "9B"
      "2C"
      "0D"
      "EE"
      "7F"
      "920E",
      stored);
  EXPECT_EQ("0123456789ABCDEF", UnscramblePassword(stored));
}

TEST(CodecsTest, ScrambleRoundTripsEveryLengthAndBothParities) {
  const std::string source = "0123456789ABCDEF";
  for (const unsigned selector : {0u, 1u, 14u, 15u}) {
    for (std::size_t n = 1; n <= 16; ++n) {
      ScriptedDigits digits({selector, 5, 10, 15, 0});
      const std::string text = source.substr(16 - n);
      const std::string stored = ScramblePassword(text, std::ref(digits));
      EXPECT_EQ(40u, stored.size());
      EXPECT_EQ(text, UnscramblePassword(stored)) << "selector " << selector << ", " << n;
    }
  }
}

TEST(CodecsTest, ScrambleDrawsFreshDigitsByDefault) {
  std::set<std::string> seen;
  std::set<char> selectors;
  for (int i = 0; i < 64; ++i) {
    const std::string stored = ScramblePassword("41");
    EXPECT_EQ("41", UnscramblePassword(stored));
    EXPECT_EQ(std::string::npos, stored.find_first_not_of("0123456789ABCDEF")) << stored;
    seen.insert(stored);
    selectors.insert(stored[0]);
  }
  EXPECT_GT(seen.size(), 60u);
  EXPECT_GT(selectors.size(), 4u);
}

TEST(CodecsTest, ScrambleRefusesWhatTheStoredFormCannotCarry) {
  EXPECT_EQ("", ScramblePassword(""));
  EXPECT_THROW(ScramblePassword(std::string(17, 'A')), std::length_error);
  EXPECT_THROW(ScramblePassword("A", [] { return 16u; }), std::out_of_range);
}

TEST(CodecsTest, UnscrambleOfShortOrMalformedTexts) {
  EXPECT_EQ("", UnscramblePassword(""));
  EXPECT_EQ("", UnscramblePassword("1F23"));
  // Fewer characters than the length digit promises: as many as the text holds.
  EXPECT_EQ("AB", UnscramblePassword("1F235A6B7"));
  EXPECT_EQ("A", UnscramblePassword("a0005A6B"));  // lower-case hexadecimal digits are read too
  EXPECT_THROW(UnscramblePassword("X0005A"), std::invalid_argument);
  EXPECT_THROW(UnscramblePassword("1G005A"), std::invalid_argument);
  EXPECT_THROW(UnscramblePassword("20G05A"), std::invalid_argument);
  EXPECT_EQ("A", UnscramblePassword("1000"
                                    "5A"
                                    "6B"));
}

TEST(CodecsTest, PasswordInMemoryCutsToEightBytesAndUpperCasesOnlyAToZ) {
  EXPECT_EQ(MaskText("ABCDEFGH", kKey), PasswordInMemory("abcdEFGHijkl", kKey));
  EXPECT_EQ(MaskText("AZ@[`{09", kKey), PasswordInMemory("aZ@[`{09", kKey));
  EXPECT_EQ("", PasswordInMemory("", kKey));
  // Second bytes of double-byte characters change too: ヂ (83 61) becomes ア (83 41).
  ASSERT_EQ("\x83\x61", "ヂ"_sj);
  EXPECT_EQ(MaskText("ア"_sj + "X", kKey), PasswordInMemory("ヂ"_sj + "x", kKey));
  // The cut may split a double-byte character.
  const std::string japanese = "閉鎖中です"_sj;
  EXPECT_EQ(MaskText(japanese.substr(0, 8), kKey), PasswordInMemory(japanese, kKey));
  EXPECT_EQ(PasswordInMemory("Secret", kKey), PasswordInMemory("sEcReT", kKey));
}

TEST(CodecsTest, StoredPasswordRoundTrips) {
  EXPECT_EQ("", StoredPassword(""));
  EXPECT_EQ("", PasswordFromStored("", true));
  for (const unsigned selector : {3u, 8u}) {
    for (const std::string& typed : {std::string("a"), std::string("pass1234"), "閉鎖中です"_sj}) {
      const std::string inMemory = PasswordInMemory(typed, kKey);
      ScriptedDigits digits({selector, 9, 4});
      const std::string stored = StoredPassword(inMemory, std::ref(digits));
      EXPECT_EQ(40u, stored.size());
      EXPECT_EQ(inMemory, PasswordFromStored(stored, true));
    }
  }
  // The in-memory form "ABC" goes in as the six digits 414243, one after each random digit.
  ScriptedDigits zeros({0});
  EXPECT_EQ(
      "0050"
      "04"
      "01"
      "04"
      "02"
      "04"
      "03" +
          std::string(24, '0'),
      StoredPassword("ABC", std::ref(zeros)));
  EXPECT_EQ("plain", PasswordFromStored("plain", false));
  EXPECT_THROW(PasswordFromStored("1300"
                                  "0Z"
                                  "0Z"
                                  "00",
                                  true),
               std::invalid_argument);
}

TEST(CodecsTest, AnUnscrambledPasswordLongerThanTheStoredFormCanCarryIsCut) {
  // Left by an earlier version: the in-memory form of a 10-byte password. It must still be
  // storable, and still match the password typed in full (which is cut to 8 bytes as well).
  const std::string earlier = MaskText("LONGPASSWD", kKey);
  const std::string loaded = PasswordFromStored(earlier, false);
  EXPECT_EQ(loaded, PasswordInMemory("longpasswd", kKey));
  EXPECT_EQ(PasswordFromStored(StoredPassword(loaded), true), loaded);
}

}  // namespace
}  // namespace cubbet
