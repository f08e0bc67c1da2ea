// FormatDateTime and the date texts of the fixed Polish profile, and their parsers.
#include <cctype>
#include <string>

#include "core/DateTime.h"
#include "core/Text.h"

namespace {

// Polish names, indexed by month - 1 and by DayOfWeek - 1 (Sunday first).
const char* const ShortMonthNames[] = {"sty", "lut", "mar", "kwi", "maj", "cze",
                                       "lip", "sie", "wrz", "paź", "lis", "gru"};
const char* const LongMonthNames[] = {"styczeń",  "luty",        "marzec",   "kwiecień",
                                      "maj",      "czerwiec",    "lipiec",   "sierpień",
                                      "wrzesień", "październik", "listopad", "grudzień"};
const char* const ShortDayNames[] = {"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."};
const char* const LongDayNames[] = {"niedziela", "poniedziałek", "wtorek", "środa",
                                    "czwartek",  "piątek",       "sobota"};

// Pads with zeros up to width but never cuts: width 2 for 2024 still writes "2024", and width 1
// writes no padding.
void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

// Counts the run of letters equal to lower in either case; called at p[i] itself it returns at
// least 1.
int CountRun(std::string_view p, size_t i, char lower) {
    int n = 0;
    while (i + n < p.size() && std::tolower(static_cast<unsigned char>(p[i + n])) == lower) ++n;
    return n;
}

// Declared ahead because the short-date and long-time helpers call back into it.
void FormatInto(std::string& out, std::string_view p, TDateTime value, int depth);

void AppendShortDate(std::string& out, TDateTime v, int depth) {
    FormatInto(out, "dd.mm.yyyy", v, depth);
}
void AppendLongTime(std::string& out, TDateTime v, int depth) {
    FormatInto(out, "hh:nn:ss", v, depth);
}

// Nested expansions pass depth + 1; any deeper than 2 writes nothing.
void FormatInto(std::string& out, std::string_view p, TDateTime value, int depth) {
    if (depth > 2) return;
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    bool lastWasHour = false;
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        const char lc = char(std::tolower(static_cast<unsigned char>(c)));
        // Quoted text is copied without its quotes; an unclosed quote runs to the end of the
        // pattern.
        if (c == '"' || c == '\'') {
            const size_t end = p.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? p.size() : end;
            out.append(p.substr(i + 1, stop - i - 1));
            i = stop == p.size() ? stop : stop + 1;
            continue;
        }
        int n = CountRun(p, i, lc);
        switch (lc) {
            case 'y':
                // "y" and "yy" give two digits, three or more give four; the whole run is
                // consumed, so "yyyyy" prints the year once.
                if (n <= 2)
                    AppendNumber(out, y % 100, 2);
                else
                    AppendNumber(out, y, 4);
                i += n;
                lastWasHour = false;
                break;
            case 'm':
                // After an hour, "m" or "mm" means minutes; the separator between them goes
                // through the default case, which keeps lastWasHour, so "hh:mm" prints minutes.
                if (lastWasHour && n <= 2) {  // "h:m" means minutes, as in Delphi
                    AppendNumber(out, mi, n);
                } else if (n <= 2) {
                    AppendNumber(out, mo, n);
                } else {
                    out += n == 3 ? ShortMonthNames[mo - 1] : LongMonthNames[mo - 1];
                    // At most four letters are consumed, so "mmmmm" prints the long name and then
                    // the month number for the fifth "m".
                    n = n > 4 ? 4 : n;
                }
                i += n;
                lastWasHour = false;
                break;
            case 'd':
                // One or two letters give the day number, three and four the day names, five and
                // six the short date; longer runs consume six and start again.
                if (n <= 2)
                    AppendNumber(out, d, n);
                else if (n == 3)
                    out += ShortDayNames[DayOfWeek(value) - 1];
                else if (n == 4)
                    out += LongDayNames[DayOfWeek(value) - 1];
                else if (n >= 5) {
                    AppendShortDate(out, value, depth + 1);
                    n = n > 6 ? 6 : n;
                }
                i += n;
                lastWasHour = false;
                break;
            case 'h':
                // Runs longer than two are consumed two at a time, so "hhh" at 9 o'clock prints
                // "09" and then "9".
                n = n > 2 ? 2 : n;
                AppendNumber(out, h, n);
                i += n;
                lastWasHour = true;
                break;
            case 'n':
                n = n > 2 ? 2 : n;
                AppendNumber(out, mi, n);
                i += n;
                lastWasHour = false;
                break;
            case 's':
                n = n > 2 ? 2 : n;
                AppendNumber(out, s, n);
                i += n;
                lastWasHour = false;
                break;
            case 'z':
                // "zzz" gives three digits; "z" and "zz" both print one unpadded number.
                AppendNumber(out, ms, n >= 3 ? 3 : 1);
                i += n >= 3 ? 3 : n;
                lastWasHour = false;
                break;
            case 't':
                // "tt" gives the long time, a single "t" the short time "hh:nn".
                if (n >= 2)
                    AppendLongTime(out, value, depth + 1);
                else
                    FormatInto(out, "hh:nn", value, depth + 1);
                i += n >= 2 ? 2 : 1;
                lastWasHour = false;
                break;
            case 'c':
                AppendShortDate(out, value, depth + 1);
                // The time is left out only when the value rounds to exactly midnight.
                if (TimeOf(value) != 0) {
                    out += ' ';
                    AppendLongTime(out, value, depth + 1);
                }
                i += 1;
                lastWasHour = false;
                break;
            // "/" becomes the profile's "."; ":" falls through to the default case unchanged.
            case '/':
                out += '.';
                i += 1;
                break;
            // Any other character is copied as it is.
            default:
                out += c;
                i += 1;
                break;
        }
    }
}

// Reads 1..maxDigits decimal digits at text[i].
bool ReadNumber(std::string_view text, size_t& i, int minDigits, int maxDigits, int& value) {
    // Stops at a non-digit or after maxDigits; i stays past the digits read even when fewer than
    // minDigits were found.
    int n = 0;
    value = 0;
    while (i < text.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++n;
    }
    return n >= minDigits;
}

bool ReadPolishDate(std::string_view text, size_t& i, TDate& result) {
    int d, m, y;
    if (!ReadNumber(text, i, 1, 2, d) || i >= text.size() || text[i] != '.') return false;
    ++i;
    if (!ReadNumber(text, i, 1, 2, m) || i >= text.size() || text[i] != '.') return false;
    ++i;
    const size_t start = i;
    if (!ReadNumber(text, i, 1, 4, y)) return false;
    const size_t digits = i - start;
    // Three-digit years are rejected.
    if (digits != 4 && digits != 2) return false;
    if (digits == 2) {
        // Delphi's two-digit-year window of 50 years around the current year.
        const int current = YearOf(Now());
        // With current year 2025, "30" gives 2030 and "80" gives 2080, which is above 2075 and so
        // becomes 1980.
        int candidate = (current / 100) * 100 + y;
        if (candidate > current + 50)
            candidate -= 100;
        else if (candidate <= current - 50)
            candidate += 100;
        y = candidate;
    }
    // TryEncodeDate rejects impossible dates such as 31.02.
    return TryEncodeDate(y, m, d, result);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    std::string out;
    FormatInto(out, pattern, value, 0);
    return out;
}

std::string DateText(TDateTime value) {
    return FormatDateTime("dd.mm.yyyy", value);
}
std::string DateTimeText(TDateTime value) {
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", value);
}
std::string ShortTimeText(TDateTime value) {
    return FormatDateTime("hh:nn", value);
}
std::string LongTimeText(TDateTime value) {
    return FormatDateTime("hh:nn:ss", value);
}
std::string IsoDateText(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd", value);
}

bool TryIsoDateToDate(std::string_view text, TDate& result) {
    // Length and separators are checked first; the exact digit counts below make every other
    // position a digit.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    size_t i = 0;
    int y, m, d;
    if (!ReadNumber(text, i, 4, 4, y) || i != 4) return false;
    i = 5;
    if (!ReadNumber(text, i, 2, 2, m)) return false;
    i = 8;
    if (!ReadNumber(text, i, 2, 2, d)) return false;
    return TryEncodeDate(y, m, d, result);
}

bool TryStrToDate(std::string_view untrimmed, TDate& result) {
    const std::string text = Trim(untrimmed);
    size_t i = 0;
    TDate date;
    // Any text left after the date fails.
    if (!ReadPolishDate(text, i, date) || i != text.size()) return false;
    result = date;
    return true;
}

bool TryStrToDateTime(std::string_view untrimmed, TDateTime& result) {
    const std::string text = Trim(untrimmed);
    size_t i = 0;
    TDate date;
    if (!ReadPolishDate(text, i, date)) return false;
    if (i == text.size()) {
        result = date;
        return true;
    }
    // At least one space must follow the date; extra spaces are skipped.
    if (text[i] != ' ') return false;
    while (i < text.size() && text[i] == ' ') ++i;
    // Seconds stay 0 when omitted.
    int h, n, s = 0;
    if (!ReadNumber(text, i, 1, 2, h) || i >= text.size() || text[i] != ':') return false;
    ++i;
    // Minutes need exactly two digits, hours one or two: "8:05" passes, "8:5" fails.
    if (!ReadNumber(text, i, 2, 2, n)) return false;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (!ReadNumber(text, i, 2, 2, s)) return false;
    }
    TDateTime time;
    // Trailing text fails, and TryEncodeTime rejects values such as 24:00; milliseconds are always
    // 0.
    if (i != text.size() || !TryEncodeTime(h, n, s, 0, time)) return false;
    // Composed so that dates before 1899 follow the subtraction rule.
    result = ComposeDateTime(date, time);
    return true;
}
