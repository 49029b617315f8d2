// The reader of the INI files. What it reads, written back, reads the same and is written the same;
// a value written into a file, whatever its bytes, reads back as its storable form and adds no
// section and no key; numbers and date-times read from a file are the ones their texts spell.
#include "platform/ini_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

bool SameContents(const IniFile& a, const IniFile& b) {
  if (a.SectionNames() != b.SectionNames()) return false;
  for (const std::string& name : a.SectionNames()) {
    if (a.SectionValues(name) != b.SectionValues(name)) return false;
  }
  return true;
}

IniFile ReadBack(const IniFile& ini) { return IniFile::Parse(ini.Serialize()); }

// The decimal number that text spells (an optional sign, then digits), written without its "+" and
// its leading zeros; nothing for any other text.
std::optional<std::string> Canonical(std::string_view text) {
  std::string sign;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (text.front() == '-') sign = "-";
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
  return text == "0" ? std::string("0") : sign + std::string(text);
}

// What the readers of numbers and date-times make of one value.
void CheckTypedReads(const IniFile& ini, const std::string& section, const std::string& key, const std::string& value) {
  const std::int32_t number = ini.ReadInteger(section, key, 0);
  const bool isNumber = number == ini.ReadInteger(section, key, 1);
  const std::optional<std::string> spelled = Canonical(value);
  if (isNumber) {
    Require(spelled == std::to_string(number), "a number read is the one its text spells");
    Require(ini.ReadBool(section, key, false) == (number != 0), "a number read as a boolean is true unless 0");
  } else {
    const std::size_t digits = spelled ? spelled->size() - (spelled->starts_with('-') ? 1 : 0) : 0;
    Require(!spelled || digits > 9, "every number of up to nine digits is read");
    Require(!ini.ReadBool(section, key, false) && ini.ReadBool(section, key, true),
            "a value that is no number gives the default boolean");
  }
  const TDateTime unread = -1e9;
  const TDateTime moment = ini.ReadDateTime(section, key, unread);
  if (moment != unread) {
    const std::string text = DateTimeToText(moment);
    Require(TextToDateTime(text) == moment, "a date-time read, written as text, reads back the same");
  }
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view text = InputText(data, size);
  IniFile ini = IniFile::Parse(text);
  const IniFile again = ReadBack(ini);
  Require(SameContents(again, ini), "a file read, written and read again has the same sections, keys and values");
  Require(again.Serialize() == ini.Serialize(), "a file read back is written the same");

  for (const std::string& section : ini.SectionNames()) {
    for (const auto& [key, value] : ini.SectionValues(section)) {
      if (ini.ReadString(section, key, "") == value) CheckTypedReads(ini, section, key, value);
    }
  }

  // The whole input as one value, line breaks included, under a key of the system's own (which
  // begins with no "[", as a key read from a file may), in the first section and in a new one.
  const std::vector<std::string> sections = ini.SectionNames();
  const std::string section = sections.empty() ? "###_1_###" : sections.front();
  const std::string key = "Name";
  for (const std::string& target : {section, std::string("###_100_###")}) {
    ini.WriteString(target, key, text);
    const IniFile written = ReadBack(ini);
    Require(written.ReadString(target, key, "") == StorableIniValue(text), "a written value reads back storable");
    Require(SameContents(written, ini), "a written value adds no section and no key and changes no other");
  }
  return 0;
}
