/*
 * Builds the participant identity that the PPK files print, and normalises names, digits, dates,
 * citizenship codes and mobile numbers for it. TPpkIdentity::FromPerson passes each name through
 * PpkNamePart, the PESEL through PpkDigits and the citizenship through CitizenshipCountryCode.
 * Problems then sorts what is missing into blocking errors and warnings, and RaisePpkFileErrors
 * turns the errors into one exception. The builders collect a month's declarations with
 * AddPpkDeclaration, which keeps one per kind, and order their records with PpkIdentityBefore
 * through SortDeclarants and SortRegistrants. No state is shared between calls.
 */
#include "payroll/model/uPayrollPpkFile.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"

void RaisePpkFileErrors(const std::vector<std::string>& errors) {
    // An empty list returns normally, so callers can call this unconditionally after collecting.
    // Otherwise every problem goes out in one message, in the order collected.
    if (!errors.empty()) throw EPpkFileError(JoinStrings(errors, "\r\n"));
}

TPpkIdentity TPpkIdentity::FromPerson(const TContractPerson& person) {
    TPpkIdentity identity;
    identity.PersonId = person.Id;
    identity.FirstName = PpkNamePart(person.FirstName);
    identity.SecondName = PpkNamePart(person.SecondName);
    identity.LastName = PpkNamePart(person.LastName);
    identity.Pesel = PpkDigits(person.Pesel);
    identity.BirthDate = person.BirthDate;
    identity.Female = person.IsFemale();
    // An empty citizenship becomes "PL" here, and an unrecognised one becomes an empty code, which
    // Problems reports.
    identity.Country = CitizenshipCountryCode(person.Citizenship);
    return identity;
}

std::string TPpkIdentity::FullName() const {
    // Trim removes the separating space when either part is empty. For example, an empty first
    // name with last name "Last" gives "Last", not " Last".
    return Trim(FirstName + " " + LastName);
}

void TPpkIdentity::Problems(std::string_view citizenship, std::vector<std::string>& errors,
                            std::vector<std::string>& warnings) const {
    // A missing PESEL blocks the build. An unrecognised country only warns, because the warning
    // text says the file then goes without the citizenship and relies on the PESEL.
    if (Pesel.empty())
        errors.push_back(FullName() +
                         " - brak numeru PESEL (cudzoziemiec bez PESEL-u: plik wymaga "
                         "dokumentu tożsamości - wpisz uczestnika w serwisie instytucji).");
    if (Country.empty())
        warnings.push_back(FullName() + " - nie rozpoznano kodu kraju obywatelstwa „" +
                           std::string(citizenship) + "” (w pliku bez OBYW - identyfikacja po PESEL-u).");
}

bool TPpkDeclaration::HasPercent() const {
    return Kind == PpkBasicRateChange || Kind == PpkExtraRateChange;
}

std::string PpkDigits(std::string_view text) {
    return CivilContract::DigitsOnly(text);
}

std::string PpkNamePart(std::string_view text) {
    return Utf16Left(Trim(text), 50);
}

std::string PpkDateText(TDateTime date) {
    // A day part of 0 means no date, so an unset date prints as an empty field.
    return DateOf(date) == 0 ? std::string() : IsoDateText(date);
}

std::string PpkPeriodText(int32_t year, int32_t month) {
    // Both fields are zero-padded: year 987 and month 3 give "0987-03".
    return Format("%.4d-%.2d", year, month);
}

std::vector<std::string> EmployerIdentityErrors(std::string_view nipDigits, std::string_view regonDigits) {
    // Either identifier alone is enough; only both empty produces the error.
    if (nipDigits.empty() && regonDigits.empty())
        return {"Firma bez NIP-u i REGON-u - uzupełnij dane firmy (identyfikacja pracodawcy w pliku)."};
    return {};
}

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Polish adjectives of citizenship by their beginnings, in the order they are tried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> CitizenshipPrefixes{{
    {"pols", "PL"},   {"ukrai", "UA"},  {"biało", "BY"},  {"rosj", "RU"},    {"rosyj", "RU"}, {"niem", "DE"},
    {"gruz", "GE"},   {"mołda", "MD"},  {"litw", "LT"},   {"litew", "LT"},   {"łotw", "LV"},  {"łotew", "LV"},
    {"czes", "CZ"},   {"czech", "CZ"},  {"słowac", "SK"}, {"wietnam", "VN"}, {"indi", "IN"},  {"indyj", "IN"},
    {"filipi", "PH"}, {"kazach", "KZ"}, {"uzbe", "UZ"},   {"armen", "AM"},   {"armeń", "AM"}, {"turc", "TR"},
    {"turec", "TR"},  {"chiń", "CN"},   {"chin", "CN"},
}};

}  // namespace

std::string CitizenshipCountryCode(std::string_view citizenship) {
    const std::string text = PolishLowerCase(Trim(citizenship));
    // An empty or blank citizenship counts as Polish.
    if (text.empty()) return "PL";
    // A code typed by the user; ISO codes are ASCII, so a two-letter Polish word falls through.
    if (text.size() == 2 && IsAsciiLetter(text[0]) && IsAsciiLetter(text[1])) return AsciiUpperCase(text);
    // The text is already lower-cased the Polish way, so "Ukraińskie" becomes "ukraińskie",
    // matches "ukrai" and gives "UA". Entries are tried in table order and the first match wins.
    // Several stems appear in two spellings, so either inflection matches.
    for (const auto& [prefix, code] : CitizenshipPrefixes)
        if (text.starts_with(prefix)) return std::string(code);
    // Unrecognised text gives an empty code, which TPpkIdentity::Problems turns into a warning.
    return {};
}

std::string PolishMobileNumber(std::string_view phone) {
    std::string digits = PpkDigits(phone);
    // The country prefix is removed only when the total length fits exactly. For example, "+48 600
    // 100 200" gives the digits "48600100200" (11 digits starting with 48), which leaves
    // "600100200". Anything not left at exactly nine digits is returned empty.
    if (digits.size() == 13 && digits.starts_with("0048"))
        digits.erase(0, 4);
    else if (digits.size() == 11 && digits.starts_with("48"))
        digits.erase(0, 2);
    return digits.size() == 9 ? digits : std::string();
}

bool FindPpkPerson(const std::vector<TContractPerson>& persons, int32_t personId, TContractPerson& person) {
    for (const auto& candidate : persons)
        if (candidate.Id == personId) {
            person = candidate;
            return true;
        }
    // The output is reset on a miss, so a caller never reads a stale or partly filled person.
    person = TContractPerson();
    return false;
}

void AddPpkDeclaration(std::vector<TPpkDeclaration>& declarations, int32_t year, int32_t month,
                       TDateTime date, std::string_view kind, Money percent, bool& changed) {
    const TDate day = DateOf(date);
    // Only the day part counts. A declaration with no date, or dated outside the given year and
    // month, is dropped without touching `changed`.
    if (day == 0 || YearOf(day) != year || MonthOf(day) != month) return;
    TPpkDeclaration declaration{day, std::string(kind), percent};
    // A kind already present stays once. If the new one differs in day or percent, `changed` is
    // set, and the new one replaces it when its day is the same or later. An identical repeat
    // changes nothing. For example, a basic rate change on the 5th at 1.5 and then one on the 20th
    // at 2 leave the 20th at 2 with changed true. In reverse order the 20th is kept too. `changed`
    // is never cleared here.
    for (auto& existing : declarations) {
        if (existing.Kind != kind) continue;
        if (existing.Date != day || existing.Percent != percent) {
            changed = true;
            if (day >= existing.Date) existing = std::move(declaration);
        }
        return;
    }
    declarations.push_back(std::move(declaration));
}

bool PpkIdentityBefore(const TPpkIdentity& a, const TPpkIdentity& b) {
    // Surname and first name are compared as one string, so the surname decides first. Equal names
    // fall back to the person id, so namesakes keep a fixed order.
    const int byName = PolishCompareText(a.LastName + " " + a.FirstName, b.LastName + " " + b.FirstName);
    if (byName != 0) return byName < 0;
    return a.PersonId < b.PersonId;
}

namespace {

template <class T>
std::vector<T> SortedByIdentity(const std::vector<T>& records) {
    // Works on a copy, leaving the input untouched. T needs an Identity member of type
    // TPpkIdentity.
    std::vector<T> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const T& a, const T& b) { return PpkIdentityBefore(a.Identity, b.Identity); });
    return sorted;
}

}  // namespace

std::vector<TPpkDeclarant> SortDeclarants(const std::vector<TPpkDeclarant>& declarants) {
    return SortedByIdentity(declarants);
}

std::vector<TPpkRegistrant> SortRegistrants(const std::vector<TPpkRegistrant>& registrants) {
    return SortedByIdentity(registrants);
}

bool EmployedOnOrNoContract(const std::vector<TEmploymentContract>& contracts, int32_t personId,
                            TDateTime date) {
    // Returns true at the first of the person's contracts that is active on the date. hasContract
    // only decides the result when none is active: a person with contracts, none covering the
    // date, gives false, and a person with no contract gives true.
    bool hasContract = false;
    for (const auto& contract : contracts) {
        if (contract.PersonId != personId) continue;
        if (contract.ActiveOn(date)) return true;
        hasContract = true;
    }
    return !hasContract;
}
