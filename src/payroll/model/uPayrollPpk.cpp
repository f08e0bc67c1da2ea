/*
 * Stores and validates the company's PPK settings and each person's membership entries, and picks
 * the record in force on a day. Settings and entries live in plain vectors. PpkSettingsOn and
 * LatestPpkMember skip records that start after the day and resolve the rest with TakesOver, so a
 * later start day wins and, on the same day, the higher Id. Validation works on the normalised
 * copy of a record and returns the first failing check. TPpkMonth::AddLine builds the
 * per-institution transfer groups as lines are added.
 */
#include "payroll/model/uPayrollPpk.h"

#include <algorithm>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"

namespace {

// The FromCode wrappers below ask IsCode first, so FromCode only ever sees codes inside the
// coding's range.
constexpr TEnumCoding<TPpkIncomeMoment, EPayrollError> IncomeMomentCoding{
    1, pimSameMonth + 1, "Nieznany moment przychodu PPK: %d."};
constexpr TEnumCoding<TPpkFileFormat, EPayrollError> FileFormatCoding{1, pffCsv + 1,
                                                                      "Nieznany format pliku PPK: %d."};

constexpr int MaxInstitutionLength = 200;
constexpr int MaxContractNumberLength = 50;
constexpr int MaxNotesLength = 500;

// Converts tenths of a percent to the rate Money at 1000 units per tenth. Percent(5) is 0.5,
// Percent(20) is 2 and Percent(25) is 2.5, which matches EmployerBasic's 15000 units being 1.5.
Money Percent(int64_t tenths) {
    return Money::FromUnits(tenths * 1000);
}

// Both ends are inclusive.
bool Between(Money value, Money low, Money high) {
    return value >= low && value <= high;
}

// Later DateFrom (whole day), then higher Id: the order in which entries and settings take over.
template <class T>
bool TakesOver(const T& candidate, TDate candidateDay, const T& current, TDate currentDay) {
    // The callers pass whole days, so Id decides only when both records start on the same day.
    return candidateDay != currentDay ? candidateDay > currentDay : candidate.Id > current.Id;
}

}  // namespace

int32_t PpkIncomeMomentCode(TPpkIncomeMoment value) {
    return IncomeMomentCoding.Code(value);
}
TPpkIncomeMoment PpkIncomeMomentFromCode(int32_t code) {
    return IncomeMomentCoding.IsCode(code) ? IncomeMomentCoding.FromCode(code) : pimNextMonth;
}
int32_t PpkFileFormatCode(TPpkFileFormat value) {
    return FileFormatCoding.Code(value);
}
TPpkFileFormat PpkFileFormatFromCode(int32_t code) {
    return FileFormatCoding.IsCode(code) ? FileFormatCoding.FromCode(code) : pffXml;
}

TPpkSettings TPpkSettings::Normalized() const {
    TPpkSettings s = *this;
    s.ValidFrom = DateOf(ValidFrom);
    s.Institution = Trim(Institution);
    // Spaces are removed so that an account typed in groups is checked and stored as one run of
    // characters.
    s.Account = StringReplaceAll(Trim(Account), " ", "");
    s.ContractNumber = Trim(ContractNumber);
    s.Notes = Trim(Notes);
    return s;
}

TPpkMember TPpkMember::Normalized() const {
    TPpkMember m = *this;
    m.DateFrom = DateOf(DateFrom);
    m.ResignDate = DateOf(ResignDate);
    m.Notes = Trim(Notes);
    // A rate left behind after the own rate is switched off is zeroed, so only entries with
    // EmployerExtraOwn carry one.
    if (!EmployerExtraOwn) m.EmployerExtra = Money();
    return m;
}

bool TPpkMember::ResignedFromStart() const {
    // With a resignation on the 20th, a DateFrom on or after the 1st of that month gives true,
    // while a DateFrom in an earlier month gives false.
    return ResignDate != 0 && DateOf(DateFrom) >= StartOfTheMonth(ResignDate);
}

// These are linear searches over unsorted id lists.
bool TPpkExclusions::HasItem(int32_t id) const {
    return std::find(ItemIds.begin(), ItemIds.end(), id) != ItemIds.end();
}
bool TPpkExclusions::HasBill(int32_t id) const {
    return std::find(BillIds.begin(), BillIds.end(), id) != BillIds.end();
}
bool TPpkExclusions::IsEmpty() const {
    return ItemIds.empty() && BillIds.empty();
}

Money TPpkMonthLine::Total() const {
    return EmployeeBasic + EmployeeExtra + EmployerBasic + EmployerExtra;
}

bool TPpkMonthLine::IsReducedRate() const {
    // A zero or negative base never counts as reduced, even when the employee contribution is
    // zero.
    return Base > Money() && EmployeeBasic < ApplyPercentRate(Base, Money(2));
}

void TPpkMonth::AddLine(const TPpkMonthLine& line) {
    Lines.push_back(line);
    // A refunded line stays in Lines but is counted in no group.
    if (line.Refunded) return;
    // The institution is compared ignoring letter case and the account exactly, so one institution
    // with two accounts gives two groups.
    auto group = std::find_if(Groups.begin(), Groups.end(), [&line](const TPpkMonthGroup& g) {
        return SameText(g.Institution, line.Institution) && g.Account == line.Account;
    });
    if (group == Groups.end()) {
        Groups.push_back({line.Institution, line.Account, Money(), Money(), Money(), 0});
        // push_back may have moved the vector, so the iterator is taken again from the new end.
        group = Groups.end() - 1;
    }
    // Count covers approved and unapproved lines alike. Approved money is split into Employee and
    // Employer, and everything else goes whole into Draft.
    ++group->Count;
    if (line.Approved) {
        group->Employee += line.EmployeeBasic + line.EmployeeExtra;
        group->Employer += line.EmployerBasic + line.EmployerExtra;
    } else
        group->Draft += line.Total();
}

void AddPpkSettings(std::vector<TPpkSettings>& settings, const TPpkSettings& value) {
    settings.push_back(value);
}

int32_t IndexOfPpkSettings(const std::vector<TPpkSettings>& settings, int32_t id) {
    return IndexOfId(settings, id);
}

TPpkSettings PpkSettingsOn(const std::vector<TPpkSettings>& settings, TDateTime date) {
    const TDate day = DateOf(date);
    const TPpkSettings* found = nullptr;
    for (const auto& s : settings) {
        const TDate from = DateOf(s.ValidFrom);
        // Settings starting after the day are skipped. With records from 1 March and 1 July, a day
        // in May gets the March record. With nothing on or before the day, the result is a default
        // record with Id 0, an empty institution and a zero extra rate.
        if (from <= day && (!found || TakesOver(s, from, *found, DateOf(found->ValidFrom)))) found = &s;
    }
    return found ? *found : TPpkSettings();
}

int32_t PpkMemberCount(const std::vector<TPpkMember>& members) {
    return static_cast<int32_t>(members.size());
}

void AddPpkMember(std::vector<TPpkMember>& members, const TPpkMember& member) {
    members.push_back(member);
}

std::vector<TPpkMember> PpkMembersOfPerson(const std::vector<TPpkMember>& members, int32_t personId) {
    std::vector<TPpkMember> result;
    // The copies keep vector order and are not sorted.
    for (const auto& m : members)
        if (m.PersonId == personId) result.push_back(m);
    return result;
}

bool LatestPpkMember(const std::vector<TPpkMember>& members, int32_t personId, TDateTime date,
                     TPpkMember& member) {
    const TDate day = DateOf(date);
    const TPpkMember* found = nullptr;
    for (const auto& m : members) {
        const TDate from = DateOf(m.DateFrom);
        if (m.PersonId == personId && from <= day &&
            (!found || TakesOver(m, from, *found, DateOf(found->DateFrom))))
            found = &m;
    }
    // member is always overwritten, even when nothing is in force.
    member = found ? *found : TPpkMember();
    return found != nullptr;
}

bool AgeReached(TDate birthDate, TDateTime day, int32_t years) {
    // The age is reached on the birthday, found by moving the birth date 12 × years months
    // forward, so 55 is reached on the 55th birthday. A birth date of 0 never counts as reached.
    return birthDate != 0 && DateOf(day) >= DateOf(IncMonth(DateOf(birthDate), 12 * years));
}

TDate NextReenrolmentDate(TDateTime day) {
    // Re-enrolment years are 2023 plus a multiple of 4, and the loop steps past each year whose 1
    // March is on or before the day. A day in May 2024 skips 2023 and stops at 2027, giving 1
    // April 2027.
    int year = 2023;
    while (EncodeDate(year, 3, 1) <= DateOf(day)) year += 4;
    return EncodeDate(year, 4, 1);
}

TDate ReenrolmentInfoDeadline(TDateTime reenrolmentDate) {
    // 1 March minus one day gives 28 or 29 February, whichever the calendar has.
    return EncodeDate(YearOf(reenrolmentDate), 3, 1) - 1;
}

TDate PpkEnrolmentDeadline(TDateTime obligationDate) {
    // An obligation on 20 May gives 1 June plus 9 days, which is 10 June.
    return DateOf(IncMonth(StartOfTheMonth(obligationDate), 1)) + 9;
}

TPayrollValidationResult ValidatePpkSettings(const TPpkSettings& settings) {
    // Checking the normalised copy means surrounding spaces never fail a length check, and the
    // account is tested without spaces.
    const TPpkSettings s = settings.Normalized();
    if (s.ValidFrom == 0)
        return TPayrollValidationResult::Fail(
            pfValidFrom,
            "Podaj dzień, od którego obowiązują ustawienia (umowa o zarządzanie PPK albo jej zmiana).");
    if (s.Institution.empty())
        return TPayrollValidationResult::Fail(pfInstitution,
                                              "Podaj instytucję finansową (umowa o zarządzanie PPK).");
    // Lengths are counted in UTF-16 units, not bytes.
    if (Utf16Length(s.Institution) > MaxInstitutionLength)
        return TPayrollValidationResult::Fail(
            pfInstitution, Format("Instytucja finansowa - najwyżej %d znaków.", MaxInstitutionLength));
    // An empty account passes here, and AddSettingsNotice reports it instead.
    if (!s.Account.empty() && !CivilContract::IsValidNrb(s.Account))
        return TPayrollValidationResult::Fail(
            pfAccount, "Rachunek do wpłat: 26 cyfr (NRB) z poprawną liczbą kontrolną.");
    if (Utf16Length(s.ContractNumber) > MaxContractNumberLength)
        return TPayrollValidationResult::Fail(
            pfNone, Format("Numer umowy o zarządzanie PPK - najwyżej %d znaków.", MaxContractNumberLength));
    if (!Between(s.EmployerExtra, Money(), Percent(25)))
        return TPayrollValidationResult::Fail(
            pfPpkRate, "Wpłata dodatkowa pracodawcy: 0-2,5% wynagrodzenia (art. 26 ust. 2 ustawy o PPK).");
    if (Utf16Length(s.Notes) > MaxNotesLength)
        return TPayrollValidationResult::Fail(pfNone, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
    return TPayrollValidationResult::Ok();
}

TPayrollValidationResult ValidatePpkMember(const TPpkMember& member) {
    const TPpkMember m = member.Normalized();
    if (m.PersonId == 0) return TPayrollValidationResult::Fail(pfPerson, "Wybierz pracownika.");
    if (m.DateFrom == 0)
        return TPayrollValidationResult::Fail(
            pfDateFrom,
            "Podaj dzień od (umowa o prowadzenie PPK, wznowienie wpłat albo zmiana wysokości wpłat; "
            "deklaracja przed zapisem - dzień deklaracji).");
    // A resignation on the DateFrom day itself is allowed, which is how a declaration made before
    // enrolment is recorded.
    if (m.ResignDate != 0 && m.ResignDate < m.DateFrom)
        return TPayrollValidationResult::Fail(
            pfDateTo,
            "Deklaracja rezygnacji nie może być wcześniejsza niż dzień od (deklaracja przed zapisem - wpis "
            "z dniem od równym dniu deklaracji).");
    // The range is 0.5 to 2 inclusive. 2 is the standard rate and anything below it is reduced.
    if (!Between(m.EmployeeBasic, Percent(5), Percent(20)))
        return TPayrollValidationResult::Fail(
            pfPpkRate,
            "Wpłata podstawowa pracownika: 2% albo obniżona 0,5-2% (art. 27 ust. 1-2 ustawy o PPK).");
    if (!Between(m.EmployeeExtra, Money(), Percent(20)))
        return TPayrollValidationResult::Fail(
            pfPpkRate, "Wpłata dodatkowa pracownika: 0-2% (art. 27 ust. 3 ustawy o PPK).");
    // This is checked only for an own rate, since Normalized has already zeroed any other.
    if (m.EmployerExtraOwn && !Between(m.EmployerExtra, Money(), Percent(25)))
        return TPayrollValidationResult::Fail(
            pfPpkRate, "Wpłata dodatkowa pracodawcy: 0-2,5% (art. 26 ust. 2 ustawy o PPK).");
    if (Utf16Length(m.Notes) > MaxNotesLength)
        return TPayrollValidationResult::Fail(pfNone, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
    return TPayrollValidationResult::Ok();
}
