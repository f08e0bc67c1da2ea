/*
 * Implements the payroll records declared in the header. A table indexed by component kind gives
 * each kind's default name and its Fixed, Zus, Pit, sickness-base, automatic, leave-base and
 * refund flags, and the factory, predicates and filtered sums all read from it. Stored codes of
 * kinds, bonus periods and statuses go through TEnumCoding, which raises EPayrollError with the
 * code for an unknown value. A payroll list is made as a draft of its month, and validation checks
 * fields in a fixed order and returns the first failure without raising.
 */
#include "payroll/model/uPayroll.h"

#include <algorithm>
#include <iterator>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"

namespace {

// Each coding takes the lowest code and one past the highest ordinal. Kinds and statuses start at
// 1 (ordinal + 1) and bonus periods at 0 (the bare ordinal), so the ranges are 1..24, 0..3 and
// 1..2 as the header states.
constexpr TEnumCoding<TPayComponentKind, EPayrollError> PayComponentKindCoding{
    1, pckTeacherSubstitution + 1, "Nieznany rodzaj składnika wynagrodzenia: %d."};
constexpr TEnumCoding<TBonusPeriod, EPayrollError> BonusPeriodCoding{0, bnpAnnual + 1,
                                                                     "Nieznany okres premii: %d."};
constexpr TEnumCoding<TPayrollStatus, EPayrollError> PayrollStatusCoding{1, prsApproved + 1,
                                                                         "Nieznany stan listy płac: %d."};

// Default name and treatment of a kind. Leave base of pckBonusGrant holds for monthly bonuses only.
struct TKindRow {
    const char* Name;
    bool Fixed, Zus, Pit, SicknessBase, Auto, LeaveBase, Refund;
};

// Rows are indexed by the enumeration's ordinal, so their order must follow the enumeration
// exactly. The static_assert below checks only the count, not the order. Only the two refund kinds
// have Refund set. Only the basic pay has Auto set.
constexpr TKindRow KindRows[] = {
    // Name                                                      F      Z      P      S      A      Leave
    // Refund
    {"Wynagrodzenie zasadnicze", true, true, true, true, true, true, false},
    {"Premia", false, true, true, true, false, true, false},
    {"Dodatek", true, true, true, true, false, true, false},
    {"Nagroda", false, true, true, false, false, false, false},
    {"Inny składnik", false, true, true, false, false, true, false},
    {"Wynagrodzenie chorobowe", false, false, true, false, false, false, false},
    {"Wynagrodzenie za urlop", false, true, true, true, false, false, false},
    {"Ekwiwalent za urlop", false, true, true, false, false, false, false},
    {"Nadgodziny", false, true, true, true, false, true, false},
    {"Dodatek za pracę w nocy", false, true, true, true, false, true, false},
    {"Zasiłek", false, false, true, false, false, false, false},
    {"Zasiłek macierzyński", false, false, true, false, false, false, false},
    {"Podwyższenie zasiłku macierzyńskiego do kwoty świadczenia rodzicielskiego", false, false, false, false,
     false, false, false},
    {"Świadczenie rehabilitacyjne", false, false, true, false, false, false, false},
    {"Premia (moduł premii)", false, true, true, false, false, true, false},
    {"Nagroda jubileuszowa", false, true, true, false, false, false, false},
    {"Świadczenie z ZFŚS", false, false, true, false, false, false, false},
    {"Świadczenie urlopowe", false, false, true, false, false, false, false},
    {"Zwrot wpłaty PPK", false, false, false, false, false, false, true},
    {"Podróż służbowa - nadwyżka ponad limit", false, true, true, false, false, false, false},
    {"Zwrot kosztów podróży służbowej", false, false, false, false, false, false, true},
    {"Dyżur medyczny", false, true, true, true, false, true, false},
    {"Godziny ponadwymiarowe", false, true, true, true, false, true, false},
    {"Doraźne zastępstwa", false, true, true, true, false, true, false},
};
// Adding a kind without a row, or a row without a kind, stops the build.
static_assert(std::size(KindRows) == pckTeacherSubstitution + 1);

// A value outside the enumeration reads as a plain "other" component.
const TKindRow& KindRow(TPayComponentKind kind) {
    // The kind is an unsigned byte, so this single upper-bound test catches every value outside
    // the table.
    return kind < std::size(KindRows) ? KindRows[kind] : KindRows[pckOther];
}

// Indexed by month - 1; MonthYearText checks the range before indexing.
const char* const MonthNames[] = {"styczeń", "luty",     "marzec",   "kwiecień",    "maj",      "czerwiec",
                                  "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};

// Adds Amount unrounded over the matching components, negative corrections included; an empty or
// unmatched vector gives a default-constructed Money.
template <class Pred>
Money SumWhere(const std::vector<TPayComponent>& components, Pred pred) {
    Money total;
    for (const auto& c : components)
        if (pred(c)) total += c.Amount;
    return total;
}

}  // namespace

int32_t PayComponentKindCode(TPayComponentKind kind) {
    return PayComponentKindCoding.Code(kind);
}
TPayComponentKind PayComponentKindFromCode(int32_t code) {
    return PayComponentKindCoding.FromCode(code);
}
std::string PayComponentKindText(TPayComponentKind kind) {
    return KindRow(kind).Name;
}
bool IsRefundComponentKind(TPayComponentKind kind) {
    // Unlike KindRow, a value outside the table is not read as "other" but gives false.
    return kind < std::size(KindRows) && KindRows[kind].Refund;
}

int32_t BonusPeriodCode(TBonusPeriod period) {
    return BonusPeriodCoding.Code(period);
}
TBonusPeriod BonusPeriodFromCode(int32_t code) {
    return BonusPeriodCoding.FromCode(code);
}

// bnpNone and any unknown value give 0 months.
int32_t BonusPeriodMonths(TBonusPeriod period) {
    switch (period) {
        case bnpMonthly:
            return 1;
        case bnpQuarterly:
            return 3;
        case bnpAnnual:
            return 12;
        default:
            return 0;
    }
}

// Only the name and the Fixed, Zus, Pit, SicknessBase and Auto flags are copied. The leave-base
// and refund treatment is looked up in the table from Kind on each query, so changing Kind later
// changes those answers but not the copied flags. A kind outside the table keeps its value but
// takes the "other" row's defaults.
TPayComponent TPayComponent::Make(TPayComponentKind kind, Money amount) {
    const TKindRow& row = KindRow(kind);
    TPayComponent c;
    c.Kind = kind;
    c.Amount = amount;
    c.Name = row.Name;
    c.Fixed = row.Fixed;
    c.Zus = row.Zus;
    c.Pit = row.Pit;
    c.SicknessBase = row.SicknessBase;
    c.Auto = row.Auto;
    return c;
}

bool TPayComponent::IsCalculated() const {
    // Relies on the enumeration order: pckSickPay and every later kind count as calculated.
    return Kind > pckOther;
}

bool TPayComponent::IsPeriodicBonus() const {
    return Kind == pckBonusGrant && (BonusPeriod == bnpQuarterly || BonusPeriod == bnpAnnual);
}

bool TPayComponent::InLeavePayBase() const {
    // The table marks pckBonusGrant as leave base, but only monthly grants count. Quarterly,
    // annual and bnpNone grants are left out.
    if (Kind == pckBonusGrant) return BonusPeriod == bnpMonthly;
    return Kind < std::size(KindRows) && KindRows[Kind].LeaveBase;
}

bool TPayComponent::IsContractComponent() const {
    // Only the four hand-edited kinds after the basic pay count. A basic pay with a SourceId does
    // not.
    return SourceId > 0 && (Kind == pckBonus || Kind == pckAllowance || Kind == pckAward || Kind == pckOther);
}

bool TPayComponent::IsFixedAmount(bool hourlyContract) const {
    // Reads the stored Fixed flag, not the table default, so a manually changed flag is respected.
    if (hourlyContract && Auto && Kind == pckBasic) return false;
    return Fixed;
}

void CheckIndexBelowCount(int32_t index, size_t count) {
    // The count is widened to signed 64 bits before subtracting. An empty array then gives an
    // upper bound of -1, which rejects every index, instead of wrapping to a huge unsigned value.
    CivilContract::CheckArrayIndex(index, static_cast<int64_t>(count) - 1);
}

void AddPayComponent(std::vector<TPayComponent>& components, const TPayComponent& component) {
    components.push_back(component);
}

void DeletePayComponent(std::vector<TPayComponent>& components, int32_t index) {
    DeleteArrayElement(components, index);
}

int32_t IndexOfAutoBasic(const std::vector<TPayComponent>& components) {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].Auto && components[i].Kind == pckBasic) return static_cast<int32_t>(i);
    return -1;
}

void RemoveCalculatedComponents(std::vector<TPayComponent>& components) {
    // std::erase_if keeps the relative order of the remaining components, so manual components
    // keep their Order sequence.
    std::erase_if(components, [](const TPayComponent& c) { return c.IsCalculated(); });
}

Money ComponentsTotal(const std::vector<TPayComponent>& components) {
    // Counts every component, including refunds and no-payout components.
    return SumWhere(components, [](const TPayComponent&) { return true; });
}

Money ZusComponentsTotal(const std::vector<TPayComponent>& components) {
    return SumWhere(components, [](const TPayComponent& c) { return c.Zus; });
}

Money PitComponentsTotal(const std::vector<TPayComponent>& components) {
    return SumWhere(components, [](const TPayComponent& c) { return c.Pit; });
}

Money SickPayOutsideZusTotal(const std::vector<TPayComponent>& components) {
    // ValidatePayComponent rejects sick pay with Zus set, so for validated data this sums all sick
    // pay.
    return SumWhere(components, [](const TPayComponent& c) { return c.Kind == pckSickPay && !c.Zus; });
}

Money BenefitTotal(const std::vector<TPayComponent>& components) {
    return SumWhere(components, [](const TPayComponent& c) {
        // Rehabilitation is included here, so RehabilitationTotal is a part of this sum and must
        // not be added to it again.
        return c.Kind == pckBenefit || c.Kind == pckRehabilitation;
    });
}

Money RehabilitationTotal(const std::vector<TPayComponent>& components) {
    return ComponentsTotalOfKind(components, pckRehabilitation);
}

Money MaternityTotal(const std::vector<TPayComponent>& components) {
    return ComponentsTotalOfKind(components, pckMaternity);
}

Money NoPayoutTotal(const std::vector<TPayComponent>& components) {
    return SumWhere(components, [](const TPayComponent& c) { return c.NoPayout; });
}

Money ExemptSocialBenefitTotal(const std::vector<TPayComponent>& components) {
    return SumWhere(components, [](const TPayComponent& c) {
        // A social benefit must carry all three marks: the kind, SocialExempt and Pit. An exempt
        // benefit with Pit cleared is not counted.
        return c.Kind == pckSocialBenefit && c.SocialExempt && c.Pit;
    });
}

Money RefundTotal(const std::vector<TPayComponent>& components) {
    // Selects by kind through the table, not by any stored flag.
    return SumWhere(components, [](const TPayComponent& c) { return IsRefundComponentKind(c.Kind); });
}

Money ComponentsTotalOfKind(const std::vector<TPayComponent>& components, TPayComponentKind kind) {
    return SumWhere(components, [kind](const TPayComponent& c) { return c.Kind == kind; });
}

int32_t PayrollStatusCode(TPayrollStatus status) {
    return PayrollStatusCoding.Code(status);
}
TPayrollStatus PayrollStatusFromCode(int32_t code) {
    return PayrollStatusCoding.FromCode(code);
}

TPayroll TPayroll::Make(int32_t companyId, int32_t year, int32_t month) {
    TPayroll p;
    p.CompanyId = companyId;
    p.Year = year;
    p.Month = month;
    // EncodeDate raises EConvertError for an impossible year or month before any field depends on
    // it; the payment date becomes the month's last day.
    p.PaymentDate = EndOfTheMonth(EncodeDate(year, month, 1));
    p.Description = "Wynagrodzenia za " + MonthYearText(year, month);
    p.Status = prsDraft;
    return p;
}

TDate TPayroll::MonthStart() const {
    return EncodeDate(Year, Month, 1);
}

int32_t PayrollCount(const std::vector<TPayroll>& payrolls) {
    return static_cast<int32_t>(payrolls.size());
}
void AddPayroll(std::vector<TPayroll>& payrolls, const TPayroll& payroll) {
    payrolls.push_back(payroll);
}
void DeletePayroll(std::vector<TPayroll>& payrolls, int32_t index) {
    DeleteArrayElement(payrolls, index);
}

TPayrollValidationResult TPayrollValidationResult::Ok() {
    return {};
}

TPayrollValidationResult TPayrollValidationResult::Fail(TPayrollField field, std::string message) {
    return {false, field, std::move(message)};
}

TPayrollValidationResult ValidatePayroll(const TPayroll& payroll) {
    using R = TPayrollValidationResult;
    // The year and month are checked before MonthStart is called, so EncodeDate never sees an
    // impossible month here. A zero payment date is rejected before the comparison with
    // MonthStart.
    if (Trim(payroll.Number).empty()) return R::Fail(pfNumber, "Podaj numer listy płac.");
    // For example, 1999/5 and 2026/13 both fail; the bounds 2000, 2100, 1 and 12 themselves pass.
    if (payroll.Year < 2000 || payroll.Year > 2100 || payroll.Month < 1 || payroll.Month > 12)
        return R::Fail(pfMonth, "Wybierz miesiąc, za który jest lista płac.");
    if (payroll.PaymentDate == 0)
        return R::Fail(pfPaymentDate, "Podaj dzień wypłaty (miesiąc zaliczki PIT).");
    if (payroll.PaymentDate < payroll.MonthStart())
        return R::Fail(pfPaymentDate, "Dzień wypłaty jest wcześniejszy niż miesiąc listy płac.");
    // Both bounds are inclusive: 0 and 10 percent pass, 10.01 fails.
    if (payroll.AccidentRate < Money(0) || payroll.AccidentRate > Money(10))
        return R::Fail(pfAccidentRate, "Stopa składki wypadkowej: 0-10%.");
    return R::Ok();
}

TPayrollValidationResult ValidatePayComponent(const TPayComponent& component) {
    using R = TPayrollValidationResult;
    const bool fromContract = component.IsContractComponent();
    if (Trim(component.Name).empty()) return R::Fail(pfComponentName, "Podaj nazwę składnika wynagrodzenia.");
    // A zero amount is accepted for automatic and contract components, whose amount is filled in
    // by later computation.
    if (component.Amount == Money(0) && !component.Auto && !fromContract)
        return R::Fail(pfComponentAmount, "Podaj kwotę składnika.");
    // An automatic flag is accepted on the basic pay, or on a component copied from the contract's
    // fixed components.
    if (component.Auto && component.Kind != pckBasic && !fromContract)
        return R::Fail(pfComponentAmount,
                       "Z umowy wylicza się tylko wynagrodzenie zasadnicze i składniki stałe umowy (zakładka "
                       "„Składniki stałe” umowy o pracę).");
    // Keeps sick pay outside the Zus base, which SickPayOutsideZusTotal relies on.
    if (component.Kind == pckSickPay && component.Zus)
        return R::Fail(pfComponentAmount, "Wynagrodzenie chorobowe nie jest podstawą składek społecznych.");
    return R::Ok();
}

std::string MonthYearText(int32_t year, int32_t month) {
    // Guards the MonthNames index: month 0 or 13 gives an empty string instead of reading outside
    // the array.
    if (month < 1 || month > 12) return {};
    return Format("%s %d", MonthNames[month - 1], year);
}
