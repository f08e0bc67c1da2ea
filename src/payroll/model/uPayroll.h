#pragma once
// Core payroll records: pay components with their kinds and default treatment, the payroll list of a
// month, the validation result shared by the whole payroll model, and the payroll units' exceptions.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"

// Every error of the payroll units; the message is a complete Polish sentence shown to the user.
QUILL_DECLARE_EXCEPTION(EPayrollError, Exception);
// A stored payroll row that another user changed in the meantime (optimistic version check).
QUILL_DECLARE_EXCEPTION(EPayrollConflictError, EPayrollError);

// Stored as ordinal + 1 (column `rodzaj`). The kinds after pckOther are computed by the program.
enum TPayComponentKind : uint8_t {
    pckBasic,
    pckBonus,
    pckAllowance,
    pckAward,
    pckOther,
    pckSickPay,
    pckLeavePay,
    pckLeaveEquivalent,
    pckOvertime,
    pckNightWork,
    pckBenefit,
    pckMaternity,
    pckParentalTopUp,
    pckRehabilitation,
    pckBonusGrant,
    pckJubilee,
    pckSocialBenefit,
    pckHolidayBenefit,
    pckPpkRefund,
    pckTripTaxable,
    pckTripRefund,
    pckMedicalDuty,
    pckTeacherExtraHours,
    pckTeacherSubstitution
};

// Stored as the bare ordinal (column `okres_premii`).
enum TBonusPeriod : uint8_t { bnpNone, bnpMonthly, bnpQuarterly, bnpAnnual };

// Stored as ordinal + 1.
enum TPayrollStatus : uint8_t { prsDraft, prsApproved };

// The field a failed validation of any payroll record points at; not stored.
enum TPayrollField : uint8_t {
    pfNone,
    pfNumber,
    pfPerson,
    pfConclusionDate,
    pfStartDate,
    pfEndDate,
    pfPosition,
    pfWorkTime,
    pfSalary,
    pfHourlyRate,
    pfCopyright,
    pfValidFrom,
    pfMonth,
    pfPaymentDate,
    pfAccidentRate,
    pfComponentName,
    pfComponentAmount,
    pfHours,
    pfSicknessInsuredFrom,
    pfPreviousSickDays,
    pfPriorExperience,
    pfOvertime,
    pfSettlementMonths,
    pfInstitution,
    pfAccount,
    pfPpkRate,
    pfDateFrom,
    pfDateTo,
    pfCreditor,
    pfReference,
    pfDebt,
    pfMonthlyAmount,
    pfOccupation,
    pfTermination
};

int32_t PayComponentKindCode(TPayComponentKind kind);
// Raises EPayrollError "Nieznany rodzaj składnika wynagrodzenia: %d." for a code outside 1..24.
TPayComponentKind PayComponentKindFromCode(int32_t code);
// The default name of the kind; "Inny składnik" for a value outside the enumeration.
std::string PayComponentKindText(TPayComponentKind kind);
// The two refund kinds, which are not part of gross pay.
bool IsRefundComponentKind(TPayComponentKind kind);

int32_t BonusPeriodCode(TBonusPeriod period);
// Raises EPayrollError "Nieznany okres premii: %d." for a code outside 0..3.
TBonusPeriod BonusPeriodFromCode(int32_t code);
int32_t BonusPeriodMonths(TBonusPeriod period);  // 0, 1, 3, 12

// One component of a payroll item.
struct TPayComponent {
    int32_t Id = 0;
    int32_t ItemId = 0;
    TPayComponentKind Kind = pckBasic;
    std::string Name;
    Money Amount;  // may be negative (a correction)
    bool Fixed = false;
    bool Zus = false;
    bool Pit = false;
    bool SicknessBase = false;
    bool Auto = false;  // computed from the employment contract (the basic pay)
    int32_t Order = 0;
    TBonusPeriod BonusPeriod = bnpNone;
    TDate ForFrom = 0;
    TDate ForTo = 0;
    int32_t SourceId = 0;  // the contract's fixed component it was copied from; 0 when entered directly
    bool NoPayout = false;
    bool SocialExempt = false;

    // A new component with the kind's default name and default flags; every other field empty.
    static TPayComponent Make(TPayComponentKind kind, Money amount);
    // The kinds after pckOther, which a recalculation deletes and writes anew.
    bool IsCalculated() const;
    bool IsPeriodicBonus() const;
    bool InLeavePayBase() const;
    bool IsContractComponent() const;
    // Fixed, except that an hourly-paid contract's automatic basic pay counts as variable.
    bool IsFixedAmount(bool hourlyContract) const;
};

// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." with the index and count - 1 unless
// 0 <= index < count: the rule of every deletion from a payroll model array.
void CheckIndexBelowCount(int32_t index, size_t count);

template <class T>
void DeleteArrayElement(std::vector<T>& items, int32_t index) {
    CheckIndexBelowCount(index, items.size());
    items.erase(items.begin() + index);
}

// Index of the first element whose Id is id, -1 when none: the look-up of every payroll model array.
template <class T>
int32_t IndexOfId(const std::vector<T>& items, int32_t id) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == id) return static_cast<int32_t>(i);
    return -1;
}

void AddPayComponent(std::vector<TPayComponent>& components, const TPayComponent& component);
void DeletePayComponent(std::vector<TPayComponent>& components, int32_t index);
// Index of the first automatic basic pay, -1 when none.
int32_t IndexOfAutoBasic(const std::vector<TPayComponent>& components);
// Removes every calculated component, keeping the order of the rest.
void RemoveCalculatedComponents(std::vector<TPayComponent>& components);

// Plain sums of Amount over the selected components; none rounds.
Money ComponentsTotal(const std::vector<TPayComponent>& components);
Money ZusComponentsTotal(const std::vector<TPayComponent>& components);
Money PitComponentsTotal(const std::vector<TPayComponent>& components);
Money SickPayOutsideZusTotal(const std::vector<TPayComponent>& components);
Money BenefitTotal(const std::vector<TPayComponent>& components);  // benefit and rehabilitation
Money RehabilitationTotal(const std::vector<TPayComponent>& components);
Money MaternityTotal(const std::vector<TPayComponent>& components);
Money NoPayoutTotal(const std::vector<TPayComponent>& components);
Money ExemptSocialBenefitTotal(const std::vector<TPayComponent>& components);
Money RefundTotal(const std::vector<TPayComponent>& components);
Money ComponentsTotalOfKind(const std::vector<TPayComponent>& components, TPayComponentKind kind);

int32_t PayrollStatusCode(TPayrollStatus status);
// Raises EPayrollError "Nieznany stan listy płac: %d." for a code outside 1..2.
TPayrollStatus PayrollStatusFromCode(int32_t code);

// A payroll list of one month.
struct TPayroll {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    std::string Number;
    int32_t Year = 0;
    int32_t Month = 0;
    TDate PaymentDate = 0;  // its month is the month of the tax advance
    std::string Description;
    Money AccidentRate;  // percent, 0-10
    TPayrollStatus Status = prsDraft;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    // Filled when lists are read.
    int32_t ItemCount = 0;
    Money Gross;
    Money Net;
    Money Tax;
    Money ZusTotal;

    // A draft list of the month, paid on its last day, described "Wynagrodzenia za <month year>".
    // Raises EConvertError for an impossible year or month.
    static TPayroll Make(int32_t companyId, int32_t year, int32_t month);
    TDate MonthStart() const;  // the first day of Year/Month
};

int32_t PayrollCount(const std::vector<TPayroll>& payrolls);
void AddPayroll(std::vector<TPayroll>& payrolls, const TPayroll& payroll);
void DeletePayroll(std::vector<TPayroll>& payrolls, int32_t index);

// The result of every validation of the payroll model.
struct TPayrollValidationResult {
    bool Valid = true;
    TPayrollField Field = pfNone;  // the first offending field
    std::string Message;           // empty when valid

    static TPayrollValidationResult Ok();
    static TPayrollValidationResult Fail(TPayrollField field, std::string message);
};

// First failure wins; never raises.
TPayrollValidationResult ValidatePayroll(const TPayroll& payroll);
TPayrollValidationResult ValidatePayComponent(const TPayComponent& component);

// "styczeń 2026": the month's nominative name, lower case, and the year; empty for a month outside 1..12.
std::string MonthYearText(int32_t year, int32_t month);
