// The sales file reader: lines of person, period and amount, typed or exported by hand, so it is lenient
// about separators, number formats and name order, and reports each bad line instead of stopping.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/benefits/uPayrollBonusSales.h"

namespace {

// Notes longer than this are cut to this length by Utf16Left instead of failing the line.
constexpr int MaxNotesLength = 500;
// Bound for ParseSalesAmount in both directions: an amount above it, or below its negative, fails
// to parse.
const Money MaxAmount = Money::FromZloty(999'999'999'999);

// Removes every trailing full stop, so that ParseBonusSales can end each "Wiersz N: …" message
// with exactly one, even when the message from ValidateBonusSales already ends with a stop.
std::string WithoutTrailingStops(std::string text) {
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The line's columns read into the entry; empty when they are good, else the line's error.
std::string ReadSalesLine(const std::vector<std::string>& cols, const std::vector<TContractPerson>& persons,
                          bool headerPossible, bool& isHeader, TBonusSales& entry) {
    // Cleared first because every path except the header one returns with it false, and the caller
    // tests it before the error.
    isHeader = false;
    std::string error;
    // A month period puts the amount in column 2 (person; month; amount). A pair of dates shifts
    // it to column 3.
    size_t amountColumn = 2;
    Money amount;
    bool amountRead = false;
    if (cols.size() < 3) {
        error = "za mało kolumn (pracownik; okres; kwota)";
    } else if (!ParseSalesMonth(cols[1], entry.DateFrom, entry.DateTo)) {
        // A period that is not a month is tried as two dates in columns 1 and 2, which needs a
        // fourth column for the amount, e.g. "person;01.03.2024;15.03.2024;1 200,00".
        if (cols.size() >= 4 && ParseSalesDate(cols[1], entry.DateFrom) &&
            ParseSalesDate(cols[2], entry.DateTo))
            amountColumn = 3;
        else
            error = Format("nieprawidłowy okres „%s” (miesiąc RRRR-MM albo daty od i do)", cols[1]);
    }
    // Only tried once the period is read, so cols[amountColumn] is known to exist; with fewer than
    // three columns the index would be out of range.
    if (error.empty()) amountRead = ParseSalesAmount(cols[amountColumn], amount);
    // Only the first non-empty line can be a header, and only when it does not read as data. It is
    // then taken as a header when its last column is not an amount, e.g. "Pracownik;Okres;Kwota".
    // A first line with a bad period but a numeric last column is reported as an error instead.
    if (headerPossible && !(error.empty() && amountRead)) {
        Money ignored;
        if (cols.size() < 3 || !ParseSalesAmount(cols.back(), ignored)) {
            isHeader = true;
            return {};
        }
    }
    // A column-count or period error takes precedence over an amount error.
    if (!error.empty()) return error;
    if (!amountRead) return Format("nieprawidłowa kwota „%s”", cols[amountColumn]);
    entry.Amount = amount;
    // The column after the amount is the notes; any columns after that are ignored.
    if (cols.size() > amountColumn + 1) entry.Notes = Utf16Left(cols[amountColumn + 1], MaxNotesLength);

    // The person column matches by exact PESEL when it is 11 characters long, or by name in either
    // order. Names are compared through SalesNameKey, so case and extra spaces do not matter.
    const std::string& who = cols[0];
    const std::string key = SalesNameKey(who);
    const TContractPerson* found = nullptr;
    // Every person is scanned so that an ambiguous name is counted rather than resolved to the
    // first hit; found keeps the first match.
    int matches = 0;
    for (const TContractPerson& p : persons) {
        const bool byPesel = Utf16Length(who) == 11 && who == p.Pesel;
        if (byPesel || key == SalesNameKey(p.LastName + " " + p.FirstName) ||
            key == SalesNameKey(p.FirstName + " " + p.LastName)) {
            if (++matches == 1) found = &p;
        }
    }
    if (matches == 0) return Format("nie znaleziono pracownika „%s”", who);
    if (matches > 1) return Format("kilku pracowników „%s” - podaj PESEL", who);
    entry.PersonId = found->Id;
    entry.PersonName = found->NameLastFirst();

    // The last check runs on the fully filled entry, and its message becomes the line's error.
    const TPayrollValidationResult valid = ValidateBonusSales(entry);
    return valid.Valid ? std::string() : valid.Message;
}

}  // namespace

// Splits on the separator but honours double quotes: a quoted part may hold the separator, and ""
// inside quotes is one quote. Quote marks themselves are dropped and each field is trimmed, so
// `a;"b;c";"x""y"` gives a, b;c and x"y. An empty line yields one empty field.
std::vector<std::string> SplitSalesLine(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.push_back(Trim(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(Trim(field));
    return fields;
}

// Accepts YYYY-MM, YYYY/MM or MM.YYYY, exactly 7 characters after trimming, with the year in
// 2000..2099. The result is the first and last day of that month, e.g. "02.2024" gives 2024-02-01
// to 2024-02-29.
bool ParseSalesMonth(std::string_view text, TDate& from, TDate& to) {
    const std::string t = Trim(text);
    if (t.size() != 7) return false;
    int year = 0;
    int month = 0;
    bool read = false;
    if (t[4] == '-' || t[4] == '/')
        read = TryStrToInt(t.substr(0, 4), year) && TryStrToInt(t.substr(5, 2), month);
    else if (t[2] == '.')
        read = TryStrToInt(t.substr(0, 2), month) && TryStrToInt(t.substr(3, 4), year);
    if (!read || year < 2000 || year > 2099 || month < 1 || month > 12) return false;
    from = EncodeDate(year, month, 1);
    to = EncodeDate(year, month, DaysInAMonth(year, month));
    return true;
}

// Accepts YYYY-MM-DD or DD.MM.YYYY, exactly 10 characters after trimming. TryEncodeDate then
// rejects impossible days such as 31.04.
bool ParseSalesDate(std::string_view text, TDate& date) {
    const std::string t = Trim(text);
    if (t.size() != 10) return false;
    int year = 0;
    int month = 0;
    int day = 0;
    bool read = false;
    if (t[4] == '-' && t[7] == '-')
        read = TryStrToInt(t.substr(0, 4), year) && TryStrToInt(t.substr(5, 2), month) &&
               TryStrToInt(t.substr(8, 2), day);
    else if (t[2] == '.' && t[5] == '.')
        read = TryStrToInt(t.substr(0, 2), day) && TryStrToInt(t.substr(3, 2), month) &&
               TryStrToInt(t.substr(6, 4), year);
    return read && TryEncodeDate(year, month, day, date);
}

// Removes spaces (including no-break and narrow no-break), "zł" and "PLN". The last comma or dot
// is taken as the decimal point, and every earlier one is dropped as a thousands mark, so
// "1.234,56 zł" becomes "1234.56" and "1,234.5" becomes "1234.5". A minus sign is allowed only as
// the first character left after the removals.
bool ParseSalesAmount(std::string_view text, Money& amount) {
    std::string rest(text);
    for (const char* drop : {" ", "\u00A0", "\u202F", "zł", "PLN"}) rest = StringReplaceAll(rest, drop, "");
    if (rest.empty()) return false;
    const size_t lastComma = rest.rfind(',');
    const size_t lastDot = rest.rfind('.');
    size_t decimal = std::string::npos;
    if (lastComma != std::string::npos && lastDot != std::string::npos)
        decimal = std::max(lastComma, lastDot);
    else
        decimal = lastComma != std::string::npos ? lastComma : lastDot;
    std::string number;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == ',' || c == '.') {
            if (i == decimal) number += '.';
        } else if ((c >= '0' && c <= '9') || (c == '-' && i == 0)) {
            number += c;
        } else {
            return false;
        }
    }
    // Read as text, never through a double, so every grosz of a long amount is kept.
    Money value;
    // The bound is checked on the parsed value before it is rounded to the grosz.
    if (!Money::TryParse(number, value) || value > MaxAmount || value < -MaxAmount) return false;
    amount = RoundMoneyToGrosz(value);
    return true;
}

// Tabs become spaces, the text is trimmed, runs of spaces collapse to one and the letters are
// lowercased, including Polish ones. Two names therefore match whatever their spacing or case.
std::string SalesNameKey(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string& part : SplitString(StringReplaceAll(Trim(text), "\t", " "), ' '))
        if (!part.empty()) words.push_back(part);
    return PolishLowerCase(JoinStrings(words, " "));
}

// Line endings are unified and the separator is picked once from the first non-empty line: ';' if
// present, else tab, else comma. Each data line gets a fresh entry for companyId marked as
// imported. Good entries go to Sales normalised, with their 1-based line number at the same index
// in Lines; bad lines add to Errors. Blank lines are skipped but still counted in the numbering.
TBonusSalesImport ParseBonusSales(std::string_view text, int32_t companyId,
                                  const std::vector<TContractPerson>& persons) {
    TBonusSalesImport result;
    const std::string unified = StringReplaceAll(StringReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    const std::vector<std::string> lines = SplitString(unified, '\n');
    char separator = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]).empty()) continue;
        // True only for the first non-empty line, because the separator is still unset there.
        const bool first = separator == 0;
        if (first)
            separator = lines[i].find(';') != std::string::npos    ? ';'
                        : lines[i].find('\t') != std::string::npos ? '\t'
                                                                   : ',';
        TBonusSales entry = TBonusSales::Make(companyId, 0);
        entry.Source = bssImport;
        bool isHeader = false;
        const std::string error =
            ReadSalesLine(SplitSalesLine(lines[i], separator), persons, first, isHeader, entry);
        if (isHeader) continue;
        if (error.empty()) {
            result.Sales.push_back(entry.Normalized());
            result.Lines.push_back(int32_t(i + 1));
        } else
            result.Errors.push_back(Format("Wiersz %d: %s.", int(i + 1), WithoutTrailingStops(error)));
    }
    return result;
}
