/*
 * Implements the stored codes, form rules, normalisation and validations declared for the fund's
 * records. Each Validate function works on the Normalized copy of its argument, so amounts are
 * judged after rounding to the grosz and texts after trimming, and it returns the first failing
 * check together with the field it belongs to. A benefit type's thresholds are sorted before they
 * are validated, and ThresholdsError relies on that order to find repeated bounds. The three
 * codings turn each enumeration into its stored ordinal + 1, and the decoders raise
 * ESocialFundError on any code outside that range.
 */
#include "payroll/benefits/uSocialFund.h"

#include <algorithm>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

// The range runs from 1 to the last enumerator + 1, which is what makes the stored code ordinal +
// 1; the message receives the rejected code.
constexpr TEnumCoding<TSocialBenefitForm, ESocialFundError> FormCoding{
    1, sbfVoucher + 1, "Nieznana forma świadczenia z ZFŚS: %d."};
constexpr TEnumCoding<TSocialNoStatementRule, ESocialFundError> NoStatementCoding{
    1, snsNoRight + 1, "Nieznana zasada dla osoby bez oświadczenia: %d."};
constexpr TEnumCoding<TSocialFundEntryKind, ESocialFundError> EntryKindCoding{
    1, sfeExpense + 1, "Nieznany rodzaj zapisu funduszu: %d."};

// All text limits are counted in UTF-16 units through Utf16Length, not in bytes.
constexpr int MaxNameLength = 100;
constexpr int MaxNotesLength = 500;
constexpr int MaxDescriptionLength = 200;
constexpr int MaxFamilySize = 30;

// Bounds are inclusive. The same check serves the fund year, the statement year, the grant's pay
// year and the tax year of a previous exemption.
bool ValidYear(int32_t year) {
    return year >= 2000 && year <= 2099;
}

bool NotesTooLong(const std::string& notes) {
    return Utf16Length(notes) > MaxNotesLength;
}

TPayrollValidationResult NotesFailure() {
    return TPayrollValidationResult::Fail(pfNone, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
}

// The checks of a type's thresholds in their sorted order; empty when they pass.
std::string ThresholdsError(const std::vector<TSocialBenefitThreshold>& thresholds) {
    // Expects thresholds in Sorted order, so equal bounds sit next to each other and comparing
    // neighbours finds every repeat. For example, bounds {2000, 0, 2000} sort to {2000, 2000, 0}
    // and fail at i = 1.
    int unbounded = 0;
    for (size_t i = 0; i < thresholds.size(); ++i) {
        const TSocialBenefitThreshold& t = thresholds[i];
        // Runs before the duplicate check, so a negative value is reported first even when a bound
        // also repeats.
        if (t.IncomeTo < Money() || t.Amount < Money()) return "Dochód i kwota progu nie mogą być ujemne.";
        // Open thresholds (IncomeTo 0) are left out of the duplicate test. They are only counted,
        // and the count is checked after the loop.
        if (i > 0 && t.IncomeTo != Money() && t.IncomeTo == thresholds[i - 1].IncomeTo)
            return Format("Próg dochodu %s występuje dwa razy.", MoneyText(t.IncomeTo));
        if (t.IncomeTo == Money()) ++unbounded;
    }
    if (unbounded > 1) return "Próg bez górnej granicy dochodu może być tylko jeden.";
    return {};
}

}  // namespace

int32_t SocialBenefitFormCode(TSocialBenefitForm value) {
    return FormCoding.Code(value);
}
TSocialBenefitForm SocialBenefitFormFromCode(int32_t code) {
    return FormCoding.FromCode(code);
}
int32_t SocialNoStatementRuleCode(TSocialNoStatementRule value) {
    return NoStatementCoding.Code(value);
}
TSocialNoStatementRule SocialNoStatementRuleFromCode(int32_t code) {
    return NoStatementCoding.FromCode(code);
}
int32_t SocialFundEntryKindCode(TSocialFundEntryKind value) {
    return EntryKindCoding.Code(value);
}
TSocialFundEntryKind SocialFundEntryKindFromCode(int32_t code) {
    return EntryKindCoding.FromCode(code);
}

// The default branch covers sbfVoucher and any other value, so an out-of-range form still gets a
// text.
std::string SocialBenefitFormText(TSocialBenefitForm form) {
    switch (form) {
        case sbfCash:
            return "pieniężne - z wynagrodzeniem";
        case sbfFundTransfer:
            return "pieniężne - przelewem z rachunku funduszu";
        case sbfInKind:
            return "rzeczowe";
        default:
            return "bon / karta podarunkowa";
    }
}

// SocialBenefitComponent uses this to set NoPayout on every form but cash.
bool SocialBenefitFormPaidWithWages(TSocialBenefitForm form) {
    return form == sbfCash;
}

// SocialBenefitComponent uses this for SocialExempt, and the exempt-use count of earlier items
// uses it as well, so only vouchers stay outside the exemption.
bool SocialBenefitFormSocialExempt(TSocialBenefitForm form) {
    return form != sbfVoucher;
}

TSocialFundYear TSocialFundYear::Normalized() const {
    TSocialFundYear f = *this;
    f.BaseWage = RoundMoneyToGrosz(BaseWage);
    f.WriteOffPerEmployee = RoundMoneyToGrosz(WriteOffPerEmployee);
    // Full-time equivalents are held as Money, so they are rounded to two decimals like the
    // amounts.
    f.Employees = RoundMoneyToGrosz(Employees);
    f.Increase = RoundMoneyToGrosz(Increase);
    f.OpeningBalance = RoundMoneyToGrosz(OpeningBalance);
    f.Notes = Trim(Notes);
    return f;
}

TSocialFundEntry TSocialFundEntry::Normalized() const {
    TSocialFundEntry e = *this;
    e.EntryDate = DateOf(EntryDate);
    e.Amount = RoundMoneyToGrosz(Amount);
    e.Description = Trim(Description);
    return e;
}

std::vector<TSocialBenefitThreshold> TSocialBenefitThresholdArrayHelper::Sorted(
    const std::vector<TSocialBenefitThreshold>& thresholds) {
    std::vector<TSocialBenefitThreshold> sorted = thresholds;
    // The comparator orders an open threshold after every bounded one and treats two open ones as
    // equal. stable_sort keeps equal bounds in their input order. For example, {0, 3000, 1500}
    // becomes {1500, 3000, 0}.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSocialBenefitThreshold& a, const TSocialBenefitThreshold& b) {
                         const bool aOpen = a.IncomeTo == Money();
                         const bool bOpen = b.IncomeTo == Money();
                         if (aOpen || bOpen) return !aOpen && bOpen;
                         return a.IncomeTo < b.IncomeTo;
                     });
    return sorted;
}

TSocialBenefitType TSocialBenefitType::Normalized() const {
    TSocialBenefitType t = *this;
    t.Name = Trim(Name);
    t.Notes = Trim(Notes);
    // Sorting happens before rounding, so the order is decided on the amounts as entered.
    t.Thresholds = TSocialBenefitThresholdArrayHelper::Sorted(Thresholds);
    for (TSocialBenefitThreshold& p : t.Thresholds) {
        p.IncomeTo = RoundMoneyToGrosz(p.IncomeTo);
        p.Amount = RoundMoneyToGrosz(p.Amount);
    }
    return t;
}

TSocialIncomeStatement TSocialIncomeStatement::Normalized() const {
    TSocialIncomeStatement s = *this;
    s.FiledOn = DateOf(FiledOn);
    s.IncomePerPerson = RoundMoneyToGrosz(IncomePerPerson);
    s.Notes = Trim(Notes);
    return s;
}

TSocialBenefitGrant TSocialBenefitGrant::Normalized() const {
    TSocialBenefitGrant g = *this;
    g.GrantDate = DateOf(GrantDate);
    g.Amount = RoundMoneyToGrosz(Amount);
    g.Notes = Trim(Notes);
    return g;
}

TSocialPreviousExemption TSocialPreviousExemption::Normalized() const {
    TSocialPreviousExemption p = *this;
    p.Amount = RoundMoneyToGrosz(Amount);
    p.Notes = Trim(Notes);
    return p;
}

void AddSocialBenefitGrant(std::vector<TSocialBenefitGrant>& list, const TSocialBenefitGrant& item) {
    list.push_back(item);
}
void AddSocialBenefitThreshold(std::vector<TSocialBenefitThreshold>& list,
                               const TSocialBenefitThreshold& item) {
    list.push_back(item);
}
void AddSocialBenefitType(std::vector<TSocialBenefitType>& list, const TSocialBenefitType& item) {
    list.push_back(item);
}
void AddSocialIncomeStatement(std::vector<TSocialIncomeStatement>& list, const TSocialIncomeStatement& item) {
    list.push_back(item);
}
void AddSocialFundEntry(std::vector<TSocialFundEntry>& list, const TSocialFundEntry& item) {
    list.push_back(item);
}
void AddSocialPreviousExemption(std::vector<TSocialPreviousExemption>& list,
                                const TSocialPreviousExemption& item) {
    list.push_back(item);
}
int32_t IndexOfSocialBenefitGrant(const std::vector<TSocialBenefitGrant>& list, int32_t id) {
    return IndexOfId(list, id);
}

TPayrollValidationResult ValidateSocialFundYear(const TSocialFundYear& fund) {
    using R = TPayrollValidationResult;
    const TSocialFundYear f = fund.Normalized();
    // A year outside 2000..2099, including an unset 0, is reported on the month field.
    if (!ValidYear(f.Year)) return R::Fail(pfMonth, "Podaj rok funduszu.");
    if (f.BaseWage < Money() || f.WriteOffPerEmployee < Money() || f.Employees < Money() ||
        f.Increase < Money())
        return R::Fail(pfComponentAmount, "Kwoty i liczba etatów funduszu nie mogą być ujemne.");
    // A write-off of 0 is accepted when the company does not create the fund. Negative values are
    // already rejected by the check above.
    if (f.CreatesFund && f.WriteOffPerEmployee == Money())
        return R::Fail(
            pfComponentAmount,
            "Podaj odpis podstawowy na pełny etat (37,5% przeciętnego wynagrodzenia - art. 5 ust. 2 "
            "ustawy o ZFŚS).");
    if (NotesTooLong(f.Notes)) return NotesFailure();
    return R::Ok();
}

TPayrollValidationResult ValidateSocialFundEntry(const TSocialFundEntry& entry) {
    using R = TPayrollValidationResult;
    const TSocialFundEntry e = entry.Normalized();
    if (e.EntryDate == 0) return R::Fail(pfDateFrom, "Podaj datę zapisu.");
    // Only the entry date's year is compared with Year; Year itself gets no range check here. An
    // entry dated 15 March 2025 passes only with Year 2025.
    if (YearOf(e.EntryDate) != e.Year)
        return R::Fail(pfDateFrom, Format("Data zapisu musi być w roku funduszu %d.", e.Year));
    // The amount must be positive after rounding, so the entry kind alone carries the direction of
    // the movement.
    if (e.Amount <= Money()) return R::Fail(pfComponentAmount, "Podaj kwotę zapisu.");
    if (Utf16Length(e.Description) > MaxDescriptionLength)
        return R::Fail(pfNone, Format("Opis - najwyżej %d znaków.", MaxDescriptionLength));
    return R::Ok();
}

TPayrollValidationResult ValidateSocialBenefitType(const TSocialBenefitType& type) {
    using R = TPayrollValidationResult;
    const TSocialBenefitType t = type.Normalized();
    if (t.Name.empty()) return R::Fail(pfComponentName, "Podaj nazwę rodzaju świadczenia.");
    if (Utf16Length(t.Name) > MaxNameLength)
        return R::Fail(pfComponentName, Format("Nazwa świadczenia - najwyżej %d znaków.", MaxNameLength));
    // The thresholds reach ThresholdsError already sorted and rounded by Normalized.
    const std::string error = ThresholdsError(t.Thresholds);
    if (!error.empty()) return R::Fail(pfComponentAmount, error);
    if (NotesTooLong(t.Notes)) return NotesFailure();
    return R::Ok();
}

TPayrollValidationResult ValidateSocialIncomeStatement(const TSocialIncomeStatement& statement) {
    using R = TPayrollValidationResult;
    const TSocialIncomeStatement s = statement.Normalized();
    if (s.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    if (!ValidYear(s.Year)) return R::Fail(pfMonth, "Podaj rok, którego dotyczy oświadczenie.");
    if (s.FiledOn == 0) return R::Fail(pfDateFrom, "Podaj dzień złożenia oświadczenia.");
    // An income of 0 per person is accepted; only a negative one fails.
    if (s.IncomePerPerson < Money())
        return R::Fail(pfComponentAmount, "Dochód na osobę nie może być ujemny.");
    // The range is 1 to MaxFamilySize, so a default FamilySize of 0 always fails.
    if (s.FamilySize < 1 || s.FamilySize > MaxFamilySize)
        return R::Fail(pfNone, Format("Liczba osób w rodzinie - od 1 do %d.", MaxFamilySize));
    if (NotesTooLong(s.Notes)) return NotesFailure();
    return R::Ok();
}

TPayrollValidationResult ValidateSocialBenefitGrant(const TSocialBenefitGrant& grant) {
    using R = TPayrollValidationResult;
    const TSocialBenefitGrant g = grant.Normalized();
    if (g.BenefitTypeId == 0) return R::Fail(pfComponentName, "Wybierz rodzaj świadczenia.");
    if (g.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    if (g.GrantDate == 0) return R::Fail(pfDateFrom, "Podaj dzień przyznania świadczenia.");
    // Either a bad year or a month outside 1..12 gives the same message on the month field.
    if (!ValidYear(g.PayYear) || g.PayMonth < 1 || g.PayMonth > 12)
        return R::Fail(pfMonth, "Podaj miesiąc listy płac, na której świadczenie ma być rozliczone.");
    // The check applies to the rounded amount, so, for example, 0.004 rounds to 0 and fails.
    if (g.Amount <= Money()) return R::Fail(pfComponentAmount, "Podaj kwotę świadczenia.");
    if (NotesTooLong(g.Notes)) return NotesFailure();
    return R::Ok();
}

TPayrollValidationResult ValidateSocialPreviousExemption(const TSocialPreviousExemption& exemption) {
    using R = TPayrollValidationResult;
    const TSocialPreviousExemption p = exemption.Normalized();
    if (p.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    if (!ValidYear(p.Year)) return R::Fail(pfMonth, "Podaj rok podatkowy.");
    // The amount must be above 0 and at most SocialFundPitExemptLimit (1000 zł), both judged after
    // rounding to the grosz.
    if (p.Amount <= Money())
        return R::Fail(pfComponentAmount, "Podaj kwotę zwolnienia wykorzystanego u poprzedniego programu.");
    if (p.Amount > SocialFundPitExemptLimit)
        return R::Fail(
            pfComponentAmount,
            Format("Zwolnienie świadczeń z ZFŚS w roku - najwyżej %s (art. 21 ust. 1 pkt 67 ustawy o PIT).",
                   MoneyText(SocialFundPitExemptLimit)));
    if (NotesTooLong(p.Notes)) return NotesFailure();
    return R::Ok();
}
