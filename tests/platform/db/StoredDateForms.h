#pragma once
// The forms in which a day may sit in an SQLite date cell, as SQL literals: the server's own text, texts
// other programs write (a time of day, a "T", a bare date) and Julian day numbers (SQLite's julianday, at
// midnight, with a time of day, and a whole number, which is noon), and the instants in the last half
// millisecond of the day before, which read as the day's midnight (the reader rounds to milliseconds).
// Each reads back as a time of that day.
#include <cstdio>
#include <string>
#include <vector>

#include "core/DateTime.h"

namespace DateForms {

struct TStoredDateForm {
    const char* Name;
    std::string (*Literal)(TDate ADay);
};

inline std::string JulianLiteral(double AJulianDay, int ADecimals = 6) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", ADecimals, AJulianDay);
    return text;
}

// 2415018.5 is the Julian day of 30.12.1899 00:00, the day 0 of TDateTime.
inline const std::vector<TStoredDateForm>& StoredDateForms() {
    static const std::vector<TStoredDateForm> forms{
        {"the server's text", [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + " 00:00:00'"; }},
        {"text with a time", [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + " 16:30:00'"; }},
        {"text with T", [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + "T08:15:00.5'"; }},
        {"bare date", [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + "'"; }},
        {"Julian day", [](TDate d) { return JulianLiteral(DateOf(d) + 2415018.5); }},
        {"Julian day with a time", [](TDate d) { return JulianLiteral(DateOf(d) + 2415018.5 + 0.75); }},
        {"whole Julian day",
         [](TDate d) { return std::to_string(static_cast<long long>(DateOf(d)) + 2415019); }},
        {"text 0.4 ms before the day",
         [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d - 1) + " 23:59:59.9996'"; }},
        {"T and seven digits half a millisecond before the day",
         [](TDate d) { return "'" + FormatDateTime("yyyy-mm-dd", d - 1) + "T23:59:59.9995000'"; }},
        {"Julian day 0.4 ms before the day",
         [](TDate d) { return JulianLiteral(DateOf(d) + 2415018.5 - 0.0004 / 86400, 12); }},
    };
    return forms;
}

}  // namespace DateForms
