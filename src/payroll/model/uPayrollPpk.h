#pragma once
// Employee capital plans (PPK): the company's settings over time, the person's membership entries, and the
// calculations on them: the rates in force for a person on a day or for a payment, the day from which the
// enrolment obligation runs, the notices on what the employer has to do, the month's contributions to
// transfer grouped by institution and account, and the changes of institution; with the validation of
// settings and entries. Rates are percentages in the money type (1.5 = 1.5 %). Pure computation.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollItem.h"

// When the employer's contributions become the employee's taxable income; stored as ordinal + 1.
enum TPpkIncomeMoment : uint8_t { pimNextMonth, pimSameMonth };
// The file format the institution accepts; stored as ordinal + 1.
enum TPpkFileFormat : uint8_t { pffXml, pffCsv };

int32_t PpkIncomeMomentCode(TPpkIncomeMoment value);
TPpkIncomeMoment PpkIncomeMomentFromCode(int32_t code);  // never raises: pimNextMonth for an unknown code
int32_t PpkFileFormatCode(TPpkFileFormat value);
TPpkFileFormat PpkFileFormatFromCode(int32_t code);  // never raises: pffXml for an unknown code

// The company's PPK settings from a day on (the management agreement or its change).
struct TPpkSettings {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    TDate ValidFrom = 0;
    std::string Institution;     // the financial institution, at most 200 characters
    std::string Account;         // empty or a 26-digit account number, without spaces
    std::string ContractNumber;  // of the management agreement, at most 50 characters
    TPpkFileFormat FileFormat = pffXml;
    Money EmployerExtra;  // the employer's additional contribution, 0-2.5
    TPpkIncomeMoment IncomeMoment = pimNextMonth;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;

    // ValidFrom cut to the day, texts trimmed, the account without spaces.
    TPpkSettings Normalized() const;
};

// An entry of a person's PPK membership from a day on.
struct TPpkMember {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;  // 0: none chosen
    TDate DateFrom = 0;    // the agreement, a resumption or a change of rates; a declaration before enrolment
    TDate ResignDate = 0;  // the resignation declaration; 0: none
    Money EmployeeBasic;   // 2, or reduced 0.5-2
    Money EmployeeExtra;   // 0-2
    bool EmployerExtraOwn = false;  // an own employer additional rate instead of the company's
    Money EmployerExtra;            // that own rate, 0-2.5
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;  // filled when read; not stored

    // Dates cut to the day, notes trimmed, EmployerExtra 0 unless EmployerExtraOwn.
    TPpkMember Normalized() const;
    // The person resigned before any contribution: the entry starts on or after the first day of the
    // resignation's month.
    bool ResignedFromStart() const;
};

// The rates in force for a person on a day.
struct TPpkRates {
    bool Active = false;  // contributions are due
    int32_t MemberId = 0;
    int32_t SettingsId = 0;  // 0 when no settings are in force
    Money EmployeeBasic;
    Money EmployeeExtra;
    Money EmployerBasic;  // always 1.5
    Money EmployerExtra;
    bool Reenrolled = false;  // due again after the automatic re-enrolment that followed a resignation
};

enum TPpkNoticeKind : uint8_t {
    pnkSettings,
    pnkEnrol,
    pnkEnrolLate,
    pnkOnRequest,
    pnkReenrol,
    pnkReenrolOnRequest,
    pnkIncome,
    pnkReport,
    pnkStatement,
    pnkTransferRequest,
    pnkInstitutionChange,
    pnkRefund
};

// Something the employer has to do.
struct TPpkNotice {
    int32_t PersonId = 0;  // 0: about the company
    std::string PersonName;
    TPpkNoticeKind Kind = pnkSettings;
    TDate Date = 0;  // the deadline it is about; 0: none
    std::string Text;
};

// Payroll items and bills whose PPK contributions were refunded.
struct TPpkExclusions {
    std::vector<int32_t> ItemIds;
    std::vector<int32_t> BillIds;

    bool HasItem(int32_t id) const;
    bool HasBill(int32_t id) const;
    bool IsEmpty() const;
};

// One payment with PPK contributions in a month.
struct TPpkMonthLine {
    int32_t ItemId = 0;  // 0 for a bill
    int32_t BillId = 0;  // 0 for an item
    int32_t PersonId = 0;
    std::string PersonName;
    int32_t PayrollId = 0;
    std::string PayrollNumber;  // the list's number, or the bill's
    TDate PaymentDate = 0;
    bool Approved = false;
    Money Base;
    Money EmployeeBasic;
    Money EmployeeExtra;
    Money EmployerBasic;
    Money EmployerExtra;
    std::string Institution;  // of the settings in force on the payment day
    std::string Account;
    bool Refunded = false;  // its contributions were refunded

    Money Total() const;         // the four contributions
    bool IsReducedRate() const;  // the employee's basic contribution is below 2 % of the base
};

// The month's contributions to one institution's account.
struct TPpkMonthGroup {
    std::string Institution;
    std::string Account;
    Money Employee;  // approved employee contributions
    Money Employer;  // approved employer contributions
    Money Draft;     // all contributions of payments not yet approved
    int32_t Count = 0;
};

struct TPpkMonth {
    int32_t Year = 0;
    int32_t Month = 0;
    TDate DueDate = 0;  // the 15th of the following month
    std::vector<TPpkMonthLine> Lines;
    std::vector<TPpkMonthGroup> Groups;

    // Appends the line and, unless it was refunded, counts it in the group of its institution (any
    // letter case) and account (exact), appending the group when new.
    void AddLine(const TPpkMonthLine& line);
};

struct TPpkInstitutionChange {
    int32_t SettingsId = 0;  // the settings that introduced the new institution
    TDate Date = 0;
    std::string OldInstitution;
    std::string NewInstitution;
};

void AddPpkSettings(std::vector<TPpkSettings>& settings, const TPpkSettings& value);
int32_t IndexOfPpkSettings(const std::vector<TPpkSettings>& settings, int32_t id);  // -1 when none
// The settings with the latest ValidFrom not after the date's day (of equal days the higher Id); an
// all-empty record when none.
TPpkSettings PpkSettingsOn(const std::vector<TPpkSettings>& settings, TDateTime date);

int32_t PpkMemberCount(const std::vector<TPpkMember>& members);
void AddPpkMember(std::vector<TPpkMember>& members, const TPpkMember& member);
std::vector<TPpkMember> PpkMembersOfPerson(const std::vector<TPpkMember>& members, int32_t personId);
// True and the person's entry in force on the date (the latest DateFrom not after its day; of equal days
// the higher Id); false and an empty entry when none.
bool LatestPpkMember(const std::vector<TPpkMember>& members, int32_t personId, TDateTime date,
                     TPpkMember& member);

// The person has reached the age on the day (false without a birth date).
bool AgeReached(TDate birthDate, TDateTime day, int32_t years);
// 1 April of the first re-enrolment year (2023, 2027, 2031, ...) whose 1 March lies after the day.
TDate NextReenrolmentDate(TDateTime day);
// The last day of February of the re-enrolment year: the deadline to inform the person.
TDate ReenrolmentInfoDeadline(TDateTime reenrolmentDate);
// The 10th day of the month after the obligation day.
TDate PpkEnrolmentDeadline(TDateTime obligationDate);

struct TPpkCalc {
    // The rates of the person's entry in force on the date; inactive from the month of a resignation
    // until the re-enrolment (for good when the person is 55 by then).
    static TPpkRates RatesOn(const std::vector<TPpkMember>& members,
                             const std::vector<TPpkSettings>& settings, const TContractPerson& person,
                             TDateTime date);
    // As RatesOn on the payment date, except that a resignation in the payment's month is disregarded.
    static TPpkRates RatesForPayment(const std::vector<TPpkMember>& members,
                                     const std::vector<TPpkSettings>& settings, const TContractPerson& person,
                                     TDateTime paymentDate);
    // The day by which the employment that covers the date gives rise to the enrolment obligation, with
    // earlier employment of the last 12 months counted; start receives the start of the employment. Both
    // 0 when no contract of the person covers the date.
    static TDate ObligationDate(const std::vector<TEmploymentContract>& contracts, int32_t personId,
                                TDateTime date, TDate& start);
    // The company's notice first, then each person's, in the given order.
    static std::vector<TPpkNotice> Notices(const std::vector<TEmploymentContract>& contracts,
                                           const std::vector<TContractPerson>& persons,
                                           const std::vector<TPpkMember>& members,
                                           const std::vector<TPpkSettings>& settings, TDateTime date);
    // The payroll items and then the bills paid in the month with PPK contributions, grouped.
    static TPpkMonth BuildMonth(const std::vector<TPayrollItem>& items,
                                const std::vector<TContractBill>& bills,
                                const std::vector<TPpkSettings>& settings, int32_t year, int32_t month,
                                const TPpkExclusions& exclusions);
    // Each settings whose institution differs (trimmed, any letter case) from the one before in date order.
    static std::vector<TPpkInstitutionChange> InstitutionChanges(const std::vector<TPpkSettings>& settings);
};

// Validate the normalised record; the first failure wins; never raise.
TPayrollValidationResult ValidatePpkSettings(const TPpkSettings& settings);
TPayrollValidationResult ValidatePpkMember(const TPpkMember& member);
