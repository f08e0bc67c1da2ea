#pragma once
// TDateTime keeps Delphi's meaning: days since 30.12.1899 as a double, the fraction being the time of
// day; TDate is a whole day of it; 0 means "no date". Local time without zone throughout.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using TDateTime = double;
using TDate = double;

// The injectable clock: returns the current local date-time. Default: the system clock.
using TClock = std::function<TDateTime()>;
TDateTime Now();
TDate Today();  // Delphi Date
TClock SystemClock();

constexpr double MSecsPerDay = 86400000.0;
constexpr double OneHour = 1.0 / 24;
constexpr double OneMinute = 1.0 / 1440;
constexpr double OneSecond = 1.0 / 86400;
constexpr double OneMillisecond = 1.0 / 86400000;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDate& result);
// Raises EConvertError "Invalid argument to date encode" for an impossible date (year 1..9999).
TDate EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // EConvertError "Invalid argument to time encode"
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// A whole day and a time of day as one value: before 30.12.1899 the time is subtracted from the (negative)
// day number, so 29.12.1899 06:00 is -1.25, never -1 + 0.25.
TDateTime ComposeDateTime(TDate date, TDateTime time);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);

TDate DateOf(TDateTime value);      // the whole day
int64_t DayNumber(TDateTime value);  // the whole day as an integer day count
TDateTime TimeOf(TDateTime value);  // the time of day alone
int DayOfWeek(TDateTime value);     // Delphi DayOfWeek: 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime value);  // ISO: 1 = Monday .. 7 = Sunday
int DayOfTheYear(TDateTime value);  // 1-based
TDate StartOfTheMonth(TDateTime value);
TDate EndOfTheMonth(TDateTime value);  // the last day, at 00:00
TDate StartOfTheYear(TDateTime value);
TDate EndOfTheYear(TDateTime value);

// IncMonth clips the day to the end of the target month (31.01 + 1 month = 28/29.02); the time is kept.
TDateTime IncMonth(TDateTime value, int months);
TDateTime IncYear(TDateTime value, int years);
TDateTime IncDay(TDateTime value, int days);
TDateTime IncHour(TDateTime value, int64_t hours);
TDateTime IncMinute(TDateTime value, int64_t minutes);
TDateTime IncSecond(TDateTime value, int64_t seconds);
TDateTime IncMilliSecond(TDateTime value, int64_t msecs);

// Whole units between two instants (Delphi DateUtils: absolute value, truncated, millisecond-exact).
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);
int64_t MinutesBetween(TDateTime a, TDateTime b);
int64_t HoursBetween(TDateTime a, TDateTime b);
int DaysBetween(TDateTime a, TDateTime b);
int YearsBetween(TDateTime a, TDateTime b);
int MonthsBetween(TDateTime a, TDateTime b);
// Compares at millisecond precision: -1, 0, 1 (Delphi CompareDateTime / SameDateTime).
int CompareDateTime(TDateTime a, TDateTime b);
bool SameDateTime(TDateTime a, TDateTime b);

// Milliseconds since 30.12.1899 00:00, rounded: the exact form for comparisons and storage.
int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);
// Unix time (seconds since 1970-01-01, taken as the same calendar, no zone applied).
int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(int64_t seconds);
// The local zone's offset from UTC at a local instant, in minutes (UTC = local - offset).
int LocalUtcOffsetMinutes(TDateTime local);
TDateTime LocalToUtc(TDateTime local);
TDateTime UtcToLocal(TDateTime utc);

// Delphi FormatDateTime: yyyy yy mm m dd d hh h nn n ss s zzz z, "am/pm" not supported, quoted text kept,
// "/" the date separator "." and ":" the time separator; "c" the short date and the long time
// (time omitted at midnight, as Delphi does); "ddddd" the short date, "tt" the long time.
std::string FormatDateTime(std::string_view pattern, TDateTime value);
// The Polish profile: "dd.mm.yyyy", "dd.mm.yyyy hh:nn:ss", "hh:nn", "hh:nn:ss".
std::string DateText(TDateTime value);
std::string DateTimeText(TDateTime value);
std::string ShortTimeText(TDateTime value);
std::string LongTimeText(TDateTime value);
// "yyyy-mm-dd" (dates in the JSON API and in ISO forms).
std::string IsoDateText(TDateTime value);
// Parses "yyyy-mm-dd" strictly (4-2-2 digits, a real date).
bool TryIsoDateToDate(std::string_view text, TDate& result);
// Parses the Polish short date "d.m.yyyy" / "dd.mm.yyyy" (Delphi StrToDate under the profile).
bool TryStrToDate(std::string_view text, TDate& result);
// Parses "dd.mm.yyyy hh:nn[:ss]" or a date alone.
bool TryStrToDateTime(std::string_view text, TDateTime& result);
