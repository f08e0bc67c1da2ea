/*
 * Implements the absence records. A table indexed by absence kind holds each kind's text, symbol,
 * pay rate in percent and a bit set of groups, and every kind predicate is either a group test on
 * that table or a fixed comparison of kinds. Normalized clears the fields that do not apply to the
 * kind and maternity variant. ValidateAbsence always checks that normalized copy, rule by rule,
 * and returns the first failure. Stored codes go through TEnumCoding, which raises EPayrollError
 * for unknown values.
 */
#include "payroll/model/uPayrollAbsence.h"

#include <iterator>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"
#include "payroll/model/uPayroll.h"

namespace {

// Absence kinds are stored from 1 (ordinal + 1); the two maternity enumerations are stored from 0.
constexpr TEnumCoding<TAbsenceKind, EPayrollError> AbsenceKindCoding{1, akHealthLeave + 1,
                                                                     "Nieznany rodzaj nieobecności: %d."};
constexpr TEnumCoding<TMaternityLeave, EPayrollError> MaternityLeaveCoding{
    0, mlPaternity + 1, "Nieznany rodzaj urlopu z zasiłkiem macierzyńskim: %d."};
constexpr TEnumCoding<TMaternityOtherTitles, EPayrollError> MaternityOtherTitlesCoding{
    0, motOtherPayer + 1, "Nieznany zbieg tytułów zasiłku macierzyńskiego: %d."};

// Groups of a kind: SP sickness pay by the employer, IN incapacity, BE benefit, PL paid leave, JU justified.
enum TGroup : uint8_t { SP = 1, IN = 2, BE = 4, PL = 8, JU = 16 };

// Rate is a whole percent of pay; Groups is an OR of TGroup bits.
struct TKindRow {
    const char* Text;
    const char* Symbol;
    int Rate;
    uint8_t Groups;
};

// Rows follow the enumeration order. For example, WP has IN, BE and JU but not SP, so a work
// accident is an incapacity paid as benefit, not employer sickness pay. NN has no group at all, so
// it is the only kind that is not justified.
constexpr TKindRow KindRows[] = {
    {"Choroba (zwolnienie lekarskie)", "CH", 80, SP | IN | BE | JU},
    {"Choroba w okresie ciąży", "CC", 100, SP | IN | BE | JU},
    {"Wypadek w drodze do pracy lub z pracy", "WD", 100, SP | IN | BE | JU},
    {"Badania lub zabieg dawcy komórek, tkanek, narządów", "DW", 100, SP | IN | BE | JU},
    {"Wypadek przy pracy, choroba zawodowa", "WP", 100, IN | BE | JU},
    {"Opieka nad dzieckiem lub członkiem rodziny", "OP", 80, BE | JU},
    {"Urlop macierzyński, rodzicielski, ojcowski", "UM", 100, BE | JU},
    {"Urlop bezpłatny", "UB", 0, JU},
    {"Nieobecność usprawiedliwiona niepłatna", "NUN", 0, JU},
    {"Nieobecność nieusprawiedliwiona", "NN", 0, 0},
    {"Urlop wypoczynkowy", "UW", 100, PL | JU},
    {"Urlop na żądanie", "UŻ", 100, PL | JU},
    {"Urlop okolicznościowy", "UO", 100, PL | JU},
    {"Opieka nad dzieckiem do 14 lat (art. 188 KP)", "OD", 100, PL | JU},
    {"Zwolnienie - siła wyższa (art. 148¹ KP, 50%)", "SW", 50, PL | JU},
    {"Urlop opiekuńczy (art. 173¹ KP, bezpłatny)", "UOP", 0, JU},
    {"Świadczenie rehabilitacyjne (po okresie zasiłkowym)", "ŚR", 90, BE | JU},
    {"Urlop wychowawczy", "UWY", 0, JU},
    {"Zwolnienie na badania lekarskie w ciąży (art. 185 § 2 KP)", "BC", 100, PL | JU},
    {"Urlop dla poratowania zdrowia nauczyciela (art. 73 KN)", "UPZ", 100, PL | JU},
};
// Adding a kind without a row stops the build; the order is not checked.
static_assert(std::size(KindRows) == akHealthLeave + 1);

bool InGroup(TAbsenceKind kind, TGroup group) {
    // A value outside the table belongs to no group. Otherwise the kind's bit must be set in
    // Groups.
    return kind < std::size(KindRows) && (KindRows[kind].Groups & group);
}

// Certificate and notes limits are counted in UTF-16 code units. Absences are limited to 366 days,
// and parental leave to 1096.
constexpr int MaxCertificateLength = 30;
constexpr int MaxNotesLength = 500;
constexpr int32_t MaxDays = 366;
constexpr int32_t MaxParentalLeaveDays = 1096;

TAbsenceValidationResult Fail(TAbsenceField field, std::string message) {
    return {false, field, std::move(message)};
}

// The rules on the hospital stay; an absence that passed the date rules.
bool HospitalFits(const TAbsence& a) {
    // Inclusive on both ends: a hospital stay from DateFrom to DateTo fits. Called only when both
    // hospital dates are set.
    return a.HospitalFrom <= a.HospitalTo && a.HospitalFrom >= a.DateFrom && a.HospitalTo <= a.DateTo;
}

}  // namespace

int32_t AbsenceKindCode(TAbsenceKind kind) {
    return AbsenceKindCoding.Code(kind);
}
TAbsenceKind AbsenceKindFromCode(int32_t code) {
    return AbsenceKindCoding.FromCode(code);
}
std::string AbsenceKindText(TAbsenceKind kind) {
    // Unknown kinds give an empty text and symbol here, and a default Money rate below.
    return kind < std::size(KindRows) ? KindRows[kind].Text : "";
}
std::string AbsenceKindSymbol(TAbsenceKind kind) {
    return kind < std::size(KindRows) ? KindRows[kind].Symbol : "";
}
Money AbsencePayRate(TAbsenceKind kind) {
    return kind < std::size(KindRows) ? Money(KindRows[kind].Rate) : Money();
}

bool IsSickPayAbsence(TAbsenceKind kind) {
    return InGroup(kind, SP);
}
bool IsIncapacityAbsence(TAbsenceKind kind) {
    return InGroup(kind, IN);
}
bool IsBenefitAbsence(TAbsenceKind kind) {
    return InGroup(kind, BE);
}
bool IsPaidLeaveAbsence(TAbsenceKind kind) {
    return InGroup(kind, PL);
}
bool IsJustifiedAbsence(TAbsenceKind kind) {
    return InGroup(kind, JU);
}
bool IsAccidentAbsence(TAbsenceKind kind) {
    return kind == akCommute || kind == akWorkAccident;
}
bool IsLeavePayAbsence(TAbsenceKind kind) {
    // The teacher's health leave is paid leave but is excluded from leave pay.
    return IsPaidLeaveAbsence(kind) && kind != akHealthLeave;
}
bool IsAnnualLeaveAbsence(TAbsenceKind kind) {
    return kind == akLeave || kind == akLeaveOnDemand;
}

bool IsPaidOrExcusedAbsence(TAbsenceKind kind) {
    // Adds the unpaid excused absence to the benefit and paid-leave groups. Unpaid leave,
    // childcare leave and other justified unpaid kinds stay out.
    return IsBenefitAbsence(kind) || IsPaidLeaveAbsence(kind) || kind == akExcusedUnpaid;
}

int32_t MaternityLeaveCode(TMaternityLeave value) {
    return MaternityLeaveCoding.Code(value);
}
TMaternityLeave MaternityLeaveFromCode(int32_t code) {
    return MaternityLeaveCoding.FromCode(code);
}
int32_t MaternityOtherTitlesCode(TMaternityOtherTitles value) {
    return MaternityOtherTitlesCoding.Code(value);
}
TMaternityOtherTitles MaternityOtherTitlesFromCode(int32_t code) {
    return MaternityOtherTitlesCoding.FromCode(code);
}

// mlMaternityAll and mlParentalAll share one rate held in Money units. mlParental gives 70, and
// every other value, paternity included, gives 100.
Money MaternityLeaveRate(TMaternityLeave value) {
    switch (value) {
        case mlMaternityAll:
        case mlParentalAll:
            return Money::FromUnits(815000);
        case mlParental:
            return Money(70);
        default:
            return Money(100);
    }
}

bool IsMaternityLeaveParental(TMaternityLeave value) {
    return value == mlParental || value == mlParentalAll;
}
bool IsNonPaternityLeave(TMaternityLeave value) {
    return value != mlPaternity;
}

// Both dates are cut to whole days; every other field keeps its default.
TAbsence TAbsence::Make(int32_t companyId, int32_t personId, TAbsenceKind kind, TDateTime dateFrom,
                        TDateTime dateTo) {
    TAbsence a;
    a.CompanyId = companyId;
    a.PersonId = personId;
    a.Kind = kind;
    a.DateFrom = DateOf(dateFrom);
    a.DateTo = DateOf(dateTo);
    return a;
}

// The order matters. MaternityLeave is reset first, so the OtherTitles test reads the reset value.
// OtherTitles is reset before OtherBenefit reads it. For example, a childcare absence (OP, not an
// incapacity kind) loses its hospital dates, and a paternity leave loses its other titles and
// other benefit.
TAbsence TAbsence::Normalized() const {
    TAbsence a = *this;
    a.DateFrom = DateOf(DateFrom);
    a.DateTo = DateOf(DateTo);
    a.Certificate = UpperCaseByCodePoint(Trim(Certificate));
    a.Notes = Trim(Notes);
    a.ManualBase = RoundMoneyToGrosz(ManualBase);
    const bool maternity = Kind == akMaternity;
    if (!maternity) a.MaternityLeave = mlMaternity;
    if (!maternity || a.MaternityLeave == mlPaternity) a.OtherTitles = motNone;
    a.OtherBenefit = a.OtherTitles == motThisPayer ? RoundMoneyToGrosz(OtherBenefit) : Money();
    a.CompensationRequest = maternity && a.MaternityLeave == mlMaternityAll ? DateOf(CompensationRequest) : 0;
    const bool incapacity = IsIncapacityAbsence(Kind);
    a.HospitalFrom = incapacity ? DateOf(HospitalFrom) : 0;
    a.HospitalTo = incapacity ? DateOf(HospitalTo) : 0;
    return a;
}

bool TAbsence::InHospital(TDateTime date) const {
    // Either hospital date being zero means there was no stay. Otherwise both ends are inclusive,
    // compared by day.
    if (HospitalFrom == 0 || HospitalTo == 0) return false;
    const TDate day = DateOf(date);
    return day >= DateOf(HospitalFrom) && day <= DateOf(HospitalTo);
}

// Counts days inclusively: 1 to 3 March gives 3. A missing start date or reversed dates give 0.
int32_t TAbsence::DayCount() const {
    const TDate from = DateOf(DateFrom), to = DateOf(DateTo);
    if (DateFrom == 0 || from > to) return 0;
    return static_cast<int32_t>(to - from) + 1;
}

bool TAbsence::Overlaps(TDateTime first, TDateTime last) const {
    // Compares whole days, inclusive: an absence ending on `first` overlaps.
    return DateOf(DateFrom) <= DateOf(last) && DateOf(DateTo) >= DateOf(first);
}

int32_t AbsenceCount(const std::vector<TAbsence>& absences) {
    return static_cast<int32_t>(absences.size());
}
void AddAbsence(std::vector<TAbsence>& absences, const TAbsence& absence) {
    absences.push_back(absence);
}
void DeleteAbsence(std::vector<TAbsence>& absences, int32_t index) {
    DeleteArrayElement(absences, index);
}

int32_t IndexOfAbsence(const std::vector<TAbsence>& absences, int32_t id) {
    return IndexOfId(absences, id);
}

TAbsenceValidationResult ValidateAbsence(const TAbsence& absence) {
    // Validates the normalized copy, so fields that normalization drops, such as the hospital
    // dates of a non-incapacity kind, are never checked.
    const TAbsence a = absence.Normalized();
    if (a.PersonId == 0) return Fail(afPerson, "Wybierz pracownika.");
    if (a.DateFrom == 0) return Fail(afDateFrom, "Podaj pierwszy dzień nieobecności.");
    if (a.DateTo == 0) return Fail(afDateTo, "Podaj ostatni dzień nieobecności.");
    if (a.DateFrom > a.DateTo)
        return Fail(afDateTo, "Ostatni dzień nieobecności jest wcześniejszy niż pierwszy.");
    // For example, 1 January to 31 December of a leap year is 366 days and passes; one day more
    // fails unless the kind is parental leave.
    const int32_t limit = a.Kind == akParentalLeave ? MaxParentalLeaveDays : MaxDays;
    if (a.DayCount() > limit)
        return Fail(afDateTo,
                    Format("Nieobecność może obejmować najwyżej %d dni - dłuższą wpisz w częściach (np. "
                           "kolejne zwolnienia lekarskie).",
                           limit));
    if (Utf16Length(a.Certificate) > MaxCertificateLength)
        return Fail(afCertificate,
                    Format("Seria i numer zaświadczenia - najwyżej %d znaków.", MaxCertificateLength));
    if (a.ManualBase < Money(0)) return Fail(afBase, "Podstawa wymiaru nie może być ujemna.");
    // Only employer sickness-pay kinds take a manual base, so a work accident (WP) is rejected.
    if (a.ManualBase > Money(0) && !IsSickPayAbsence(a.Kind))
        return Fail(afBase,
                    "Podstawę wymiaru wpisuje się tylko przy chorobie (wynagrodzenie chorobowe pracodawcy).");
    // The hospital dates must both be set or both be empty; a single date is rejected before
    // HospitalFits runs.
    if ((a.HospitalFrom == 0) != (a.HospitalTo == 0))
        return Fail(afHospital, "Podaj pierwszy i ostatni dzień pobytu w szpitalu (albo żaden).");
    if (a.HospitalFrom != 0 && !HospitalFits(a))
        return Fail(afHospital, "Pobyt w szpitalu musi mieścić się w okresie nieobecności.");
    if (a.OtherBenefit < Money(0))
        return Fail(afOtherTitles, "Kwota zasiłku z innych tytułów nie może być ujemna.");
    // A request dated on the leave's last day passes; a request dated the day before fails.
    if (a.CompensationRequest != 0 && a.CompensationRequest < a.DateTo)
        return Fail(
            afCompensation,
            "Wniosek o wyrównanie zasiłku do 100% (art. 31 ust. 4) dotyczy pobranego zasiłku - data wniosku "
            "nie wcześniejsza niż ostatni dzień urlopu macierzyńskiego.");
    if (Utf16Length(a.Notes) > MaxNotesLength)
        return Fail(afNotes, Format("Uwagi - najwyżej %d znaków.", MaxNotesLength));
    return {};
}
