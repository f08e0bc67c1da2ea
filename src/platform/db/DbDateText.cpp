#include "platform/db/DbDateText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int64_t MSecsPerDayInt = 86400000;
constexpr double JulianDayOfBase = 2415018.5;  // 30.12.1899 00:00
// 9999-12-31 23:59:59.999
constexpr int64_t LastStorableMSecs = 2958466 * MSecsPerDayInt - 1;
// 0001-01-01 00:00
constexpr int64_t FirstStorableMSecs = -693593 * MSecsPerDayInt;

// "00".."99": two digits per table look-up.
constexpr char Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

bool Digits(std::string_view text, size_t pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "hh:nn[:ss[.f...]]" at pos; the milliseconds of the day, rounded.
bool ParseTime(std::string_view text, size_t pos, int64_t& msOfDay) {
    int h = 0, n = 0, s = 0, ms = 0;
    if (!Digits(text, pos, 2, h) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
        !Digits(text, pos + 3, 2, n))
        return false;
    pos += 5;
    if (pos < text.size()) {
        if (text[pos] != ':' || !Digits(text, pos + 1, 2, s)) return false;
        pos += 3;
        if (pos < text.size()) {
            if (text[pos] != '.' || pos + 1 == text.size()) return false;
            ++pos;
            const size_t fractionStart = pos;
            bool roundUp = false;
            // Rounded to the millisecond on the digits themselves, half up: a sum of tenths in floating point
            // would round some halves (".5005") down, and the day of a time in the last half millisecond of
            // a day would depend on it.
            for (int place = 0; pos < text.size(); ++pos, ++place) {
                if (text[pos] < '0' || text[pos] > '9') return false;
                if (place < 3) ms = ms * 10 + (text[pos] - '0');
                if (place == 3 && text[pos] >= '5') roundUp = true;
            }
            for (int place = static_cast<int>(text.size() - fractionStart); place < 3; ++place) ms *= 10;
            if (roundUp) ++ms;
        }
    }
    if (h > 23 || n > 59 || s > 59) return false;
    msOfDay = ((h * 60 + n) * 60 + s) * int64_t(1000) + ms;
    return true;
}

// The proleptic Gregorian date of a day count from 30.12.1899 (integer arithmetic only; the hot path of
// every date bound).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    int64_t z = days + 693899;  // days since 0000-03-01
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

size_t WriteStorageDateTimeText(TDateTime value, char* buffer, TStorageDayMemo& memo) {
    int64_t ms = DateTimeToMSecs(value);
    int64_t days = ms / MSecsPerDayInt;
    int64_t rest = ms % MSecsPerDayInt;
    if (rest < 0) {
        rest += MSecsPerDayInt;
        --days;
    }
    char* p = buffer;
    auto put2 = [&p](unsigned v) {
        std::memcpy(p, &Pairs[v * 2], 2);
        p += 2;
    };
    if (days != memo.Day) {
        int y = 0, m = 0, d = 0;
        CivilFromDays(days, y, m, d);
        auto year = static_cast<unsigned>(y);  // 1..9999 for any date the programs can hold
        put2(year / 100 % 100), put2(year % 100), *p++ = '-', put2(static_cast<unsigned>(m)), *p++ = '-',
                                                  put2(static_cast<unsigned>(d));
        std::memcpy(memo.Text, buffer, sizeof memo.Text);
        memo.Day = days;
    } else {
        std::memcpy(p, memo.Text, sizeof memo.Text);
        p += sizeof memo.Text;
    }
    auto secs = static_cast<unsigned>(rest / 1000);
    auto msec = static_cast<unsigned>(rest % 1000);
    *p++ = ' ';
    put2(secs / 3600), *p++ = ':', put2(secs / 60 % 60), *p++ = ':', put2(secs % 60);
    if (msec != 0) *p++ = '.', *p++ = static_cast<char>('0' + msec / 100), put2(msec % 100);
    return static_cast<size_t>(p - buffer);
}

size_t WriteStorageDateTimeText(TDateTime value, char* buffer) {
    TStorageDayMemo memo;
    return WriteStorageDateTimeText(value, buffer, memo);
}

std::string StorageDateTimeText(TDateTime value) {
    char buffer[StorageDateTimeCapacity];
    return std::string(buffer, WriteStorageDateTimeText(value, buffer));
}

bool TryParseStorageDateTime(std::string_view text, TDateTime& value) {
    int y = 0, m = 0, d = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, m) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return false;
    TDate date = 0;
    if (!TryEncodeDate(y, m, d, date)) return false;
    int64_t msOfDay = 0;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !ParseTime(text, 11, msOfDay)) return false;
    }
    const int64_t msecs = static_cast<int64_t>(date) * MSecsPerDayInt + msOfDay;
    // A fraction rounded up past 9999-12-31 23:59:59.999 would be written back as year 0000.
    if (msecs > LastStorableMSecs) return false;
    value = MSecsToDateTime(msecs);
    return true;
}

bool TryJulianDayToDateTime(double julianDay, TDateTime& value) {
    const double days = julianDay - JulianDayOfBase;
    // Compared as days first: a value far outside (or not a number) has no millisecond count.
    if (!(days >= -693594.0 && days <= 2958467.0)) return false;
    const int64_t msecs = std::llround(days * double(MSecsPerDayInt));
    if (msecs < FirstStorableMSecs || msecs > LastStorableMSecs) return false;
    // The instant to the millisecond, as a text of it reads: the same rounding decides the day of both.
    value = MSecsToDateTime(msecs);
    return true;
}
