#pragma once
// The company social benefits fund (ZFŚS): fund years, the fund's entries, benefit types with their income
// thresholds, income statements, grants and the exemption used at a previous program, with their stored
// codes, the normalisation every save applies first and the validations; and the fund's arithmetic (base
// wage and write-off, full-time equivalents, the year's summary and transfer reminder, the suggested
// benefit, the review of statements and the yearly PIT exemption). Pure: no database, clock or global
// state; only the decoders of stored codes raise.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uSocialFundBaseWage.h"

// Raised only by the three decoders of stored codes.
QUILL_DECLARE_EXCEPTION(ESocialFundError, Exception);

// Every enumeration below is stored as ordinal + 1.
enum TSocialBenefitForm : uint8_t { sbfCash, sbfFundTransfer, sbfInKind, sbfVoucher };
// What a person without an income statement gets.
enum TSocialNoStatementRule : uint8_t { snsLowestAmount, snsNoRight };
enum TSocialFundEntryKind : uint8_t { sfeTransfer, sfeIncome, sfeExpense };

int32_t SocialBenefitFormCode(TSocialBenefitForm value);
// Raises ESocialFundError "Nieznana forma świadczenia z ZFŚS: %d.".
TSocialBenefitForm SocialBenefitFormFromCode(int32_t code);
int32_t SocialNoStatementRuleCode(TSocialNoStatementRule value);
// Raises ESocialFundError "Nieznana zasada dla osoby bez oświadczenia: %d.".
TSocialNoStatementRule SocialNoStatementRuleFromCode(int32_t code);
int32_t SocialFundEntryKindCode(TSocialFundEntryKind value);
// Raises ESocialFundError "Nieznany rodzaj zapisu funduszu: %d.".
TSocialFundEntryKind SocialFundEntryKindFromCode(int32_t code);
// Any value past sbfInKind gives the voucher's text.
std::string SocialBenefitFormText(TSocialBenefitForm form);
// Only cash is paid out with the wages; every other form is settled on the item without a payout.
bool SocialBenefitFormPaidWithWages(TSocialBenefitForm form);
// Counts under the yearly PIT exemption of fund benefits: every form but a voucher.
bool SocialBenefitFormSocialExempt(TSocialBenefitForm form);

// The yearly PIT exemption of fund benefits per person.
inline constexpr Money SocialFundPitExemptLimit = Money::FromZloty(1000);

// The fund settings of one company and year.
struct TSocialFundYear {
    int32_t Id = 0;  // 0: not stored yet
    int32_t CompanyId = 0;
    int32_t Year = 0;
    bool CreatesFund = false;
    Money BaseWage;
    Money WriteOffPerEmployee;  // basic write-off per full-time equivalent
    Money Employees;            // full-time equivalents entered by hand; 0 takes the computed average
    Money Increase;
    Money OpeningBalance;  // may be negative
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;

    // A year before it is stored: the fund created, the base wage given and 37.5 % of it per full-time
    // equivalent; everything else empty.
    static TSocialFundYear Make(int32_t companyId, int32_t year, Money baseWage);
    // Amounts to the grosz, notes trimmed.
    TSocialFundYear Normalized() const;
};

// One movement of the fund; entries carry no version.
struct TSocialFundEntry {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t Year = 0;  // the fund year it belongs to
    TSocialFundEntryKind Kind = sfeTransfer;
    TDate EntryDate = 0;
    Money Amount;
    std::string Description;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;

    // Day cut, amount to the grosz, description trimmed.
    TSocialFundEntry Normalized() const;
};

struct TSocialBenefitThreshold {
    Money IncomeTo;  // upper bound of the income per family member, inclusive; 0: no upper bound
    Money Amount;    // the benefit up to that bound; may be 0
};

struct TSocialBenefitThresholdArrayHelper {
    // A copy ordered by IncomeTo ascending, the one threshold without a bound (IncomeTo 0) last; thresholds
    // are held, stored and evaluated in this order.
    static std::vector<TSocialBenefitThreshold> Sorted(
        const std::vector<TSocialBenefitThreshold>& thresholds);
};

// A kind of benefit of the company's rules.
struct TSocialBenefitType {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    std::string Name;  // unique within the company
    TSocialBenefitForm Form = sbfCash;
    TSocialNoStatementRule NoStatement = snsLowestAmount;
    bool Active = false;  // a type with grants is made inactive instead of deleted
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::vector<TSocialBenefitThreshold> Thresholds;  // in Sorted order

    // Texts trimmed, thresholds sorted and then each amount rounded to the grosz.
    TSocialBenefitType Normalized() const;
};

// A person's statement of family income for a year. PersonName and ReviewReason are filled when read.
struct TSocialIncomeStatement {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;  // the year the statement concerns
    TDate FiledOn = 0;
    Money IncomePerPerson;
    int32_t FamilySize = 0;  // 1..30
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;
    std::string ReviewReason;

    // Day cut, income to the grosz, notes trimmed.
    TSocialIncomeStatement Normalized() const;
};

// A benefit granted to a person. The fields after Version are filled when read and never written.
struct TSocialBenefitGrant {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t BenefitTypeId = 0;
    TSocialBenefitForm Form = sbfCash;
    Money Amount;
    TDate GrantDate = 0;
    int32_t PayYear = 0;
    int32_t PayMonth = 0;
    int32_t PayrollId = 0;  // 0: only the pay month is given
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string TypeName;
    std::string PersonName;
    std::string PayrollNumber;
    Money PaidAmount;
    bool Approved = false;

    // Day cut, amount to the grosz, notes trimmed.
    TSocialBenefitGrant Normalized() const;
};

// The part of the yearly PIT exemption a person used at a previous program in a tax year. PersonName and
// ProgramExempt are filled when read.
struct TSocialPreviousExemption {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;  // tax year
    Money Amount;      // above 0, at most SocialFundPitExemptLimit
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;
    Money ProgramExempt;

    // Amount to the grosz, notes trimmed.
    TSocialPreviousExemption Normalized() const;
};

// A stretch of one employment contract with a constant work-time fraction; whole days.
struct TSocialFundFtePeriod {
    TDate DateFrom = 0;
    TDate DateTo = 0;  // 0: open-ended
    double Fraction = 0;
};

// The computed state of the fund in a year; nothing of it is stored.
struct TSocialFundSummary {
    int32_t Year = 0;
    bool Configured = false;  // a fund year is stored
    bool CreatesFund = false;
    Money EmployeesOnJanuary;
    Money EmployeesComputed;
    Money Employees;
    Money WriteOffPerEmployee;
    Money BasicWriteOff;     // 0 unless CreatesFund
    Money Increase;          // 0 unless CreatesFund
    Money FirstInstallment;  // 75 % of BasicWriteOff
    Money Transferred;
    Money TransferredByMay;
    Money OpeningBalance;
    Money OtherIncome;
    Money Benefits;
    Money OtherExpenses;

    // The entries are taken as given: the caller passes the year's.
    static TSocialFundSummary Make(const TSocialFundYear& fund, bool configured, Money employeesComputed,
                                   Money employeesOnJanuary, const std::vector<TSocialFundEntry>& entries,
                                   Money benefits);
    Money WriteOffDue() const;          // BasicWriteOff + Increase
    Money WriteOffOutstanding() const;  // what is due and not transferred, at least 0
    Money Balance() const;
};

void AddSocialBenefitGrant(std::vector<TSocialBenefitGrant>& list, const TSocialBenefitGrant& item);
void AddSocialBenefitThreshold(std::vector<TSocialBenefitThreshold>& list,
                               const TSocialBenefitThreshold& item);
void AddSocialBenefitType(std::vector<TSocialBenefitType>& list, const TSocialBenefitType& item);
void AddSocialIncomeStatement(std::vector<TSocialIncomeStatement>& list, const TSocialIncomeStatement& item);
void AddSocialFundEntry(std::vector<TSocialFundEntry>& list, const TSocialFundEntry& item);
void AddSocialPreviousExemption(std::vector<TSocialPreviousExemption>& list,
                                const TSocialPreviousExemption& item);
int32_t IndexOfSocialBenefitGrant(const std::vector<TSocialBenefitGrant>& list, int32_t id);  // -1 when none

// Each checks the normalised copy; the first failure wins; never raises.
TPayrollValidationResult ValidateSocialFundYear(const TSocialFundYear& fund);
TPayrollValidationResult ValidateSocialFundEntry(const TSocialFundEntry& entry);
TPayrollValidationResult ValidateSocialBenefitType(const TSocialBenefitType& type);
TPayrollValidationResult ValidateSocialIncomeStatement(const TSocialIncomeStatement& statement);
TPayrollValidationResult ValidateSocialBenefitGrant(const TSocialBenefitGrant& grant);
TPayrollValidationResult ValidateSocialPreviousExemption(const TSocialPreviousExemption& exemption);

// --- Arithmetic ---

// 7848.60 for 2026, 0 for every other year.
Money BuiltInSocialFundBaseWage(int32_t year);
// The provider's base wage to the grosz when it is above 0; otherwise (also without a provider) the
// built-in one.
Money SocialFundBaseWageFor(int32_t year, ISocialFundBaseWageProvider* provider);
// 37.5 % of the base wage to the grosz.
Money BasicWriteOffPerEmployee(Money baseWage);
TDate FirstInstallmentDeadline(int32_t year);  // 31 May: at least 75 % of the basic write-off
TDate FullTransferDeadline(int32_t year);      // 30 September: the rest with the increases

// Full-time equivalents on a day: the fractions of the periods that cover it.
double FteOn(const std::vector<TSocialFundFtePeriod>& periods, TDateTime date);
// The fractions weighted by the days they cover in the month, over the month's days.
double FteInMonth(const std::vector<TSocialFundFtePeriod>& periods, int32_t year, int32_t month);
// The mean of the twelve months (each weighs the same) to the grosz.
Money AverageFte(const std::vector<TSocialFundFtePeriod>& periods, int32_t year);

// What to transfer to the fund's account and by when; empty when nothing is due on that day.
std::string TransferReminderText(const TSocialFundSummary& summary, TDateTime today);
// The amount the type's thresholds give a person, and why.
Money SuggestBenefitAmount(const TSocialBenefitType& type, bool hasStatement, Money incomePerPerson,
                           std::string& reason);
// Why a stored statement deserves a look (limitation period, a past year without grants); empty when none.
std::string StatementReviewReason(const TSocialIncomeStatement& statement, bool hasGrants, TDateTime today);
// The part of amount still under the yearly exemption, given what a previous program and other items of
// the year already used (negative counts as 0).
Money PitExemptPart(Money amount, Money previous, Money used);
// Added to the refusal of a grant to a person without an employment contract.
std::string RetireeBenefitNote();
