#pragma once
// Wage deductions: the kinds and scopes of deduction titles, the title record with its normalisation and
// validation, the deductions taken from one payment, and the three calculations of how much of each title
// a payment gives up: from wages (the labour code's limits, free amounts and order of satisfaction), from
// civil-contract bills and from the sickness-insurance benefits the employer pays. Pure computation.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"

struct TPayrollItem;

// Stored as ordinal + 1. The ordinal is also the order of satisfaction of the kinds.
enum TDeductionKind : uint8_t {
    dkAlimony,
    dkEnforcement,
    dkAdvance,
    dkPenalty,
    dkVoluntaryEmployer,
    dkVoluntaryOther
};
constexpr size_t DeductionKindCount = dkVoluntaryOther + 1;

// Stored as ordinal + 1: what a title is deducted from.
enum TDeductionScope : uint8_t { dsWages, dsContracts, dsBoth };

int32_t DeductionKindCode(TDeductionKind kind);
// Raises EPayrollError "Nieznany rodzaj potrącenia: %d." for a code outside 1..6.
TDeductionKind DeductionKindFromCode(int32_t code);
std::string DeductionKindText(TDeductionKind kind);  // empty outside the enumeration
// The percentage of the net minimum wage that must remain to the employee (0 for alimony: none).
Money DeductionFreePercent(TDeductionKind kind);
bool IsEnforcementDeduction(TDeductionKind kind);  // alimony and other enforcement
bool IsVoluntaryDeduction(TDeductionKind kind);
bool IsCreditorDeduction(TDeductionKind kind);  // paid to a creditor, who must be named
// The kind's share of the net minimum wage, to the grosz; 0 for alimony.
Money DeductionFreeAmount(TDeductionKind kind, Money netMinimumWage);

int32_t DeductionScopeCode(TDeductionScope scope);
// Never raises: a code outside 1..3 gives dsWages.
TDeductionScope DeductionScopeFromCode(int32_t code);
std::string DeductionScopeText(TDeductionScope scope);  // empty outside the enumeration
bool DeductionScopeCoversWages(TDeductionScope scope);
bool DeductionScopeCoversContracts(TDeductionScope scope);

// A ground on which part of a person's pay is withheld and transferred.
struct TDeductionTitle {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;  // 0: none chosen
    TDeductionKind Kind = dkAlimony;
    TDeductionScope Scope = dsWages;
    TDate ServedDate = 0;
    std::string Creditor;  // the recipient of the transfer
    std::string Address1;
    std::string Address2;
    std::string Reference;  // case reference of the enforcement
    std::string Account;    // empty or 26 digits
    Money Debt;             // total to deduct; 0 = not limited
    Money MonthlyAmount;    // per month; 0 = not limited
    TDate DateFrom = 0;     // first payment day it is deducted on
    TDate DateTo = 0;       // last one; 0 = open-ended
    int32_t Order = 0;      // among titles of the same kind
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    // Filled when read.
    std::string PersonName;
    Money Deducted;
    Money DeductedApproved;  // on approved payroll lists and bills

    // The copy that is validated and stored: texts trimmed (recipient and reference with runs of spaces
    // collapsed, the account without spaces), days cut, amounts to the grosz.
    TDeductionTitle Normalized() const;
    // DateFrom given, the date's day not before it and not after DateTo when that is given.
    bool ActiveOn(TDateTime date) const;
    // "Egzekucja innych należności - Komornik X (KM 12/26)": the kind, the creditor and the reference.
    std::string Text() const;
};

// A title prepared for one payment, with what was already taken under it.
struct TDeductionRequest {
    TDeductionTitle Title;
    Money DeductedBefore;   // before this payment, against Debt
    Money DeductedInMonth;  // earlier in the same month, against MonthlyAmount
};

// What earlier payments of the same month already used.
struct TDeductionMonth {
    Money NetBefore;                                   // their net pay before deductions
    std::array<Money, DeductionKindCount> Deducted{};  // taken of each kind, by ordinal

    // Counts an earlier item of the month: its net before deductions and its deductions by kind.
    void AddItem(const TPayrollItem& item);
};

// One deduction taken from a payroll item or a bill.
struct TItemDeduction {
    int32_t Id = 0;
    int32_t ItemId = 0;  // the payroll item or the bill
    int32_t TitleId = 0;
    TDeductionKind Kind = dkAlimony;
    Money Amount;
    std::string Description;  // TDeductionTitle::Text of the title
};

// One amount taken under a title, from a payroll item or from a bill.
struct TDeductionHistoryLine {
    int32_t TitleId = 0;
    int32_t PersonId = 0;
    int32_t ItemId = 0;
    int32_t PayrollId = 0;
    int32_t BillId = 0;
    std::string PersonName;
    TDeductionKind Kind = dkAlimony;
    std::string Creditor;
    std::string Reference;
    std::string PayrollNumber;
    int32_t Year = 0;
    int32_t Month = 0;
    TDate PaymentDate = 0;
    bool Approved = false;
    Money Amount;
};

int32_t ItemDeductionCount(const std::vector<TItemDeduction>& deductions);
void AddItemDeduction(std::vector<TItemDeduction>& deductions, const TItemDeduction& deduction);
Money ItemDeductionsTotal(const std::vector<TItemDeduction>& deductions);
Money DeductedForTitle(const std::vector<TItemDeduction>& deductions, int32_t titleId);
int32_t DeductionTitleCount(const std::vector<TDeductionTitle>& titles);
void AddDeductionTitle(std::vector<TDeductionTitle>& titles, const TDeductionTitle& title);

// From the net pay of a payroll item: alimony up to three fifths of the month's net pay, other enforcement
// and advances together up to a half (and with alimony up to three fifths), fines up to a tenth of what
// those leave; every kind but alimony stops at its free amount of the net minimum wage, and no title goes
// beyond its caps. The titles are satisfied by kind, Order, DateFrom and Id; amounts are whole grosze.
std::vector<TItemDeduction> ComputeItemDeductions(Money net, const TDeductionMonth& month,
                                                  Money netMinimumWage,
                                                  const std::vector<TDeductionRequest>& requests);
// From a civil-contract bill only the enforcement kinds are taken: as from wages when the bill is
// protected like wages (the caller decides), else up to the bill amount and the titles' caps.
std::vector<TItemDeduction> ComputeBillDeductions(Money bill, bool protectedLikeWages,
                                                  const TDeductionMonth& month, Money netMinimumWage,
                                                  const std::vector<TDeductionRequest>& requests);
// From sickness-insurance benefits: alimony up to 60 % and other enforcement up to 25 % of the gross
// benefits, each leaving its free amount (pro-rated below 30 benefit days); described " - z zasiłku".
std::vector<TItemDeduction> ComputeBenefitDeductions(Money netBenefits, Money grossBenefits,
                                                     int32_t benefitDays, Money freeAlimony,
                                                     Money freeEnforcement,
                                                     const std::vector<TDeductionRequest>& requests);

// Validates the normalised title; the first failure wins; never raises.
TPayrollValidationResult ValidateDeductionTitle(const TDeductionTitle& title);
