#pragma once
// An employee's absence from work: its kinds with their stored codes, texts, time-card symbols, pay rates
// and groups, the maternity and parental leave variants, and the absence record with its normalisation,
// validation and overlap test.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"

// Stored as ordinal + 1.
enum TAbsenceKind : uint8_t {
    akSickness,
    akPregnancy,
    akCommute,
    akDonor,
    akWorkAccident,
    akCare,
    akMaternity,
    akUnpaidLeave,
    akExcusedUnpaid,
    akUnexcused,
    akLeave,
    akLeaveOnDemand,
    akOccasional,
    akChildCare,
    akForceMajeure,
    akCarerLeave,
    akRehabilitation,
    akParentalLeave,
    akPrenatalExam,
    akHealthLeave
};

// The variant of an akMaternity absence; stored as the bare ordinal.
enum TMaternityLeave : uint8_t { mlMaternity, mlMaternityAll, mlParental, mlParentalAll, mlPaternity };

// Whether the maternity benefit is also drawn from other insurance titles; stored as the bare ordinal.
enum TMaternityOtherTitles : uint8_t { motNone, motThisPayer, motOtherPayer };

// The field a failed absence validation points at.
enum TAbsenceField : uint8_t {
    afNone,
    afPerson,
    afKind,
    afDateFrom,
    afDateTo,
    afCertificate,
    afBase,
    afHospital,
    afOtherTitles,
    afCompensation,
    afNotes
};

int32_t AbsenceKindCode(TAbsenceKind kind);
// Raises EPayrollError "Nieznany rodzaj nieobecności: %d." for a code outside 1..20.
TAbsenceKind AbsenceKindFromCode(int32_t code);
std::string AbsenceKindText(TAbsenceKind kind);    // empty for a value outside the enumeration
std::string AbsenceKindSymbol(TAbsenceKind kind);  // the mark on the monthly time card
// The starting pay rate of every day in percent (0 = unpaid).
Money AbsencePayRate(TAbsenceKind kind);

bool IsSickPayAbsence(TAbsenceKind kind);     // sickness pay by the employer
bool IsIncapacityAbsence(TAbsenceKind kind);  // incapacity for work
bool IsBenefitAbsence(TAbsenceKind kind);     // paid by social insurance
bool IsPaidLeaveAbsence(TAbsenceKind kind);
bool IsJustifiedAbsence(TAbsenceKind kind);
bool IsAccidentAbsence(TAbsenceKind kind);     // no waiting period
bool IsLeavePayAbsence(TAbsenceKind kind);     // paid leave kinds paid as leave pay
bool IsAnnualLeaveAbsence(TAbsenceKind kind);  // drawn from the annual leave entitlement
bool IsPaidOrExcusedAbsence(TAbsenceKind kind);

int32_t MaternityLeaveCode(TMaternityLeave value);
// Raises EPayrollError "Nieznany rodzaj urlopu z zasiłkiem macierzyńskim: %d." for a code outside 0..4.
TMaternityLeave MaternityLeaveFromCode(int32_t code);
int32_t MaternityOtherTitlesCode(TMaternityOtherTitles value);
// Raises EPayrollError "Nieznany zbieg tytułów zasiłku macierzyńskiego: %d." for a code outside 0..2.
TMaternityOtherTitles MaternityOtherTitlesFromCode(int32_t code);
Money MaternityLeaveRate(TMaternityLeave value);  // percent, e.g. 81.5000
bool IsMaternityLeaveParental(TMaternityLeave value);
bool IsNonPaternityLeave(TMaternityLeave value);

// One absence of one person.
struct TAbsence {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;  // 0: none chosen
    TAbsenceKind Kind = akSickness;
    TDate DateFrom = 0;
    TDate DateTo = 0;         // inclusive
    std::string Certificate;  // series and number of the medical certificate
    Money ManualBase;         // benefit base typed in (sickness-pay kinds); 0 = computed
    TMaternityLeave MaternityLeave = mlMaternity;
    TDate HospitalFrom = 0;  // hospital stay within the absence (incapacity kinds); 0 = none
    TDate HospitalTo = 0;
    TMaternityOtherTitles OtherTitles = motNone;
    Money OtherBenefit;             // benefit of the other title with this payer
    TDate CompensationRequest = 0;  // application to top the benefit up to 100 % (mlMaternityAll)
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;  // filled when read; not stored with the absence

    // A zeroed absence with the five fields set, the days cut to whole days.
    static TAbsence Make(int32_t companyId, int32_t personId, TAbsenceKind kind, TDateTime dateFrom,
                         TDateTime dateTo);
    // A copy as validated and stored: days cut, texts trimmed, certificate upper case, money to the grosz,
    // fields the kind does not use cleared.
    TAbsence Normalized() const;
    // Both hospital days given and the date's day between them.
    bool InHospital(TDateTime date) const;
    // Whole days from DateFrom to DateTo inclusive; 0 when DateFrom is empty or after DateTo.
    int32_t DayCount() const;
    // The absence and the range share at least one day.
    bool Overlaps(TDateTime first, TDateTime last) const;
};

// Valid, or the first offending field and a Polish message.
struct TAbsenceValidationResult {
    bool Valid = true;
    TAbsenceField Field = afNone;
    std::string Message;
};

int32_t AbsenceCount(const std::vector<TAbsence>& absences);
void AddAbsence(std::vector<TAbsence>& absences, const TAbsence& absence);
// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." for an index outside the array.
void DeleteAbsence(std::vector<TAbsence>& absences, int32_t index);
int32_t IndexOfAbsence(const std::vector<TAbsence>& absences, int32_t id);  // -1 when none

// Validates the normalised absence; the first failure wins; never raises.
TAbsenceValidationResult ValidateAbsence(const TAbsence& absence);
