/*
 * Describes deduction titles and computes how much each one takes from a payment, a bill or
 * benefits. Tables indexed by kind and by scope give each kind's text, free percent and group
 * bits, and each scope's coverage; the lookups return neutral values for indices out of range. The
 * compute functions work in whole grosze and serve requests of known kinds sorted by kind, order,
 * start date and id. Each request takes the least of its legal limit, its title's remaining cap
 * and what is left of the payment. TDeductionMonth carries the month's earlier payments, so the
 * wage limits apply to the month as a whole.
 */
#include "payroll/model/uWageDeductions.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"
#include "payroll/model/uPayrollItem.h"

namespace {

constexpr TEnumCoding<TDeductionKind, EPayrollError> DeductionKindCoding{1, dkVoluntaryOther + 1,
                                                                         "Nieznany rodzaj potrącenia: %d."};
constexpr TEnumCoding<TDeductionScope, EPayrollError> DeductionScopeCoding{1, dsBoth + 1, ""};

// EN under enforcement, VO voluntary, CR paid to a named creditor.
enum TGroup : uint8_t { EN = 1, VO = 2, CR = 4 };

// FreePercent is the share of the net minimum wage a kind must leave free (see
// DeductionFreeAmount); Groups combines the EN, VO and CR bits.
struct TKindRow {
    const char* Text;
    int FreePercent;
    uint8_t Groups;
};

// Rows are indexed by TDeductionKind, so their order must follow the enum; the static_assert
// checks only the count.
constexpr TKindRow KindRows[] = {
    {"Egzekucja świadczeń alimentacyjnych", 0, EN | CR},
    {"Egzekucja innych należności", 100, EN | CR},
    {"Zaliczka pieniężna", 75, 0},
    {"Kara porządkowa (pieniężna)", 90, 0},
    {"Potrącenie dobrowolne na rzecz pracodawcy", 100, VO},
    {"Potrącenie dobrowolne na rzecz innego podmiotu", 80, VO | CR},
};
static_assert(std::size(KindRows) == DeductionKindCount);

struct TScopeRow {
    const char* Text;
    bool Wages, Contracts;
};

// Rows are indexed by TDeductionScope, so their order must follow that enum.
constexpr TScopeRow ScopeRows[] = {
    {"Wynagrodzenie za pracę", true, false},
    {"Umowy zlecenia i o dzieło", false, true},
    {"Wynagrodzenie i umowy zlecenia", true, true},
};
static_assert(std::size(ScopeRows) == dsBoth + 1);

// Kinds at or beyond DeductionKindCount belong to no group.
bool InGroup(TDeductionKind kind, TGroup group) {
    return kind < DeductionKindCount && (KindRows[kind].Groups & group);
}

constexpr int MaxCreditorLength = 140;
constexpr int MaxAddressLength = 35;
constexpr int MaxReferenceLength = 100;
constexpr int MaxNotesLength = 500;
constexpr int32_t FullBenefitMonthDays = 30;

// The limits are counted in whole grosze: amount × 100 to the nearest whole number, halves to even.
using Grosze = int64_t;
constexpr Grosze Unlimited = std::numeric_limits<Grosze>::max();

// C++ division truncates toward zero, so a negative amount leaves a negative rest, which the
// second check rounds. Example: 12350 units give 123 grosze with rest 50; 123 is odd, so the
// result is 124. 12250 units stay at 122.
Grosze ToGrosze(Money amount) {
    const int64_t units = amount.Units();
    Grosze g = units / 100;
    const int64_t rest = units % 100;
    if (rest > 50 || (rest == 50 && g % 2 != 0)) ++g;
    if (rest < -50 || (rest == -50 && g % 2 != 0)) --g;
    return g;
}

// Each grosz is 100 units, the inverse of ToGrosze for whole grosze.
Money FromGrosze(Grosze g) {
    return Money::FromUnits(g * 100);
}

// What the title may still give: the rest of its monthly amount and of its debt, each when set.
Grosze Cap(const TDeductionRequest& r) {
    // The cap is unlimited unless a monthly amount or a debt is set. Each remainder is floored at
    // 0, so a title that has reached its monthly amount or is paid off gives nothing.
    Grosze cap = Unlimited;
    if (r.Title.MonthlyAmount > Money(0))
        cap = std::max<Grosze>(0, ToGrosze(r.Title.MonthlyAmount) - ToGrosze(r.DeductedInMonth));
    if (r.Title.Debt > Money(0))
        cap = std::min(cap, std::max<Grosze>(0, ToGrosze(r.Title.Debt) - ToGrosze(r.DeductedBefore)));
    return cap;
}

// Filter for InOrder that keeps every kind.
bool AnyKind(TDeductionKind) {
    return true;
}

// The requests of known kinds that pass the filter, in the order of satisfaction (a stable sort).
template <class Pred>
std::vector<const TDeductionRequest*> InOrder(const std::vector<TDeductionRequest>& requests, Pred keep) {
    std::vector<const TDeductionRequest*> ordered;
    for (const auto& r : requests)
        if (r.Title.Kind < DeductionKindCount && keep(r.Title.Kind)) ordered.push_back(&r);
    // Kind sorts first, so requests are served in the order of KindRows. The stable sort keeps
    // input order among requests whose kind, order, start date and id are all equal.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const TDeductionRequest* x, const TDeductionRequest* y) {
            const TDeductionTitle& a = x->Title;
            const TDeductionTitle& b = y->Title;
            return std::tie(a.Kind, a.Order, a.DateFrom, a.Id) < std::tie(b.Kind, b.Order, b.DateFrom, b.Id);
        });
    return ordered;
}

void AddTaken(std::vector<TItemDeduction>& result, const TDeductionTitle& title, Grosze amount,
              const char* suffix = "") {
    TItemDeduction d;
    d.TitleId = title.Id;
    d.Kind = title.Kind;
    d.Amount = FromGrosze(amount);
    // The description is the title's text plus an optional suffix, such as the one that marks
    // benefits.
    d.Description = title.Text() + suffix;
    result.push_back(std::move(d));
}

TPayrollValidationResult Fail(TPayrollField field, std::string message) {
    return TPayrollValidationResult::Fail(field, std::move(message));
}

}  // namespace

int32_t DeductionKindCode(TDeductionKind kind) {
    return DeductionKindCoding.Code(kind);
}
TDeductionKind DeductionKindFromCode(int32_t code) {
    return DeductionKindCoding.FromCode(code);
}
std::string DeductionKindText(TDeductionKind kind) {
    // Kinds out of range give empty text here and a 0 percent below.
    return kind < DeductionKindCount ? KindRows[kind].Text : "";
}
Money DeductionFreePercent(TDeductionKind kind) {
    return kind < DeductionKindCount ? Money(KindRows[kind].FreePercent) : Money();
}
bool IsEnforcementDeduction(TDeductionKind kind) {
    return InGroup(kind, EN);
}
bool IsVoluntaryDeduction(TDeductionKind kind) {
    return InGroup(kind, VO);
}
bool IsCreditorDeduction(TDeductionKind kind) {
    return InGroup(kind, CR);
}

Money DeductionFreeAmount(TDeductionKind kind, Money netMinimumWage) {
    // Alimony has no free amount; every other kind keeps its percent of the net minimum wage.
    // Example: with a net minimum of 3000, an advance keeps 2250 free.
    if (kind == dkAlimony) return Money();
    return ApplyPercentRate(netMinimumWage, DeductionFreePercent(kind));
}

int32_t DeductionScopeCode(TDeductionScope scope) {
    return DeductionScopeCoding.Code(scope);
}
TDeductionScope DeductionScopeFromCode(int32_t code) {
    // An unknown scope code falls back to dsWages instead of raising.
    return DeductionScopeCoding.IsCode(code) ? DeductionScopeCoding.FromCode(code) : dsWages;
}
std::string DeductionScopeText(TDeductionScope scope) {
    return scope < std::size(ScopeRows) ? ScopeRows[scope].Text : "";
}
bool DeductionScopeCoversWages(TDeductionScope scope) {
    return scope < std::size(ScopeRows) && ScopeRows[scope].Wages;
}
bool DeductionScopeCoversContracts(TDeductionScope scope) {
    return scope < std::size(ScopeRows) && ScopeRows[scope].Contracts;
}

TDeductionTitle TDeductionTitle::Normalized() const {
    using CivilContract::NormalizeSpaces;
    // Works on a copy. Text fields pass through NormalizeSpaces or Trim, the account loses every
    // space, dates lose their time part, and amounts are rounded to the grosz.
    TDeductionTitle t = *this;
    t.Creditor = NormalizeSpaces(Creditor);
    t.Address1 = NormalizeSpaces(Address1);
    t.Address2 = NormalizeSpaces(Address2);
    t.Reference = NormalizeSpaces(Reference);
    t.Account = StringReplaceAll(Trim(Account), " ", "");
    t.Notes = Trim(Notes);
    t.ServedDate = DateOf(ServedDate);
    t.DateFrom = DateOf(DateFrom);
    t.DateTo = DateOf(DateTo);
    t.Debt = RoundMoneyToGrosz(Debt);
    t.MonthlyAmount = RoundMoneyToGrosz(MonthlyAmount);
    return t;
}

bool TDeductionTitle::ActiveOn(TDateTime date) const {
    const TDate day = DateOf(date);
    // A title without a start date is never active, and an empty end date leaves it open. Days are
    // compared without their time.
    return DateFrom != 0 && day >= DateOf(DateFrom) && (DateTo == 0 || day <= DateOf(DateTo));
}

std::string TDeductionTitle::Text() const {
    std::string text = DeductionKindText(Kind);
    if (!Creditor.empty()) text += " - " + Creditor;
    if (!Reference.empty()) text += " (" + Reference + ")";
    return text;
}

void TDeductionMonth::AddItem(const TPayrollItem& item) {
    // Net plus the item's deduction total gives the pay before deductions. Deductions of unknown
    // kinds are left out of the per-kind totals.
    NetBefore += item.Net + item.DeductionTotal;
    for (const auto& d : item.Deductions)
        if (d.Kind < DeductionKindCount) Deducted[d.Kind] += d.Amount;
}

int32_t ItemDeductionCount(const std::vector<TItemDeduction>& deductions) {
    return static_cast<int32_t>(deductions.size());
}
void AddItemDeduction(std::vector<TItemDeduction>& deductions, const TItemDeduction& deduction) {
    deductions.push_back(deduction);
}
Money ItemDeductionsTotal(const std::vector<TItemDeduction>& deductions) {
    Money total;
    for (const auto& d : deductions) total += d.Amount;
    return total;
}
Money DeductedForTitle(const std::vector<TItemDeduction>& deductions, int32_t titleId) {
    Money total;
    for (const auto& d : deductions)
        if (d.TitleId == titleId) total += d.Amount;
    return total;
}
int32_t DeductionTitleCount(const std::vector<TDeductionTitle>& titles) {
    return static_cast<int32_t>(titles.size());
}
void AddDeductionTitle(std::vector<TDeductionTitle>& titles, const TDeductionTitle& title) {
    titles.push_back(title);
}

std::vector<TItemDeduction> ComputeItemDeductions(Money net, const TDeductionMonth& month,
                                                  Money netMinimumWage,
                                                  const std::vector<TDeductionRequest>& requests) {
    std::vector<TItemDeduction> result;
    const Grosze n = ToGrosze(net);
    // Nothing is taken from a payment of zero or less, or when there are no requests.
    if (n <= 0 || requests.empty()) return result;
    const Grosze b = ToGrosze(month.NetBefore) + n;  // the month's net pay before deductions
    std::array<Grosze, DeductionKindCount> used{};   // by earlier payments and by this one
    Grosze usedTotal = 0;
    // used starts from the month's earlier deductions per kind, and usedTotal from their sum, so
    // the limits below cover the whole month.
    for (size_t k = 0; k < DeductionKindCount; ++k) usedTotal += used[k] = ToGrosze(month.Deducted[k]);
    Grosze taken = 0;
    for (const TDeductionRequest* r : InOrder(requests, AnyKind)) {
        const TDeductionKind k = r->Title.Kind;
        // The totals are read again for each request, so every request sees what earlier requests
        // in this payment took.
        const Grosze a = used[dkAlimony], e = used[dkEnforcement], v = used[dkAdvance], f = used[dkPenalty];
        Grosze limit = Unlimited;
        switch (k) {
            case dkAlimony:
                // Alimony may take up to three fifths of the month's net less alimony already
                // taken. Example: b = 500000 grosze allows 300000 − a.
                limit = 3 * b / 5 - a;
                break;
            case dkEnforcement:
            case dkAdvance:
                // Enforcement and advances share one half of b, and together with alimony they may
                // not pass three fifths.
                limit = std::min(b / 2 - e - v, 3 * b / 5 - a - e - v);
                break;
            case dkPenalty:
                // Penalties take at most a tenth of what is left after the other three kinds, less
                // penalties already taken; integer division drops any fraction of a grosz.
                limit = (b - a - e - v) / 10 - f;
                break;
            default:
                break;
        }
        if (k != dkAlimony)
            limit = std::min(limit, b - usedTotal - ToGrosze(DeductionFreeAmount(k, netMinimumWage)));
        // A result of zero or less skips the request without stopping later ones.
        const Grosze x = std::min({limit, Cap(*r), n - taken});
        if (x <= 0) continue;
        used[k] += x;
        usedTotal += x;
        taken += x;
        AddTaken(result, r->Title, x);
    }
    return result;
}

std::vector<TItemDeduction> ComputeBillDeductions(Money bill, bool protectedLikeWages,
                                                  const TDeductionMonth& month, Money netMinimumWage,
                                                  const std::vector<TDeductionRequest>& requests) {
    std::vector<TDeductionRequest> enforcement;
    for (const auto& r : requests)
        if (IsEnforcementDeduction(r.Title.Kind)) enforcement.push_back(r);
    // Only enforcement kinds apply to bills. With protectedLikeWages they go through the wage
    // limits; otherwise each takes what is left of the bill up to its title's cap, with no free
    // amount.
    if (protectedLikeWages) return ComputeItemDeductions(bill, month, netMinimumWage, enforcement);

    std::vector<TItemDeduction> result;
    const Grosze amount = ToGrosze(bill);
    if (amount <= 0 || enforcement.empty()) return result;
    Grosze taken = 0;
    for (const TDeductionRequest* r : InOrder(enforcement, AnyKind)) {
        const Grosze x = std::min(amount - taken, Cap(*r));
        if (x <= 0) continue;
        taken += x;
        AddTaken(result, r->Title, x);
    }
    return result;
}

std::vector<TItemDeduction> ComputeBenefitDeductions(Money netBenefits, Money grossBenefits,
                                                     int32_t benefitDays, Money freeAlimony,
                                                     Money freeEnforcement,
                                                     const std::vector<TDeductionRequest>& requests) {
    std::vector<TItemDeduction> result;
    const Grosze n = ToGrosze(netBenefits);
    const Grosze g = ToGrosze(grossBenefits);
    // Every input must be positive; a free amount of zero returns no deductions at all.
    if (n <= 0 || g <= 0 || benefitDays <= 0 || freeAlimony <= Money(0) || freeEnforcement <= Money(0))
        return result;
    // For fewer than 30 benefit days the free amounts shrink in proportion: 15 days keep half.
    auto proRated = [benefitDays](Money free) {
        if (benefitDays < FullBenefitMonthDays)
            free = RoundMoneyToGrosz(free * benefitDays / FullBenefitMonthDays);
        return ToGrosze(free);
    };
    const Grosze freeA = proRated(freeAlimony), freeE = proRated(freeEnforcement);
    Grosze alimony = 0, enforcement = 0;
    for (const TDeductionRequest* r : InOrder(requests, IsEnforcementDeduction)) {
        const bool isAlimony = r->Title.Kind == dkAlimony;
        // Limits are shares of gross benefits: alimony up to 60 %, other enforcement up to 25 %,
        // and the two together within 60 %. Example: from gross 2000, alimony may take 1200 and
        // other enforcement 500.
        const Grosze limit = isAlimony
                                 ? g * 60 / 100 - alimony
                                 : std::min(g * 25 / 100 - enforcement, g * 60 / 100 - alimony - enforcement);
        // The free amount is checked against net benefits less everything already taken.
        const Grosze room = std::min(limit, n - alimony - enforcement - (isAlimony ? freeA : freeE));
        const Grosze x = std::min(room, Cap(*r));
        if (x <= 0) continue;
        (isAlimony ? alimony : enforcement) += x;
        AddTaken(result, r->Title, x, " - z zasiłku");
    }
    return result;
}

TPayrollValidationResult ValidateDeductionTitle(const TDeductionTitle& title) {
    // Checks run on the normalized title and stop at the first failure, so their order decides
    // which message is shown.
    const TDeductionTitle t = title.Normalized();
    if (t.PersonId == 0) return Fail(pfPerson, "Wybierz pracownika.");
    if (t.DateFrom == 0)
        return Fail(pfDateFrom,
                    "Podaj dzień, od którego potrąca się należność (dzień wypłaty wynagrodzenia).");
    if (t.DateTo != 0 && t.DateTo < t.DateFrom)
        return Fail(pfDateTo, "Dzień „do” jest wcześniejszy niż dzień „od”.");
    if (t.Debt < Money(0)) return Fail(pfDebt, "Kwota zadłużenia nie może być ujemna.");
    if (t.MonthlyAmount < Money(0)) return Fail(pfMonthlyAmount, "Kwota miesięczna nie może być ujemna.");
    if (IsCreditorDeduction(t.Kind) && t.Creditor.empty())
        return Fail(pfCreditor, "Podaj wierzyciela albo komornika (odbiorcę przelewu).");
    if (IsEnforcementDeduction(t.Kind) && t.Reference.empty())
        return Fail(pfReference, "Podaj sygnaturę sprawy egzekucyjnej (zajęcie wynagrodzenia).");
    // A scope that covers contracts is allowed only for enforcement kinds.
    if (DeductionScopeCoversContracts(t.Scope) && !IsEnforcementDeduction(t.Kind))
        return Fail(
            pfNone,
            "Z wynagrodzenia z umów zlecenia i o dzieło potrąca się tylko egzekucję alimentów i innych "
            "należności (zajęcie komornicze) - zmień zakres na „" +
                DeductionScopeText(dsWages) + "”.");
    if (t.Kind == dkAdvance && t.Debt == Money(0)) return Fail(pfDebt, "Podaj kwotę zaliczki do potrącenia.");
    if (t.Kind == dkPenalty && t.Debt == Money(0)) return Fail(pfDebt, "Podaj kwotę kary pieniężnej.");
    // A voluntary deduction needs a debt or a monthly amount, since otherwise Cap leaves it
    // unlimited.
    if (IsVoluntaryDeduction(t.Kind) && t.Debt == Money(0) && t.MonthlyAmount == Money(0))
        return Fail(pfMonthlyAmount,
                    "Potrącenie dobrowolne - podaj kwotę z pisemnej zgody pracownika (zadłużenie albo kwotę "
                    "miesięczną; art. 91 § 1 KP).");
    // An account is optional, but when given it must pass the NRB check.
    if (!t.Account.empty() && !CivilContract::IsValidNrb(t.Account))
        return Fail(pfAccount, "Numer rachunku: 26 cyfr (NRB) z poprawną liczbą kontrolną.");
    // Lengths are counted in UTF-16 code units, so a character outside the basic plane counts
    // twice.
    if (Utf16Length(t.Creditor) > MaxCreditorLength)
        return Fail(pfCreditor, Format("Wierzyciel - najwyżej %d znaków.", MaxCreditorLength));
    if (Utf16Length(t.Address1) > MaxAddressLength || Utf16Length(t.Address2) > MaxAddressLength)
        return Fail(pfCreditor, Format("Adres - wiersz najwyżej %d znaków (przelew).", MaxAddressLength));
    if (Utf16Length(t.Reference) > MaxReferenceLength)
        return Fail(pfReference, Format("Sygnatura - najwyżej %d znaków.", MaxReferenceLength));
    if (Utf16Length(t.Notes) > MaxNotesLength)
        return Fail(pfNone, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
    return TPayrollValidationResult::Ok();
}
