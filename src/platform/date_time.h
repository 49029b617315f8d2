#pragma once
// Date-times are doubles of days since 1899-12-30 in local time, the time of day as the fraction.
#include <time.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cubbet {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The source of "now"; systems and tests inject their own.
using Clock = std::function<TDateTime()>;
TDateTime LocalNow();
// A moment of the system clock (a file's last change, say) as a local date-time.
TDateTime LocalDateTime(const timespec& moment);

TDateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

// Formats with the tokens yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s; text between double quotation
// marks is copied as it stands, every other character too.
std::string FormatDateTime(std::string_view format, TDateTime value);

// "yyyy/mm/dd h:nn:ss", the time left out at exactly midnight.
std::string DateTimeToText(TDateTime value);
// Reads what DateTimeToText writes ("yyyy/mm/dd" with an optional " h:nn[:ss]"); nullopt when it cannot.
std::optional<TDateTime> TextToDateTime(std::string_view text);

}  // namespace cubbet
