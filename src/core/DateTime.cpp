/*
 * Implements Delphi-style TDateTime arithmetic on the double day count, with civil dates converted
 * by integer day-count algorithms. Nearly every operation first goes through ToStamp, which rounds
 * to a whole millisecond and splits the value into a signed day and a non-negative time of day, so
 * decoding, comparing and incrementing are millisecond-exact. Increments turn the value into
 * absolute milliseconds, add, and build it back with MSecsToDateTime, which keeps the rule that
 * before 30.12.1899 the time is subtracted from the day. The local and UTC helpers take the zone
 * rules from the C library through mktime and localtime_r.
 */
#include "core/DateTime.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/Exception.h"

namespace {

// Integer twin of MSecsPerDay, for % and / on int64_t millisecond counts.
constexpr int64_t MSecsPerDayI = 86400000;
constexpr int64_t UnixEpochDays = 25569;  // 01.01.1970 counted from 30.12.1899

// Days since 01.01.1970 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Moves January and February to the end of the previous year, so a leap day is the last day of
    // its shifted year; e.g. 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floor division for negative years, since C++ division truncates toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153*k+2)/5 reproduces the 31/30-day month pattern from March
    // onwards.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: shifts the count to a 0000-03-01 epoch, splits it into 400-year eras
// and then into year, month and day.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year of the era, with corrections at the 4-, 100- and 400-year leap boundaries.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year taken from January and February.
    year = static_cast<int>(y + (month <= 2));
}

// Delphi's time stamp: the day (signed) and the milliseconds of the day (always positive), with the
// value rounded to the millisecond first.
struct TStamp {
    int64_t Day;
    int64_t Time;
};

// E.g. -1.25 gives total -108000000, day -1 (truncated) and remainder -21600000, so time 21600000
// (06:00): the day stays signed and the time positive.
TStamp ToStamp(TDateTime value) {
    const int64_t total = std::llround(value * MSecsPerDay);
    const int64_t time = total % MSecsPerDayI;  // no llabs: a garbage value may round to INT64_MIN
    return {total / MSecsPerDayI, time < 0 ? -time : time};
}

// Inverse of ToStamp: for a negative day the time is subtracted, so (-1, 21600000) becomes -1.25.
TDateTime FromStamp(int64_t day, int64_t time) {
    return day >= 0 ? double(day) + double(time) / MSecsPerDay : double(day) - double(time) / MSecsPerDay;
}

// A leap second of 60 is clamped to 59, because EncodeTime rejects seconds above 59.
TDateTime TmToDateTime(const std::tm& t, int msec) {
    return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                          t.tm_sec > 59 ? 59 : t.tm_sec, msec);
}

// tm_isdst = -1 lets mktime work out daylight saving itself; ok is false when mktime returns -1.
std::time_t LocalToTimeT(TDateTime local, bool& ok) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(local, y, mo, d, h, mi, s, ms);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    const std::time_t result = std::mktime(&t);
    ok = result != static_cast<std::time_t>(-1);
    return result;
}

}  // namespace

// Local wall-clock time, with nanoseconds truncated to milliseconds.
TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    return TmToDateTime(t, static_cast<int>(ts.tv_nsec / 1000000));
}

TDate Today() {
    return DateOf(Now());
}

// The lambda calls Now on every call, so the clock is never frozen at creation.
TClock SystemClock() {
    return [] { return Now(); };
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Returns 0 for a month outside 1..12, which makes IsValidDate fail.
int DaysInAMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDate& result) {
    if (!IsValidDate(year, month, day)) return false;
    // Converts the 1970-based day count to Delphi's: 1970-01-01 gives 0 + 25569 = 25569.
    result = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + UnixEpochDays);
    return true;
}

TDate EncodeDate(int year, int month, int day) {
    TDate result;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // Built in int64_t milliseconds, then divided once, so 12:00:00.000 is exactly 0.5.
    result = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime ComposeDateTime(TDate date, TDateTime time) {
    // The date is cast to int64_t, so any fraction it carries is truncated toward zero and
    // dropped; the time is rounded to the millisecond.
    return FromStamp(int64_t(date), std::llround(time * MSecsPerDay));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // ToStamp's day minus UnixEpochDays gives the 1970-based count that CivilFromDays expects.
    CivilFromDays(ToStamp(value).Day - UnixEpochDays, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    // Time is never negative, so every field comes out non-negative even for dates before 1899.
    int64_t t = ToStamp(value).Time;
    msec = int(t % 1000);
    t /= 1000;
    second = int(t % 60);
    t /= 60;
    minute = int(t % 60);
    hour = int(t / 60);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

int YearOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

// Truncates toward zero, so -1.25 gives -1, the same day under the subtraction rule.
TDate DateOf(TDateTime value) {
    return double(ToStamp(value).Day);
}

int64_t DayNumber(TDateTime value) { return ToStamp(value).Day; }

TDateTime TimeOf(TDateTime value) {
    return double(ToStamp(value).Time) / MSecsPerDay;
}

int DayOfWeek(TDateTime value) {
    // 30.12.1899 was a Saturday (7).
    const int64_t day = ToStamp(value).Day;
    // Day 0 (a Saturday) gives (0+6)%7 = 6, i.e. 7; negative remainders are lifted by 7.
    int64_t r = (day + 6) % 7;
    if (r < 0) r += 7;
    return int(r) + 1;
}

int DayOfTheWeek(TDateTime value) {
    const int d = DayOfWeek(value);
    // Sunday (1) becomes 7, Monday (2) becomes 1.
    return d == 1 ? 7 : d - 1;
}

int DayOfTheYear(TDateTime value) {
    return int(DateOf(value) - StartOfTheYear(value)) + 1;
}

TDate StartOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDate EndOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, DaysInAMonth(y, m));
}

TDate StartOfTheYear(TDateTime value) {
    return EncodeDate(YearOf(value), 1, 1);
}

TDate EndOfTheYear(TDateTime value) {
    return EncodeDate(YearOf(value), 12, 31);
}

TDateTime IncMonth(TDateTime value, int months) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Months counted from year 0; e.g. 31.01.2024 + 1 gives 2024*12+1, so ny=2024, nm=2, and the
    // day is clipped to 29.
    int64_t total = int64_t(y) * 12 + (m - 1) + months;
    // Floor division so negative totals land in the right year.
    const int ny = int(total >= 0 ? total / 12 : (total - 11) / 12);
    const int nm = int(total - int64_t(ny) * 12) + 1;
    const int nd = d > DaysInAMonth(ny, nm) ? DaysInAMonth(ny, nm) : d;
    const TStamp s = ToStamp(value);
    // The time of day is carried over from the original stamp.
    return FromStamp(int64_t(EncodeDate(ny, nm, nd)), s.Time);
}

TDateTime IncYear(TDateTime value, int years) {
    // Clips like IncMonth: 29.02.2024 plus one year gives 28.02.2025.
    return IncMonth(value, years * 12);
}

TDateTime IncDay(TDateTime value, int days) {
    // Works in absolute milliseconds, so crossing 30.12.1899 keeps the subtraction rule.
    return IncMilliSecond(value, int64_t(days) * MSecsPerDayI);
}

TDateTime IncHour(TDateTime value, int64_t hours) {
    return IncMilliSecond(value, hours * 3600000);
}

TDateTime IncMinute(TDateTime value, int64_t minutes) {
    return IncMilliSecond(value, minutes * 60000);
}

TDateTime IncSecond(TDateTime value, int64_t seconds) {
    return IncMilliSecond(value, seconds * 1000);
}

TDateTime IncMilliSecond(TDateTime value, int64_t msecs) {
    return MSecsToDateTime(DateTimeToMSecs(value) + msecs);
}

int64_t DateTimeToMSecs(TDateTime value) {
    const TStamp s = ToStamp(value);
    // Linear millisecond count: -1.25 gives -86400000 + 21600000 = -64800000, 18 hours before day
    // 0.
    return s.Day * MSecsPerDayI + s.Time;
}

TDateTime MSecsToDateTime(int64_t msecs) {
    // E.g. -64800000 gives day 0 and rest -64800000; the correction below makes day -1 and rest
    // 21600000, i.e. -1.25.
    int64_t day = msecs / MSecsPerDayI;
    int64_t rest = msecs % MSecsPerDayI;
    if (rest < 0) {  // before 30.12.1899 the time of day still counts forwards from the day's start
        day -= 1;
        rest += MSecsPerDayI;
    }
    return FromStamp(day, rest);
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    // Absolute difference, so the order of the arguments does not matter.
    return std::llabs(DateTimeToMSecs(a) - DateTimeToMSecs(b));
}

int64_t SecondsBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 1000;
}

int64_t MinutesBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 60000;
}

int64_t HoursBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 3600000;
}

int DaysBetween(TDateTime a, TDateTime b) {
    // Truncated: 1.9 days between gives 1.
    return int(MilliSecondsBetween(a, b) / MSecsPerDayI);
}

int YearsBetween(TDateTime a, TDateTime b) {
    // Delphi's approximation: a year of 365.25 days.
    return int(std::trunc(double(MilliSecondsBetween(a, b)) / MSecsPerDay / 365.25));
}

int MonthsBetween(TDateTime a, TDateTime b) {
    // 30.4375 is 365.25 / 12.
    return int(std::trunc(double(MilliSecondsBetween(a, b)) / MSecsPerDay / 30.4375));
}

int CompareDateTime(TDateTime a, TDateTime b) {
    // Compares rounded milliseconds, so values less than half a millisecond apart come out equal.
    const int64_t x = DateTimeToMSecs(a), y = DateTimeToMSecs(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool SameDateTime(TDateTime a, TDateTime b) {
    return CompareDateTime(a, b) == 0;
}

int64_t DateTimeToUnix(TDateTime value) {
    // Milliseconds from 1970; negative counts round down to the earlier second, so -1 ms gives -1.
    const int64_t ms = DateTimeToMSecs(value) - UnixEpochDays * MSecsPerDayI;
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime UnixToDateTime(int64_t seconds) {
    return MSecsToDateTime(seconds * 1000 + UnixEpochDays * MSecsPerDayI);
}

int LocalUtcOffsetMinutes(TDateTime local) {
    bool ok = false;
    const std::time_t t = LocalToTimeT(local, ok);
    // An instant mktime cannot resolve counts as offset 0.
    if (!ok) return 0;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_gmtoff holds seconds east of UTC.
    return int(tm.tm_gmtoff / 60);
}

TDateTime LocalToUtc(TDateTime local) {
    // With an offset of 120 minutes, 14:00 local becomes 12:00 UTC.
    return IncMinute(local, -LocalUtcOffsetMinutes(local));
}

TDateTime UtcToLocal(TDateTime utc) {
    // The UTC value is read as Unix seconds, so the offset used is the one in force at that
    // instant.
    const std::time_t t = std::time_t(DateTimeToUnix(utc));
    std::tm tm{};
    localtime_r(&t, &tm);
    return IncMinute(utc, tm.tm_gmtoff / 60);
}
