// The codecs of the stored texts. HexDecode reads a text two digits at a time in either case or
// refuses it; HexDecode(HexEncode(x)) is x; a stored password form, however random its digits,
// unscrambles to what was scrambled; UnscramblePassword of any text refuses it or gives at most 16
// characters: those of its even positions from 6, as many as its length digit names; MaskText is its own inverse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/codecs.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

std::string Uppered(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return upper;
}

bool IsHexText(std::string_view text) {
  return text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

void CheckHexDecode(std::string_view text) {
  const std::string_view paired = text.substr(0, text.size() / 2 * 2);
  try {
    const std::string bytes = HexDecode(text);
    Require(HexEncode(bytes) == Uppered(paired), "HexDecode reads each pair of digits as one byte");
  } catch (const std::invalid_argument&) {
    Require(!IsHexText(paired), "HexDecode refuses only a text with a pair that is not hexadecimal");
  }
}

std::optional<unsigned> DigitValue(char c) {
  const std::size_t value = std::string_view("0123456789ABCDEF").find(Uppered(std::string_view(&c, 1))[0]);
  return value == std::string_view::npos ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(value));
}

void CheckUnscramble(std::string_view text) {
  if (text.size() <= 4) {
    Require(UnscramblePassword(text).empty(), "a text of up to 4 characters unscrambles to nothing");
    return;
  }
  const std::optional<unsigned> selector = DigitValue(text[0]);
  const std::optional<unsigned> lengthDigit = selector ? DigitValue(text[*selector % 2 == 1 ? 1 : 2]) : std::nullopt;
  try {
    const std::string plain = UnscramblePassword(text);
    Require(lengthDigit.has_value(), "a text whose selector or length is no digit is refused");
    Require(plain.size() == std::min<std::size_t>(*lengthDigit + 1, (text.size() - 4) / 2),
            "an unscrambled text has the length its digit names, or as many characters as there are");
    for (std::size_t k = 0; k < plain.size(); ++k) {
      Require(plain[k] == text[5 + 2 * k], "the characters of an unscrambled text stand at the even positions from 6");
    }
  } catch (const std::invalid_argument&) {
    Require(!lengthDigit, "only a text whose selector or length is no digit is refused");
  }
}

// Random digits drawn from the input, so that the fuzzer chooses them.
DigitSource DigitsOf(std::string_view text) {
  return [text, next = std::size_t{0}]() mutable {
    return text.empty() ? 0u : static_cast<unsigned char>(text[next++ % text.size()]) % 16u;
  };
}

void CheckScrambleRoundTrip(std::string_view text) {
  const std::string_view plain = text.substr(0, 16);
  if (plain.empty()) return;
  const std::string stored = ScramblePassword(plain, DigitsOf(text.substr(plain.size())));
  Require(stored.size() == 40, "a stored password form has 40 characters");
  Require(UnscramblePassword(stored) == plain, "the unscrambling of a scrambling is the identity");
}

void CheckStoredPasswordRoundTrip(std::string_view text) {
  const std::string inMemory = PasswordInMemory(text, 0xA7);
  Require(inMemory.size() == std::min<std::size_t>(text.size(), kMaxPasswordBytes), "a password keeps 8 bytes");
  Require(PasswordFromStored(StoredPassword(inMemory, DigitsOf(text)), true) == inMemory,
          "a password read back from its stored form is the one stored");
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view text = InputText(data, size);
  Require(HexDecode(HexEncode(text)) == text, "HexDecode(HexEncode(x)) is x");
  CheckHexDecode(text);
  CheckUnscramble(text);
  CheckScrambleRoundTrip(text);
  CheckStoredPasswordRoundTrip(text);
  for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{0xA7}, std::uint8_t{0xFF}}) {
    Require(MaskText(MaskText(text, key), key) == text, "MaskText is its own inverse");
  }
  return 0;
}
