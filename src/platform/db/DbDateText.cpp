#include "platform/db/DbDateText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t MSecsPerDayInt = 86400000;
constexpr double JulianDayOfBase = 2415018.5;  // 30.12.1899 00:00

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
    int h = 0, n = 0, s = 0;
    if (!Digits(text, pos, 2, h) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
        !Digits(text, pos + 3, 2, n))
        return false;
    pos += 5;
    double fraction = 0;
    if (pos < text.size()) {
        if (text[pos] != ':' || !Digits(text, pos + 1, 2, s)) return false;
        pos += 3;
        if (pos < text.size()) {
            if (text[pos] != '.' || pos + 1 == text.size()) return false;
            double scale = 0.1;
            for (++pos; pos < text.size(); ++pos, scale /= 10) {
                if (text[pos] < '0' || text[pos] > '9') return false;
                fraction += (text[pos] - '0') * scale;
            }
        }
    }
    if (h > 23 || n > 59 || s > 59) return false;
    msOfDay = ((h * 60 + n) * 60 + s) * int64_t(1000) + std::llround(fraction * 1000);
    return true;
}

}  // namespace

std::string StorageDateTimeText(TDateTime value) {
    int64_t ms = DateTimeToMSecs(value);
    int64_t days = ms / MSecsPerDayInt;
    int64_t rest = ms % MSecsPerDayInt;
    if (rest < 0) {
        rest += MSecsPerDayInt;
        --days;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(static_cast<double>(days), y, m, d);
    int msec = static_cast<int>(rest % 1000);
    int64_t secs = rest / 1000;
    char buffer[40];
    int len = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                            static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                            static_cast<int>(secs % 60));
    if (msec != 0) len += std::snprintf(buffer + len, sizeof buffer - len, ".%03d", msec);
    return std::string(buffer, len);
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
    value = MSecsToDateTime(DateTimeToMSecs(date) + msOfDay);
    return true;
}

TDateTime JulianDayToDateTime(double julianDay) {
    return julianDay - JulianDayOfBase;
}
