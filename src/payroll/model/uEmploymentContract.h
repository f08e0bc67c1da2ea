#pragma once
// The employment contract of the payroll model, its dated changes (annexes), the terms in force on a day,
// their enumerations with stored codes, and the two dictionaries of the termination of employment that
// the contract's validation checks against. Pure: nothing here touches the database.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uWorkSchedule.h"

// Stored as ordinal + 1.
enum TEmploymentKind : uint8_t { ekProbation, ekFixedTerm, ekIndefinite };
// Stored as ordinal + 1.
enum TEmploymentPayKind : uint8_t { epkMonthly, epkHourly };
// Stored as ordinal + 1.
enum TEmploymentCostsKind : uint8_t { eckStandard, eckIncreased };
// Stored as the bare ordinal (0-5).
enum TEducationLevel : uint8_t {
    elNone,
    elVocational,
    elSecondaryVocational,
    elSecondaryGeneral,
    elPostSecondary,
    elHigher
};

int32_t EmploymentKindCode(TEmploymentKind kind);
// Raises EPayrollError "Nieznany rodzaj umowy o pracę: %d." for a code outside 1..3.
TEmploymentKind EmploymentKindFromCode(int32_t code);
int32_t EmploymentPayKindCode(TEmploymentPayKind kind);
// Raises EPayrollError "Nieznany sposób wynagradzania: %d." for a code outside 1..2.
TEmploymentPayKind EmploymentPayKindFromCode(int32_t code);
int32_t EmploymentCostsKindCode(TEmploymentCostsKind kind);
// Raises EPayrollError "Nieznany rodzaj kosztów uzyskania przychodu: %d." for a code outside 1..2.
TEmploymentCostsKind EmploymentCostsKindFromCode(int32_t code);
int32_t EducationLevelCode(TEducationLevel level);
// Raises EPayrollError "Nieznany poziom wykształcenia: %d." for a code outside 0..5.
TEducationLevel EducationLevelFromCode(int32_t code);

// "Na okres próbny", "Na czas określony", "Na czas nieokreślony"; empty outside the enumeration.
std::string EmploymentKindText(TEmploymentKind kind);
// Probation and fixed-term contracts, which need an end date.
bool IsTermEmploymentKind(TEmploymentKind kind);
// Years the education adds to the seniority of the leave entitlement; 0 outside the enumeration.
int32_t EducationLevelYears(TEducationLevel level);

// "3/4": the work-time fraction as the forms and messages write it.
std::string WorkTimeText(int32_t numerator, int32_t denominator);

// The terms of a contract in force on one day.
struct TEmploymentTerms {
    TDate ValidFrom = 0;  // the contract's start or the change's first day
    std::string Position;
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;
    TEmploymentPayKind PayKind = epkMonthly;  // always the contract's
    Money MonthlySalary;
    Money HourlyRate;

    // Numerator / denominator; 0 when the denominator is not positive.
    double WorkTimeFraction() const;
    std::string WorkTimeText() const;
};

// One employment contract.
struct TEmploymentContract {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;  // 0: none chosen
    std::string Number;
    TEmploymentKind Kind = ekProbation;
    TDate ConclusionDate = 0;
    TDate StartDate = 0;
    TDate EndDate = 0;  // 0: open-ended
    std::string Position;
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;
    TEmploymentPayKind PayKind = epkMonthly;
    Money MonthlySalary;  // for a full month at the contract's work time
    Money HourlyRate;
    TEmploymentCostsKind CostsKind = eckStandard;
    int32_t CopyrightPercent = 0;  // share of the pay earned under authors' rights, 0-100
    TDate SicknessInsuredFrom = 0;
    bool NoWaitingPeriod = false;
    int32_t PreviousSickDays = 0;       // sick-pay days with previous employers in the start's year
    int32_t PriorExperienceMonths = 0;  // earlier employment counted for seniority
    TEducationLevel Education = elNone;
    bool FirstJob = false;
    TWorkTimeSystem WorkTimeSystem = wtsBasic;
    int32_t SettlementMonths = 0;
    bool LimitedNightWork = false;
    std::string OccupationCode;        // six digits or empty
    std::string TerminationModeCode;   // e.g. "22R"
    std::string TerminationLegalCode;  // e.g. "402"
    std::string TerminationLegalText;  // kept only with the legal code "550"
    // 1 or 2, the party that ended the employment; 0 when not given. The desktop programs that share the
    // contracts decide which is which, so the value is only stored and checked, never interpreted here.
    int32_t TerminationInitiatedBy = 0;
    bool SpecialConditions = false;
    TDate FundsExemptTo = 0;
    std::string WorkPlace;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;  // filled when read; not stored with the contract

    // An open-ended, monthly-paid, full-time contract concluded and started on the date's day.
    static TEmploymentContract Make(int32_t companyId, int32_t personId, TDateTime date);
    // The copy that is validated and stored: texts trimmed, runs of spaces collapsed in the number,
    // position, work place and the legal text, days cut, codes cleaned, the unused pay field zeroed.
    TEmploymentContract Normalized() const;
    // The contract's own terms, valid from its start.
    TEmploymentTerms Terms() const;
    // The contract covers the date's day.
    bool ActiveOn(TDateTime date) const;
    // The part of the month the contract covers; false with both days 0 when it covers none (or when
    // StartDate is empty or the month is impossible).
    bool PeriodInMonth(int32_t year, int32_t month, TDate& first, TDate& last) const;
    // Any termination datum is given.
    bool HasTermination() const;
};

// A change of a contract's terms from a day on.
struct TEmploymentChange {
    int32_t Id = 0;
    int32_t ContractId = 0;
    TDate ValidFrom = 0;
    std::string Position;
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;
    Money MonthlySalary;  // for a monthly-paid contract
    Money HourlyRate;     // for an hourly-paid contract
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
};

int32_t EmploymentContractCount(const std::vector<TEmploymentContract>& contracts);
void AddEmploymentContract(std::vector<TEmploymentContract>& contracts, const TEmploymentContract& contract);
int32_t IndexOfEmploymentContract(const std::vector<TEmploymentContract>& contracts, int32_t id);  // -1: none
void AddEmploymentChange(std::vector<TEmploymentChange>& changes, const TEmploymentChange& change);

// The contract's own terms overlaid by its latest change valid on the date's day (of two changes from the
// same day the higher Id wins); changes of other contracts are ignored.
TEmploymentTerms EmploymentTermsOn(const std::vector<TEmploymentChange>& changes,
                                   const TEmploymentContract& contract, TDateTime date);

// Termination modes: the code trimmed, ASCII case ignored. Legal bases: the code trimmed, exact.
// The texts are empty for a code outside the dictionary.
std::string TerminationModeText(std::string_view code);
std::string TerminationLegalBasisText(std::string_view code);
bool IsKnownTerminationMode(std::string_view code);
bool IsKnownTerminationLegalBasis(std::string_view code);

// Validate the normalised contract; the first failure wins; never raise.
TPayrollValidationResult ValidateEmploymentContract(const TEmploymentContract& contract);
// The change against its stored contract.
TPayrollValidationResult ValidateEmploymentChange(const TEmploymentChange& change,
                                                  const TEmploymentContract& contract);
