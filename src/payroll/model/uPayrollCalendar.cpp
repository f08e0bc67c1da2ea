/*
 * Decides day by day whether a date is a Polish public holiday, and from that counts working days
 * and norm hours over a range. Every date becomes a whole day number, and each range walk steps
 * one day at a time from first to last with its own THolidayRule, so Easter is computed only when
 * the walk enters a new year. Fixed holidays come from a table. Movable ones are found by their
 * distance in days from Easter Sunday. ScaleHoursToDailyNorm converts an 8-hour-day norm to
 * another daily norm with exact integer rounding.
 */
#include "payroll/model/uPayrollCalendar.h"

namespace {

bool IsFixedHoliday(int year, int month, int day) {
    struct TMonthDay {
        int Month, Day;
    };
    static constexpr TMonthDay Fixed[] = {{1, 1},  {1, 6},   {5, 1},   {5, 3},  {8, 15},
                                          {11, 1}, {11, 11}, {12, 25}, {12, 26}};
    for (const auto& f : Fixed)
        if (f.Month == month && f.Day == day) return true;
    // Christmas Eve became a statutory holiday in 2025.
    return month == 12 && day == 24 && year >= 2025;
}

// Decides holidays day by day; remembers Easter of the last year asked, since walks stay in one year.
class THolidayRule {
public:
    bool IsHoliday(int64_t day) {
        int year, month, dayOfMonth;
        DecodeDate(static_cast<TDateTime>(day), year, month, dayOfMonth);
        if (IsFixedHoliday(year, month, dayOfMonth)) return true;
        // Easter is recomputed only when the year changes. FYear starts at -1, so the first call
        // always computes it.
        if (year != FYear) {
            FYear = year;
            FEaster = DayNumber(EasterSunday(static_cast<uint16_t>(year)));
        }
        // The offsets 0, 1, 49 and 60 days from Easter Sunday are the four movable holidays listed
        // with IsPublicHoliday.
        const int64_t fromEaster = day - FEaster;
        return fromEaster == 0 || fromEaster == 1 || fromEaster == 49 || fromEaster == 60;
    }

private:
    int FYear = -1;
    int64_t FEaster = 0;
};

bool IsWeekday(int64_t day) {
    return DayOfTheWeek(static_cast<TDateTime>(day)) <= 5;
}
bool IsSaturday(int64_t day) {
    return DayOfTheWeek(static_cast<TDateTime>(day)) == 6;
}

// numerator / denominator (denominator > 0) to the nearest integer, halves to the even neighbour.
int64_t DivideHalfEven(__int128 numerator, int64_t denominator) {
    __int128 quotient = numerator / denominator;
    __int128 remainder = numerator % denominator;
    // Turns truncating division into floor division, so the remainder lies in 0..denominator-1.
    // For example, -7/2 first gives quotient -3 and remainder -1, which become -4 and 1.
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    const __int128 twice = remainder * 2;
    // Above half rounds up, and exactly half rounds up only from an odd quotient: 5/2 stays 2, 7/2
    // becomes 4, -7/2 stays -4.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
    return static_cast<int64_t>(quotient);
}

}  // namespace

TDate EasterSunday(uint16_t year) {
    const int y = year;
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return EncodeDate(y, n / 31, n % 31 + 1);
}

bool IsPublicHoliday(TDateTime date) {
    return THolidayRule().IsHoliday(DayNumber(date));
}

bool IsWorkingDay(TDateTime date) {
    const int64_t day = DayNumber(date);
    return IsWeekday(day) && !THolidayRule().IsHoliday(day);
}

int32_t WorkingDaysBetween(TDateTime first, TDateTime last) {
    THolidayRule rule;
    int32_t count = 0;
    for (int64_t day = DayNumber(first), end = DayNumber(last); day <= end; ++day)
        if (IsWeekday(day) && !rule.IsHoliday(day)) ++count;
    return count;
}

int32_t WorkingHoursBetween(TDateTime first, TDateTime last) {
    THolidayRule rule;
    int64_t hours = 0;
    for (int64_t day = DayNumber(first), end = DayNumber(last); day <= end; ++day) {
        const bool holiday = rule.IsHoliday(day);
        if (IsWeekday(day) && !holiday)
            hours += 8;
        else if (holiday && IsSaturday(day))
            hours -= 8;  // a Saturday holiday shortens the period like one on a working day
    }
    // Saturday deductions can outweigh the weekday hours of a short range. A range holding only a
    // Saturday holiday gives -8, which is clamped to 0.
    return hours < 0 ? 0 : static_cast<int32_t>(hours);
}

int32_t MonthWorkingHours(int32_t year, int32_t month) {
    const TDate start = EncodeDate(year, month, 1);
    return WorkingHoursBetween(start, EndOfTheMonth(start));
}

Money ScaleHoursToDailyNorm(Money hours, int32_t dailyNormMinutes) {
    if (dailyNormMinutes <= 0 || dailyNormMinutes == 480) return hours;
    // hours × norm / 480 counted exactly in hundredths of an hour, so that ties such as 1.5 hundredths
    // resolve to the even neighbour.
    constexpr int64_t UnitsPerHundredth = Money::Scale / 100;
    const __int128 scaled = static_cast<__int128>(hours.Units()) * dailyNormMinutes;
    // Example: 3.00 hours at a 420-minute norm is 262.5 hundredths, which rounds to the even 262
    // and gives 2.62.
    const int64_t hundredths = DivideHalfEven(scaled, 480 * UnitsPerHundredth);
    return Money::FromUnits(hundredths * UnitsPerHundredth);
}
