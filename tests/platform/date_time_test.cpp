/*
 * Checks the conversions between calendar parts, a day number held in a double, and text. Day 0 is
 * 30 December 1899, and the time of day is the fraction, counted forward from midnight.
 * EncodeDateTime throws for bad parts and DecodeDateTime for values off the calendar, while
 * TextToDateTime answers with an empty optional. Parts and ExpectParts build and compare the
 * values that the tests send through these functions.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace cubbet {
namespace {

// The time defaults to zero, so a call with three numbers means midnight of that day. Nothing is
// checked here, which lets the tests build invalid parts too.
DateTimeParts Parts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0) {
  return DateTimeParts{year, month, day, hour, minute, second, millisecond};
}

void ExpectParts(const DateTimeParts& expected, const DateTimeParts& actual) {
  EXPECT_EQ(expected.year, actual.year);
  EXPECT_EQ(expected.month, actual.month);
  EXPECT_EQ(expected.day, actual.day);
  EXPECT_EQ(expected.hour, actual.hour);
  EXPECT_EQ(expected.minute, actual.minute);
  EXPECT_EQ(expected.second, actual.second);
  EXPECT_EQ(expected.millisecond, actual.millisecond);
}

TEST(DateTimeTest, EncodesKnownValues) {
  EXPECT_EQ(0.0, EncodeDateTime(Parts(1899, 12, 30)));
  EXPECT_EQ(1.0, EncodeDateTime(Parts(1899, 12, 31)));
  EXPECT_EQ(-1.0, EncodeDateTime(Parts(1899, 12, 29)));
  EXPECT_EQ(2.0, EncodeDateTime(Parts(1900, 1, 1)));
  EXPECT_EQ(61.0, EncodeDateTime(Parts(1900, 3, 1)));  // 1900 has no 29 February
  EXPECT_EQ(25569.0, EncodeDateTime(Parts(1970, 1, 1)));
  EXPECT_EQ(36585.0, EncodeDateTime(Parts(2000, 2, 29)));
  EXPECT_EQ(-693593.0, EncodeDateTime(Parts(1, 1, 1)));
  EXPECT_EQ(2958465.0, EncodeDateTime(Parts(9999, 12, 31)));
  // 9:05:33 is 32733 seconds, and 32733 / 86400 is about 0.378854, the fraction after day 37945.
  // It has no exact double, hence the tolerance.
  EXPECT_NEAR(37945.378854166667, EncodeDateTime(Parts(2003, 11, 20, 9, 5, 33)), 1e-9);
  EXPECT_NEAR(0.5, EncodeDateTime(Parts(1899, 12, 30, 12)), 1e-12);
}

TEST(DateTimeTest, EncodeRejectsInvalidParts) {
  // 2003 is not divisible by 4, and 1900 is divisible by 100 but not by 400, so neither has a 29
  // February.
  for (const DateTimeParts& parts :
       {Parts(2003, 2, 29), Parts(1900, 2, 29), Parts(2003, 13, 1), Parts(2003, 0, 1), Parts(2003, 4, 31),
        Parts(2003, 1, 0), Parts(0, 1, 1), Parts(10000, 1, 1), Parts(2003, 1, 1, 24), Parts(2003, 1, 1, 0, 60),
        Parts(2003, 1, 1, 0, 0, 60), Parts(2003, 1, 1, 0, 0, 0, 1000), Parts(2003, 1, 1, -1)}) {
    EXPECT_THROW(EncodeDateTime(parts), std::invalid_argument)
        << parts.year << "/" << parts.month << "/" << parts.day << " " << parts.hour << ":" << parts.minute << ":"
        << parts.second << "." << parts.millisecond;
  }
}

TEST(DateTimeTest, DecodeInvertsEncodeToTheMillisecond) {
  // The parts compare exactly because decoding rounds to the millisecond, which absorbs the error
  // of the double. The list holds both ends of the calendar and a time before day 0.
  for (const DateTimeParts& parts :
       {Parts(2003, 11, 20, 9, 5, 33), Parts(1899, 12, 30), Parts(1899, 12, 29, 18, 0, 0), Parts(1, 1, 1),
        Parts(9999, 12, 31, 23, 59, 59, 999), Parts(2000, 2, 29, 23, 59, 59), Parts(2024, 3, 1, 0, 0, 0, 1),
        Parts(1969, 12, 31, 12, 34, 56, 789)}) {
    ExpectParts(parts, DecodeDateTime(EncodeDateTime(parts)));
  }
}

TEST(DateTimeTest, DecodeRoundsToTheNearestMillisecond) {
  // The double nearest to 9:05:33 lies a hair below it.
  const TDateTime value = 37945.0 + (9 * 3600 + 5 * 60 + 33) / 86400.0 - 1e-10;
  // 1e-10 of a day is 8.64 microseconds, so cutting off instead of rounding would give
  // 9:05:32.999.
  ExpectParts(Parts(2003, 11, 20, 9, 5, 33), DecodeDateTime(value));
  // Rounding up at the end of a day gives the next day's midnight.
  ExpectParts(Parts(2003, 11, 21), DecodeDateTime(37946.0 - 1e-10));
  // Before day 0 the fraction still counts forward from the day's midnight.
  ExpectParts(Parts(1899, 12, 29, 6), DecodeDateTime(-0.75));
}

TEST(DateTimeTest, DecodeRejectsValuesOutsideTheCalendar) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The last two are whole days just off the ends: the calendar runs from -693593 to 2958465. NaN
  // is listed because every ordered comparison with it is false, so a plain range check could let
  // it through.
  for (const double value :
       {std::numeric_limits<double>::quiet_NaN(), kInfinity, -kInfinity, 1e300, 2958466.0, -693594.0}) {
    EXPECT_THROW(DecodeDateTime(value), std::out_of_range) << value;
  }
}

TEST(DateTimeTest, FormatsEveryTokenInEitherCase) {
  // Month, day, hour, minute and second all differ within each value, so a token that printed the
  // wrong part would show. early has one-digit parts to test the padding, late has two-digit ones.
  const TDateTime early = EncodeDateTime(Parts(2003, 1, 2, 3, 4, 5));
  const TDateTime late = EncodeDateTime(Parts(1999, 11, 20, 13, 45, 56));
  struct Case {
    const char* format;
    const char* early;
    const char* late;
  };
  // Quoted text is copied without its quotes and without reading tokens in it, and an unclosed
  // quote runs to the end of the format. A lone y is no token and comes out as it stands.
  for (const Case& c : {
           Case{"yyyy", "2003", "1999"},
           Case{"yy", "03", "99"},
           Case{"mm", "01", "11"},
           Case{"m", "1", "11"},
           Case{"dd", "02", "20"},
           Case{"d", "2", "20"},
           Case{"hh", "03", "13"},
           Case{"h", "3", "13"},
           Case{"nn", "04", "45"},
           Case{"n", "4", "45"},
           Case{"ss", "05", "56"},
           Case{"s", "5", "56"},
           Case{"YYYY/MM/DD HH:NN:SS", "2003/01/02 03:04:05", "1999/11/20 13:45:56"},
           Case{"yymm", "0301", "9911"},
           Case{"mm/dd hh:nn:ss", "01/02 03:04:05", "11/20 13:45:56"},
           Case{"hh:mm", "03:01", "13:11"},  // mm is always the month
           Case{"\"Log <<\"yyyy/mm\">>\"", "Log <<2003/01>>", "Log <<1999/11>>"},
           Case{"\"dd mm\" d", "dd mm 2", "dd mm 20"},
           Case{"\"open yy", "open yy", "open yy"},
           Case{"[y-x]", "[y-x]", "[y-x]"},
           Case{"", "", ""},
       }) {
    EXPECT_EQ(c.early, FormatDateTime(c.format, early)) << c.format;
    EXPECT_EQ(c.late, FormatDateTime(c.format, late)) << c.format;
  }
  EXPECT_EQ("0005/01/01", FormatDateTime("yyyy/mm/dd", EncodeDateTime(Parts(5, 1, 1))));
}

TEST(DateTimeTest, TextLeavesOutTheTimeOnlyAtExactMidnight) {
  EXPECT_EQ("2003/11/20 9:05:33", DateTimeToText(EncodeDateTime(Parts(2003, 11, 20, 9, 5, 33))));
  EXPECT_EQ("2003/11/20", DateTimeToText(EncodeDateTime(Parts(2003, 11, 20))));
  EXPECT_EQ("1899/12/30", DateTimeToText(0.0));
  // One millisecond past midnight still prints a time, though it shows as zeros, because the value
  // is not exactly midnight.
  EXPECT_EQ("2003/11/20 0:00:00", DateTimeToText(EncodeDateTime(Parts(2003, 11, 20, 0, 0, 0, 1))));
  EXPECT_EQ("2003/11/20 0:00:01", DateTimeToText(EncodeDateTime(Parts(2003, 11, 20, 0, 0, 1))));
  EXPECT_EQ("2003/11/20 23:59:59", DateTimeToText(EncodeDateTime(Parts(2003, 11, 20, 23, 59, 59))));
}

TEST(DateTimeTest, TextRoundTrips) {
  for (const DateTimeParts& parts :
       {Parts(2003, 11, 20, 9, 5, 33), Parts(2003, 11, 20), Parts(2000, 2, 29, 23, 59, 59), Parts(1, 1, 1, 0, 0, 1),
        Parts(9999, 12, 31, 23, 59, 59), Parts(1899, 12, 29, 12)}) {
    // The text carries no milliseconds, so the parts have none either; only then can the way back
    // give the very same double.
    const TDateTime value = EncodeDateTime(parts);
    const std::optional<TDateTime> back = TextToDateTime(DateTimeToText(value));
    ASSERT_TRUE(back.has_value()) << DateTimeToText(value);
    EXPECT_EQ(value, *back) << DateTimeToText(value);
  }
}

TEST(DateTimeTest, ReadsTheShorterForms) {
  EXPECT_EQ(EncodeDateTime(Parts(2003, 1, 2, 9, 5)), TextToDateTime("2003/1/2 9:05"));
  EXPECT_EQ(EncodeDateTime(Parts(2003, 1, 2, 9, 5, 3)), TextToDateTime("2003/01/02 09:5:3"));
  EXPECT_EQ(EncodeDateTime(Parts(2003, 1, 2)), TextToDateTime("2003/01/02"));
}

TEST(DateTimeTest, TextRejectsWhatIsNotADateTime) {
  // The year takes exactly four digits, month and day one or two. The one blank allowed is that
  // between date and time, and a time needs at least hour and minute.
  for (const char* text : {"",
                           "2003",
                           "2003/11",
                           "2003/11/",
                           "2003/02/29",
                           "1900/02/29",
                           "2003/13/01",
                           "2003/00/10",
                           "2003/11/00",
                           "2003/11/31",
                           "0000/01/01",
                           "03/11/20",
                           "20031/11/20",
                           "2003/011/20",
                           "2003/11/020",
                           "2003-11-20",
                           "+003/11/20",
                           " 2003/11/20",
                           "2003/11/20 ",
                           "2003/11/20 9",
                           "2003/11/20 9:",
                           "2003/11/20 9:05:",
                           "2003/11/20 24:00",
                           "2003/11/20 9:60",
                           "2003/11/20 9:05:60",
                           "2003/11/20 9:05:33x",
                           "2003/11/20 -9:05",
                           "2003/11/20  9:05",
                           "2003/11/20T9:05:33",
                           "2003/11/20 9:05:33.5",
                           "abcd/11/20"}) {
    EXPECT_FALSE(TextToDateTime(text).has_value()) << '"' << text << '"';
  }
}

TEST(DateTimeTest, LocalNowFollowsTheSystemClock) {
  // The same clock as LocalNow: time() may read a coarser clock that lags it by a few milliseconds.
  const auto wall = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  // The clock is read before and after LocalNow, so the result must lie between the two. Both
  // readings are cut to whole seconds, which is why the upper bound gets one second more.
  const std::time_t before = wall();
  const TDateTime now = LocalNow();
  const std::time_t after = wall();
  std::tm low{};
  std::tm high{};
  localtime_r(&before, &low);
  localtime_r(&after, &high);
  const auto encode = [](const std::tm& t) {
    // tm counts years from 1900 and months from 0. A leap second can give tm_sec 60, which
    // EncodeDateTime refuses, so it is held at 59.
    return EncodeDateTime(
        Parts(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59)));
  };
  EXPECT_GE(now, encode(low));
  EXPECT_LT(now, encode(high) + 1.0 / 86400.0);
}

}  // namespace
}  // namespace cubbet
