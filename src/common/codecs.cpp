#include "common/codecs.h"

#include <algorithm>
#include <stdexcept>

#include "platform/crypto_random.h"

namespace cubbet {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::size_t kStoredLength = 40;
// The length digit holds n - 1 in one hexadecimal digit.
constexpr std::size_t kMaxScrambledLength = 16;

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  throw std::invalid_argument("not a hexadecimal digit");
}

char HexDigit(unsigned value) {
  if (value >= kHexDigits.size()) throw std::out_of_range("not a hexadecimal digit value");
  return kHexDigits[value];
}

}  // namespace

std::string MaskText(std::string_view text, std::uint8_t key) {
  std::string masked(text);
  for (std::size_t i = 0; i < masked.size(); ++i) {
    // Position i + 1; unsigned wrap-around keeps (key - position) mod 256 in the low byte.
    const auto keyByte = static_cast<unsigned char>((key - (i + 1)) & 0xFFu);
    masked[i] = static_cast<char>(static_cast<unsigned char>(masked[i]) ^ keyByte);
  }
  return masked;
}

std::string HexEncode(std::string_view text) {
  std::string hex;
  hex.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0Fu];
  }
  return hex;
}

std::string HexDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes += static_cast<char>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
  }
  return bytes;
}

unsigned CryptoRandomDigit() { return CryptoRandomBelow(16); }

std::string ScramblePassword(std::string_view text, const DigitSource& digits) {
  if (text.empty()) return {};
  if (text.size() > kMaxScrambledLength) {
    throw std::length_error("text too long for the stored form");
  }
  const auto random = [&digits] { return HexDigit(digits()); };
  const char lengthDigit = HexDigit(static_cast<unsigned>(text.size() - 1));

  std::string stored;
  stored.reserve(kStoredLength);
  const unsigned selector = digits();
  stored += HexDigit(selector);
  if (selector % 2 == 1) {
    stored += lengthDigit;
    stored += random();
    stored += random();
  } else {
    stored += random();
    stored += lengthDigit;
    stored += random();
  }
  for (const char c : text) {
    stored += random();
    stored += c;
  }
  while (stored.size() < kStoredLength) stored += random();
  return stored;
}

std::string UnscramblePassword(std::string_view text) {
  if (text.size() <= 4) return {};
  const unsigned selector = HexValue(text[0]);
  const std::size_t length = HexValue(selector % 2 == 1 ? text[1] : text[2]) + 1;
  std::string plain;
  // Character k stands at position 4 + 2k (from 1), i.e. at index 5, 7, 9, ...
  for (std::size_t i = 5; i < text.size() && plain.size() < length; i += 2) plain += text[i];
  return plain;
}

std::string PasswordInMemory(std::string_view typed, std::uint8_t key) {
  std::string upper(typed.substr(0, kMaxPasswordBytes));
  // Byte by byte, second bytes of double-byte characters included.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return MaskText(upper, key);
}

std::string StoredPassword(std::string_view inMemory, const DigitSource& digits) {
  if (inMemory.empty()) return {};
  return ScramblePassword(HexEncode(inMemory), digits);
}

std::string StoredPasswordKept(std::string_view stored, std::string_view inMemory, const DigitSource& digits) {
  const auto upperHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  const bool storedForm = stored.size() == kStoredLength && std::ranges::all_of(stored, upperHex);
  if (!inMemory.empty() && storedForm && PasswordFromStored(stored, true) == inMemory) return std::string(stored);
  return StoredPassword(inMemory, digits);
}

std::string PasswordFromStored(std::string_view stored, bool scrambled) {
  // A file of an earlier version may hold a longer password than the stored form can carry. The
  // in-memory form is masked byte by byte, so its first 8 bytes are the form of the typed password
  // cut to 8 bytes, which is what a logon compares.
  if (!scrambled) return std::string(stored.substr(0, kMaxPasswordBytes));
  return HexDecode(UnscramblePassword(stored));
}

}  // namespace cubbet
