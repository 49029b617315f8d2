/*
 * Converts between calendar parts, a TDateTime and text. A TDateTime is a double that counts days
 * from 1899-12-30, with the time of day as the fraction. Encoding and decoding pass through a day
 * number and the milliseconds of the day, and the text functions build on them. Invalid parts or
 * values out of range throw, while text that cannot be read gives nullopt.
 */
#include "platform/date_time.h"

#include <time.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 0000-03-01 based civil counting (below) to 1899-12-30, the day 0 of a TDateTime.
constexpr std::int64_t kEpochShift = 693'899;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// By these rules 2000 is a leap year and 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool IsValid(const DateTimeParts& p) {
  // The month is checked before DaysInMonth is called, which uses it as an index into its table.
  return p.year >= kMinYear && p.year <= kMaxYear && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 &&
         p.second >= 0 && p.second <= 59 && p.millisecond >= 0 && p.millisecond <= 999;
}

// Proleptic Gregorian day count with years starting in March, so that the leap day ends a year.
std::int64_t DayNumber(int year, int month, int day) {
  // January and February count as the last months of the year before.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = y / 400;  // years are positive here
  const std::int64_t yearOfEra = y - era * 400;
  // From March on, every five months have 153 days, and the rounding spreads them as 31, 30, 31,
  // 30, 31. May is two months after March: (153 * 2 + 2) / 5 = 61, the days of March and April.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146,097 days. For 1899-12-30 the era is 4, the year of the era 299 and the day
  // of the year 304, so the day of the era is 109,511; 584,388 + 109,511 - 693,899 = 0.
  return era * 146'097 + dayOfEra - kEpochShift;
}

void CivilDate(std::int64_t dayNumber, DateTimeParts& parts) {
  const std::int64_t z = dayNumber + kEpochShift;
  // Division truncates toward zero, so a negative z is shifted first to round down: -1 belongs to
  // era -1, not 0.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t dayOfEra = z - era * 146'097;
  // The leap days are taken out before dividing by 365. The last day of an era, 146,096, becomes
  // 145,999 and gives year 399; divided directly it would give 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Reverses the month formula of DayNumber: day 304 of the year gives 1522 / 153 = 9, which is
  // December, and the day of the month is 304 - 275 + 1 = 30.
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  parts.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  parts.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  parts.year = static_cast<int>(yearOfEra + era * 400 + (parts.month <= 2 ? 1 : 0));
}

// A value longer than width is kept whole, so width 1 means no padding.
std::string Padded(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Reads minDigits to maxDigits decimal digits at the front of text and removes them.
std::optional<int> TakeNumber(std::string_view& text, std::size_t minDigits, std::size_t maxDigits) {
  std::size_t count = 0;
  int value = 0;
  while (count < text.size() && count < maxDigits && text[count] >= '0' && text[count] <= '9') {
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  // Text is left as it was when too few digits are found. The callers ask for at most four digits,
  // so the value cannot overflow.
  if (count < minDigits) return std::nullopt;
  text.remove_prefix(count);
  return value;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

TDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalDateTime(now);
}

TDateTime LocalDateTime(const timespec& moment) {
  tm local{};
  // Uses the time zone of the process, so the same moment can give different values under
  // different zones.
  localtime_r(&moment.tv_sec, &local);
  DateTimeParts parts;
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  parts.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second has no place in a day
  parts.millisecond = static_cast<int>(moment.tv_nsec / 1'000'000);
  return EncodeDateTime(parts);
}

TDateTime EncodeDateTime(const DateTimeParts& parts) {
  if (!IsValid(parts)) throw std::invalid_argument("invalid date or time");
  // 60LL makes the arithmetic 64 bits wide. 6:00 is 21,600,000 ms, a fraction of 0.25.
  const std::int64_t msOfDay = ((parts.hour * 60LL + parts.minute) * 60 + parts.second) * 1000 + parts.millisecond;
  return static_cast<double>(DayNumber(parts.year, parts.month, parts.day)) +
         static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
}

DateTimeParts DecodeDateTime(TDateTime value) {
  // Beyond this bound no year from 1 to 9999 can result, and the conversion below stays defined.
  if (!std::isfinite(value) || std::fabs(value) > 1e8) {
    throw std::out_of_range("date-time out of range");
  }
  // Rounding to the millisecond keeps 9:05:33 from coming back as 9:05:32.999.
  const std::int64_t totalMs = std::llround(value * static_cast<double>(kMsPerDay));
  // The split follows the rounding of the whole value, so 23:59:59.9996 carries over to 0:00 of
  // the next day instead of giving a 60th second.
  std::int64_t day = totalMs / kMsPerDay;
  std::int64_t msOfDay = totalMs % kMsPerDay;
  // Before 1899-12-30 the remainder is negative, while the time of day has to count forward from
  // midnight. For -0.75 it is -64,800,000 ms, which becomes 21,600,000 on day -1: 6:00 on
  // 1899-12-29, the value that EncodeDateTime gives.
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --day;
  }
  DateTimeParts parts;
  CivilDate(day, parts);
  // The bound above is far wider than the years allowed, so the year still has to be checked here.
  if (parts.year < kMinYear || parts.year > kMaxYear) {
    throw std::out_of_range("date-time out of range");
  }
  parts.millisecond = static_cast<int>(msOfDay % 1000);
  parts.second = static_cast<int>(msOfDay / 1000 % 60);
  parts.minute = static_cast<int>(msOfDay / 60'000 % 60);
  parts.hour = static_cast<int>(msOfDay / 3'600'000);
  return parts;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  struct Token {
    std::string_view name;
    int (*value)(const DateTimeParts&);
    std::size_t width;
  };
  // Longer tokens first, so that "yyyy" is not read as two "yy".
  static constexpr std::array<Token, 12> kTokens = {{
      {"yyyy", [](const DateTimeParts& d) { return d.year; }, 4},
      {"yy", [](const DateTimeParts& d) { return d.year % 100; }, 2},
      {"mm", [](const DateTimeParts& d) { return d.month; }, 2},
      {"m", [](const DateTimeParts& d) { return d.month; }, 1},
      {"dd", [](const DateTimeParts& d) { return d.day; }, 2},
      {"d", [](const DateTimeParts& d) { return d.day; }, 1},
      {"hh", [](const DateTimeParts& d) { return d.hour; }, 2},
      {"h", [](const DateTimeParts& d) { return d.hour; }, 1},
      {"nn", [](const DateTimeParts& d) { return d.minute; }, 2},
      {"n", [](const DateTimeParts& d) { return d.minute; }, 1},
      {"ss", [](const DateTimeParts& d) { return d.second; }, 2},
      {"s", [](const DateTimeParts& d) { return d.second; }, 1},
  }};

  std::string out;
  std::string_view rest = format;
  while (!rest.empty()) {
    if (rest.front() == '"') {
      const std::size_t close = rest.find('"', 1);
      // Text in double quotes is copied without its quotes and not searched for tokens; if the
      // closing quote is missing, it runs to the end of the format.
      const std::size_t end = close == std::string_view::npos ? rest.size() : close;
      out.append(rest.substr(1, end - 1));
      rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
      continue;
    }
    bool matched = false;
    for (const Token& token : kTokens) {
      if (StartsWithNoCase(rest, token.name)) {
        out += Padded(token.value(p), token.width);
        rest.remove_prefix(token.name.size());
        matched = true;
        break;
      }
    }
    // What begins no token, such as "/" or ":", is copied as it is, one byte at a time.
    if (!matched) {
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

std::string DateTimeToText(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // The time is left out only when the milliseconds are zero too; half a second past midnight
  // still shows "0:00:00".
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0;
  return FormatDateTime(midnight ? "yyyy/mm/dd" : "yyyy/mm/dd h:nn:ss", value);
}

std::optional<TDateTime> TextToDateTime(std::string_view text) {
  DateTimeParts parts;
  const auto year = TakeNumber(text, 4, 4);
  if (!year || !TakeChar(text, '/')) return std::nullopt;
  const auto month = TakeNumber(text, 1, 2);
  if (!month || !TakeChar(text, '/')) return std::nullopt;
  const auto day = TakeNumber(text, 1, 2);
  if (!day) return std::nullopt;
  parts.year = *year;
  parts.month = *month;
  parts.day = *day;
  // A blank after the date commits to a time: at least hour and minute must follow.
  if (TakeChar(text, ' ')) {
    const auto hour = TakeNumber(text, 1, 2);
    if (!hour || !TakeChar(text, ':')) return std::nullopt;
    const auto minute = TakeNumber(text, 1, 2);
    if (!minute) return std::nullopt;
    // Seconds may be left out and then count as 0, but a colon with no digit after it, as in
    // "9:05:", is refused.
    std::optional<int> second = 0;
    if (TakeChar(text, ':')) second = TakeNumber(text, 1, 2);
    if (!second) return std::nullopt;
    parts.hour = *hour;
    parts.minute = *minute;
    parts.second = *second;
  }
  // Text left over refuses the whole, and checking the parts here turns a date such as 2023/2/29
  // into nullopt instead of the exception EncodeDateTime would throw.
  if (!text.empty() || !IsValid(parts)) return std::nullopt;
  return EncodeDateTime(parts);
}

}  // namespace cubbet
