/*
 * Implements the stored codes, the absence-kind bit set, the normalisation and the two validations
 * that the bonus header declares. Each enumeration is coded through a TEnumCoding table whose
 * lower bound is 1 and whose upper bound is the last ordinal + 1. An absence-kind set is a single
 * 32-bit word with one bit per kind, and only kinds below AbsenceKindCount are ever set.
 * NormalizeBonusType and TBonusGrant::Normalized produce the copy that ValidateBonusType and
 * ValidateBonusGrant judge, so a value passes or fails as it will look once rounded, trimmed and
 * sorted.
 */
#include "payroll/benefits/uPayrollBonus.h"

#include <algorithm>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

// The bounds 1 and the last ordinal + 1 follow the header's ordinal + 1 storage. For kinds,
// bkRegulation is stored as 1 and bkDiscretionary as 2. The message is formatted with the rejected
// code.
constexpr TEnumCoding<TBonusKind, EPayrollError> KindCoding{1, bkDiscretionary + 1,
                                                            "Nieznany rodzaj premii: %d."};
constexpr TEnumCoding<TBonusMethod, EPayrollError> MethodCoding{1, bmSales + 1,
                                                                "Nieznany sposób ustalenia premii: %d."};
constexpr TEnumCoding<TBonusSalesValue, EPayrollError> SalesValueCoding{1, bsvAmount + 1,
                                                                        "Nieznana wartość progów premii: %d."};
constexpr TEnumCoding<TBonusSalesMode, EPayrollError> SalesModeCoding{1, bsmTiered + 1,
                                                                      "Nieznany tryb progów premii: %d."};
constexpr TEnumCoding<TBonusAbsenceMode, EPayrollError> AbsenceModeCoding{
    1, bamForfeit + 1, "Nieznany sposób obniżenia premii: %d."};

// Contains and Include ignore any kind whose ordinal is at or above this count, so a kind outside
// the range is never set and never reported.
constexpr int AbsenceKindCount = akHealthLeave + 1;
constexpr int MaxNameLength = 100;
constexpr int MaxNotesLength = 500;
constexpr int MaxPercent = 1000;
constexpr int MaxThresholds = 20;
constexpr int MaxForfeitDays = 366;
const Money MaxSales = Money::FromZloty(999'999'999'999);

// The mask of one kind. For example, a kind whose code is 3 sets bit 2, which gives the value 4.
uint32_t KindBit(TAbsenceKind kind) {
    return uint32_t(1) << (AbsenceKindCode(kind) - 1);
}

// The message is shared by both validations, so the length in it stays in step with
// MaxNotesLength.
std::string NotesTooLong() {
    return Format("Uwagi - najwyżej %d znaków.", MaxNotesLength);
}

// The checks of a sales bonus's thresholds, cap and modes; empty when they pass.
std::string SalesRulesError(const TBonusType& t) {
    if (t.Thresholds.empty()) return "Dodaj co najmniej jeden próg premii od sprzedaży.";
    if (t.Thresholds.size() > MaxThresholds)
        return Format("Premia od sprzedaży - najwyżej %d progów.", MaxThresholds);
    // The thresholds arrive sorted and rounded by NormalizeBonusType, so comparing each one with
    // its neighbour is enough to find duplicates. For example, 10 000.001 and 10 000.004 both
    // round to 10 000.00 and are rejected.
    for (size_t i = 0; i < t.Thresholds.size(); ++i) {
        const TBonusThreshold& p = t.Thresholds[i];
        if (p.SalesFrom < Money()) return "Próg sprzedaży nie może być ujemny.";
        if (p.SalesFrom > MaxSales) return "Nieprawidłowy próg sprzedaży.";
        if (p.Value < Money()) return "Wartość progu premii nie może być ujemna.";
        // The percent ceiling applies only when threshold values are percentages. Fixed-amount
        // thresholds are only kept non-negative.
        if (t.SalesValue == bsvPercent && p.Value > Money(MaxPercent))
            return Format("Procent progu - najwyżej %d.", MaxPercent);
        if (i > 0 && p.SalesFrom == t.Thresholds[i - 1].SalesFrom)
            return Format("Dwa progi od tej samej kwoty sprzedaży (%s).", MoneyText(p.SalesFrom));
    }
    // Tiered mode needs percentages, because TieredAmount multiplies each tier's width by its
    // Value.
    if (t.SalesMode == bsmTiered && t.SalesValue == bsvAmount) return "Progi schodkowe - tylko z % sprzedaży.";
    // A MaxAmount of 0 means no cap, so only a negative value is an error.
    if (t.MaxAmount < Money()) return "Najwyższa kwota premii nie może być ujemna.";
    return {};
}

}  // namespace

int32_t BonusKindCode(TBonusKind value) {
    return KindCoding.Code(value);
}
TBonusKind BonusKindFromCode(int32_t code) {
    return KindCoding.FromCode(code);
}
int32_t BonusMethodCode(TBonusMethod value) {
    return MethodCoding.Code(value);
}
TBonusMethod BonusMethodFromCode(int32_t code) {
    return MethodCoding.FromCode(code);
}
int32_t BonusSalesValueCode(TBonusSalesValue value) {
    return SalesValueCoding.Code(value);
}
TBonusSalesValue BonusSalesValueFromCode(int32_t code) {
    return SalesValueCoding.FromCode(code);
}
int32_t BonusSalesModeCode(TBonusSalesMode value) {
    return SalesModeCoding.Code(value);
}
TBonusSalesMode BonusSalesModeFromCode(int32_t code) {
    return SalesModeCoding.FromCode(code);
}
int32_t BonusAbsenceModeCode(TBonusAbsenceMode value) {
    return AbsenceModeCoding.Code(value);
}
TBonusAbsenceMode BonusAbsenceModeFromCode(int32_t code) {
    return AbsenceModeCoding.FromCode(code);
}

TBonusAbsenceKinds::TBonusAbsenceKinds(std::initializer_list<TAbsenceKind> kinds) {
    for (TAbsenceKind kind : kinds) Include(kind);
}

bool TBonusAbsenceKinds::Contains(TAbsenceKind kind) const {
    // The range test comes before the shift, so an out-of-range kind answers false instead of
    // testing a bit that names no kind.
    return kind < AbsenceKindCount && (FBits & KindBit(kind)) != 0;
}

void TBonusAbsenceKinds::Include(TAbsenceKind kind) {
    if (kind < AbsenceKindCount) FBits |= KindBit(kind);
}

int32_t BonusAbsenceKindsCode(TBonusAbsenceKinds kinds) {
    // The stored code is the raw mask, read through the friend declaration.
    return static_cast<int32_t>(kinds.FBits);
}

TBonusAbsenceKinds BonusAbsenceKindsFromCode(int32_t code) {
    TBonusAbsenceKinds kinds;
    // Only the known kinds are tested, so stray bits in a stored code are dropped when it is read
    // back.
    for (int k = 0; k < AbsenceKindCount; ++k) {
        const auto kind = static_cast<TAbsenceKind>(k);
        if (static_cast<uint32_t>(code) & KindBit(kind)) kinds.Include(kind);
    }
    return kinds;
}

TBonusAbsenceKinds BenefitAbsenceKinds() {
    TBonusAbsenceKinds kinds;
    for (int k = 0; k < AbsenceKindCount; ++k)
        if (IsBenefitAbsence(static_cast<TAbsenceKind>(k))) kinds.Include(static_cast<TAbsenceKind>(k));
    return kinds;
}

std::vector<TBonusThreshold> TBonusThresholdArrayHelper::Sorted(const std::vector<TBonusThreshold>& thresholds) {
    // A stable sort keeps thresholds with equal SalesFrom in the caller's order. Every later
    // reader therefore sees the same order.
    std::vector<TBonusThreshold> sorted = thresholds;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TBonusThreshold& a, const TBonusThreshold& b) { return a.SalesFrom < b.SalesFrom; });
    return sorted;
}

bool TBonusType::ReducedForIncapacity() const {
    for (int k = 0; k < AbsenceKindCount; ++k) {
        const auto kind = static_cast<TAbsenceKind>(k);
        if (AbsenceKinds.Contains(kind) && IsIncapacityAbsence(kind)) return true;
    }
    return false;
}

bool TBonusType::InSicknessBase() const {
    // For example, a quarterly amount bonus subject to ZUS with no reducing kinds is false. The
    // same bonus reduced for an incapacity kind is true.
    return Zus && Period != bnpNone && (Method == bmSales || ReducedForIncapacity());
}

TBonusGrant TBonusGrant::Normalized() const {
    TBonusGrant g = *this;
    g.ForFrom = DateOf(ForFrom);
    g.ForTo = DateOf(ForTo);
    g.Notes = Trim(Notes);
    g.Amount = RoundMoneyToGrosz(Amount);
    g.Sales = RoundMoneyToGrosz(Sales);
    return g;
}

void AddBonusThreshold(std::vector<TBonusThreshold>& list, const TBonusThreshold& item) {
    list.push_back(item);
}
void AddBonusType(std::vector<TBonusType>& list, const TBonusType& item) {
    list.push_back(item);
}
void AddBonusGrant(std::vector<TBonusGrant>& list, const TBonusGrant& item) {
    list.push_back(item);
}
int32_t IndexOfBonusType(const std::vector<TBonusType>& list, int32_t id) {
    return IndexOfId(list, id);
}
int32_t IndexOfBonusGrant(const std::vector<TBonusGrant>& list, int32_t id) {
    return IndexOfId(list, id);
}

TBonusType NormalizeBonusType(const TBonusType& type) {
    TBonusType t = type;
    t.Name = Trim(type.Name);
    t.Notes = Trim(type.Notes);
    t.Value = RoundMoneyToGrosz(type.Value);
    t.MaxAmount = RoundMoneyToGrosz(type.MaxAmount);
    // A value of 0 or below becomes 1, so forfeiting needs at least one absence day. Validation
    // then checks only the upper bound.
    if (t.ForfeitDays < 1) t.ForfeitDays = 1;
    t.Thresholds = TBonusThresholdArrayHelper::Sorted(type.Thresholds);
    for (TBonusThreshold& p : t.Thresholds) {
        p.SalesFrom = RoundMoneyToGrosz(p.SalesFrom);
        p.Value = RoundMoneyToGrosz(p.Value);
    }
    return t;
}

TPayrollValidationResult ValidateBonusType(const TBonusType& type) {
    using R = TPayrollValidationResult;
    const TBonusType t = NormalizeBonusType(type);
    // The name is trimmed first, so a name made only of spaces fails here.
    if (t.Name.empty()) return R::Fail(pfComponentName, "Podaj nazwę rodzaju premii.");
    // Length is counted in UTF-16 units, so each Polish letter counts as one.
    if (Utf16Length(t.Name) > MaxNameLength)
        return R::Fail(pfComponentName, Format("Nazwa premii - najwyżej %d znaków.", MaxNameLength));
    if (t.Value < Money()) return R::Fail(pfComponentAmount, "Kwota albo procent premii nie może być ujemny.");
    // The percent ceiling applies only to bmPercent. An amount has no upper limit here.
    if (t.Method == bmPercent && t.Value > Money(MaxPercent))
        return R::Fail(pfComponentAmount, Format("Procent premii - najwyżej %d.", MaxPercent));
    if (t.Method == bmSales) {
        const std::string error = SalesRulesError(t);
        if (!error.empty()) return R::Fail(pfComponentAmount, error);
    }
    // The forfeiture day limit matters only when some kind reduces the bonus and the mode is
    // forfeit.
    if (!t.AbsenceKinds.Empty() && t.AbsenceMode == bamForfeit && t.ForfeitDays > MaxForfeitDays)
        return R::Fail(pfNone, Format("Utrata premii - od 1 do %d dni nieobecności.", MaxForfeitDays));
    if (Utf16Length(t.Notes) > MaxNotesLength) return R::Fail(pfNone, NotesTooLong());
    return R::Ok();
}

TPayrollValidationResult ValidateBonusGrant(const TBonusGrant& grant) {
    using R = TPayrollValidationResult;
    const TBonusGrant g = grant.Normalized();
    // An id of 0 means nothing has been chosen.
    if (g.TypeId == 0) return R::Fail(pfComponentName, "Wybierz rodzaj premii.");
    if (g.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    // A date of 0 means the date is unset. The dates are compared after DateOf has removed the
    // time.
    if (g.ForFrom == 0 || g.ForTo == 0) return R::Fail(pfDateFrom, "Podaj okres, za który przysługuje premia.");
    if (g.ForFrom > g.ForTo) return R::Fail(pfDateTo, "Koniec okresu premii jest wcześniejszy niż początek.");
    // The pay month must fall in the years 2000 to 2099, with a month from 1 to 12.
    if (g.PayYear < 2000 || g.PayYear > 2099 || g.PayMonth < 1 || g.PayMonth > 12)
        return R::Fail(pfMonth, "Podaj miesiąc listy płac, na której premia ma być wypłacona.");
    if (g.Amount < Money()) return R::Fail(pfComponentAmount, "Kwota premii nie może być ujemna.");
    // Sales are held between 0 and MaxSales.
    if (g.Sales < Money() || g.Sales > MaxSales)
        return R::Fail(pfComponentAmount, "Sprzedaż w premii nie może być ujemna.");
    if (Utf16Length(g.Notes) > MaxNotesLength) return R::Fail(pfNone, NotesTooLong());
    return R::Ok();
}
