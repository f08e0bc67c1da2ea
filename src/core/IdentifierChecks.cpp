/*
 * Implements the identifier checks and normalisers on top of a few local helpers: digit tests, a
 * weighted digit sum shared by the PESEL and NIP checksums, and a character filter used by the
 * bank-account and document-number paths. IsValidPesel runs the checksum and then defers to
 * PeselBirthDate, so a valid PESEL must also carry a date that TryEncodeDate accepts. No state is
 * shared; each result depends only on the arguments.
 */
#include "core/IdentifierChecks.h"

#include <algorithm>

#include "core/Exception.h"
#include "core/Text.h"

namespace CivilContract {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Assumes s[i] is a digit; callers check with AllDigits or IsDigit before reading.
int DigitAt(std::string_view s, size_t i) {
    return s[i] - '0';
}

// Every character an ASCII digit. All the fixed-length forms below are ASCII, so a byte count equals
// the character count whenever the form matches.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), IsDigit);
}

bool IsDigitString(std::string_view s, size_t length) {
    return s.size() == length && AllDigits(s);
}

// Reads the first count characters of digits, which the caller has already checked are all digits.
int WeightedSum(std::string_view digits, const int* weights, size_t count) {
    int sum = 0;
    for (size_t i = 0; i < count; ++i) sum += DigitAt(digits, i) * weights[i];
    return sum;
}

std::string WithoutChars(std::string_view s, std::string_view removed) {
    std::string result;
    for (char c : s)
        if (removed.find(c) == std::string_view::npos) result += c;
    return result;
}

}  // namespace

std::string NormalizeSpaces(std::string_view s) {
    std::string result;
    for (char c : Trim(s)) {
        // Skips a space when the last kept character is a space, so "a   b" becomes "a b"; only
        // the space character collapses, not tabs.
        if (c == ' ' && !result.empty() && result.back() == ' ') continue;
        result += c;
    }
    return result;
}

std::string DigitsOnly(std::string_view s) {
    std::string result;
    for (char c : s)
        if (IsDigit(c)) result += c;
    return result;
}

void CheckArrayIndex(int64_t index, int64_t high) {
    if (index >= 0 && index <= high) return;
    throw ERangeError("Indeks " + std::to_string(index) + " poza zakresem tablicy (0.." +
                      std::to_string(high) + ").");
}

bool IsValidPesel(std::string_view s) {
    static constexpr int Weights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    if (!IsDigitString(s, 11)) return false;
    // The outer % 10 turns a remainder of 0 into check digit 0 instead of 10; for a weighted sum
    // of 101 the check digit is (10 - 1) % 10 = 9.
    if ((10 - WeightedSum(s, Weights, 10) % 10) % 10 != DigitAt(s, 10)) return false;
    TDate birth;
    return PeselBirthDate(s, birth);
}

bool PeselBirthDate(std::string_view s, TDate& date) {
    date = 0;
    if (s.size() < 6 || !AllDigits(s.substr(0, 6))) return false;
    const int yy = DigitAt(s, 0) * 10 + DigitAt(s, 1);
    const int mm = DigitAt(s, 2) * 10 + DigitAt(s, 3);
    const int dd = DigitAt(s, 4) * 10 + DigitAt(s, 5);
    // The month field's twenties carry the century: 0 -> 1900, 20 -> 2000, 40 -> 2100, 60 -> 2200, 80 ->
    // 1800.
    static constexpr int Centuries[] = {1900, 2000, 2100, 2200, 1800};
    // mm is two digits (0..99), so band is 0..4 and always indexes Centuries in range; mm = 32
    // gives band 1, month 12, year 2000 + yy.
    const int band = mm / 20;
    const int month = mm % 20;
    if (month < 1 || month > 12) return false;
    TDate result;
    // date stays 0 from the start of the function unless encoding succeeds.
    if (!TryEncodeDate(Centuries[band] + yy, month, dd, result)) return false;
    date = result;
    return true;
}

bool IsFemalePesel(std::string_view s) {
    // Counted in UTF-16 units so a non-ASCII character counts once; the < 0x80 test keeps the
    // narrowing cast from mapping another character onto a digit.
    const std::u16string text = Utf8ToUtf16(s);
    return text.size() == 11 && text[9] < 0x80 && IsDigit(char(text[9])) && (text[9] - u'0') % 2 == 0;
}

bool IsValidNip(std::string_view s) {
    static constexpr int Weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (!IsDigitString(s, 10)) return false;
    const int r = WeightedSum(s, Weights, 9) % 11;
    return r != 10 && DigitAt(s, 9) == r;
}

bool IsValidNrb(std::string_view s) {
    const std::string digits = DigitsOnly(s);
    // The digits must be the whole trimmed text once spaces are removed, so a letter, hyphen or
    // tab anywhere makes the two strings differ.
    if (digits.size() != 26 || WithoutChars(Trim(s), " ") != digits) return false;
    // As in the IBAN check: "PL" (25, 21) and the two check digits moved behind the account number.
    const std::string moved = digits.substr(2) + "2521" + digits.substr(0, 2);
    int m = 0;
    // Reduced digit by digit so m stays below 97 and m * 10 + 9 fits an int.
    for (char c : moved) m = (m * 10 + (c - '0')) % 97;
    return m == 1;
}

bool IsValidPostalCode(std::string_view s) {
    return s.size() == 6 && s[2] == '-' && AllDigits(s.substr(0, 2)) && AllDigits(s.substr(3));
}

bool IsValidNfzBranch(std::string_view s) {
    if (s.size() != 3 || (s[2] != 'R' && s[2] != 'r') || !AllDigits(s.substr(0, 2))) return false;
    const int branch = DigitAt(s, 0) * 10 + DigitAt(s, 1);
    return branch >= 1 && branch <= 16;
}

bool IsValidOccupationCode(std::string_view s) {
    return IsDigitString(s, 6);
}

std::string NormalizeIdDocumentNumber(std::string_view s) {
    return AsciiUpperCase(WithoutChars(Trim(s), " -"));
}

std::string OwnerIdDocumentError(int type, std::string_view number) {
    // Normalised first, so "abc 123-456" is checked as "ABC123456"; the rules run in order and the
    // first failure is returned.
    const std::string n = NormalizeIdDocumentNumber(number);
    if (type < 0 || type > 2) return "Wybierz rodzaj dokumentu tożsamości właściciela.";
    if (type != 0 && n.empty()) return "Podaj serię i numer dokumentu tożsamości właściciela.";
    if (type == 0 && !n.empty())
        return "Wybierz rodzaj dokumentu tożsamości właściciela (dowód osobisty albo paszport lub inny "
               "dokument).";
    // Counts UTF-16 units, so a non-ASCII letter counts as one character here before the
    // letter-and-digit rule rejects it.
    if (Utf16Length(n) >= 10)
        return "Seria i numer dokumentu tożsamości właściciela mają najwyżej " + std::to_string(9) +
               " znaków.";
    const auto isLetterOrDigit = [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); };
    if (!std::all_of(n.begin(), n.end(), isLetterOrDigit))
        return "Seria i numer dokumentu tożsamości właściciela - tylko litery i cyfry.";
    if (type == 1) {
        const std::string_view view = n;
        // Every character already passed the letter-or-digit test, so a non-digit among the first
        // three is a capital A-Z.
        const bool series = n.size() == 9 && std::none_of(n.begin(), n.begin() + 3, IsDigit);
        if (!series || !AllDigits(view.substr(3)))
            return "Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456).";
    }
    return "";
}

}  // namespace CivilContract
