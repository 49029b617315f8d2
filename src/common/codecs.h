#pragma once
// The stored forms of the texts kept in the INI files: a position-keyed byte scrambler, a
// hexadecimal codec and the 40-digit stored form of passwords. All work on bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cubbet {

// Byte i (from 1) XOR ((key - i) mod 256); its own inverse.
std::string MaskText(std::string_view text, std::uint8_t key);
std::string HexEncode(std::string_view text);
// Throws std::invalid_argument for a pair that is not hexadecimal; a last unpaired character is ignored.
std::string HexDecode(std::string_view text);

// A source of random hexadecimal digits, 0 to 15.
using DigitSource = std::function<unsigned()>;
unsigned CryptoRandomDigit();
std::string ScramblePassword(std::string_view text, const DigitSource& digits = CryptoRandomDigit);
// Throws std::invalid_argument when the selector or the length digit is not hexadecimal.
std::string UnscramblePassword(std::string_view text);

// The longest password the stored form can carry.
inline constexpr std::size_t kMaxPasswordBytes = 8;
// The in-memory form of a typed password: its first 8 bytes, a to z upper-cased, then masked.
std::string PasswordInMemory(std::string_view typed, std::uint8_t key);
// A password field of an INI file: ScramblePassword of HexEncode of the in-memory form; empty stays empty.
std::string StoredPassword(std::string_view inMemory, const DigitSource& digits = CryptoRandomDigit);
// stored itself when it is a stored form (40 upper-case hexadecimal digits) that reads back as
// inMemory, else StoredPassword(inMemory). The random digits make each new stored form differ: a save
// of an unchanged password so leaves the bytes of its field as they were.
std::string StoredPasswordKept(std::string_view stored, std::string_view inMemory,
                               const DigitSource& digits = CryptoRandomDigit);
// The in-memory form read back from a field; taken unchanged (cut to 8 bytes) when the file's
// passwords are not scrambled.
std::string PasswordFromStored(std::string_view stored, bool scrambled);

}  // namespace cubbet
