#pragma once
// What one granted bonus is worth under its type: the amount by the type's method (fixed, percent of the
// monthly salary, sales thresholds), the cap, the absence rule, and the texts that describe the result
// and name the bonus's pay component. Pure computation that raises nothing, except the sales read from the
// register through the payroll repository.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/benefits/uPayrollBonus.h"
#include "payroll/model/uAbsenceCalc.h"
#include "payroll/model/uEmploymentContract.h"

class TPayrollRepository;

struct TBonusComputation {
    Money BaseAmount;         // by the method, after the cap, before the absence rule
    Money Amount;             // after the absence rule: the amount to pay
    Money Sales;              // sales bonuses only
    int32_t Threshold = -1;   // index in the sorted thresholds; -1 when none was reached
    bool Capped = false;      // BaseAmount was cut down to the type's MaxAmount
    int32_t AbsenceDays = 0;  // absence days counted against the bonus
    bool Forfeited = false;
    std::string Detail;  // sales bonuses: "sprzedaż <money>, <threshold text>"
};

// The bonus of a stored grant: the base salary of a percent bonus from the contract's terms on the last day
// of the grant's period (the contract's changes read through the repository), the sales of a sales bonus
// (the grant's own figure, else the person's register over the period), and the person's absence days
// of the type's kinds within the period. A database error propagates.
TBonusComputation ComputeBonusGrant(TPayrollRepository& repository, const TBonusType& type, const TBonusGrant& grant,
                                    const TEmploymentContract& contract, const std::vector<TAbsenceDay>& absenceDays);
// The bonus of a grant from the figures its inputs give: the monthly base salary (percent bonuses), the
// sales (sales bonuses), the absence days counted against it and the days of its period.
TBonusComputation ComputeBonus(const TBonusType& type, const TBonusGrant& grant, Money baseSalary, Money sales,
                               int32_t absenceDays, int32_t periodDays);
// The monthly base of a percent bonus under the terms in force on the reference day: the monthly salary,
// or for hourly pay the rate times the working-time norm of the day's month times the work-time fraction.
Money BonusBaseSalary(const TEmploymentTerms& terms, TDate referenceDay);
// The bonus earned by the sales under the type's thresholds, and the index of the highest threshold
// reached (-1 when none; then 0).
Money SalesBonusAmount(const TBonusType& type, Money sales, int32_t& threshold);
// Calendar months the period touches, each counted whole; 1 when `from` is empty or after `to`.
int32_t BonusPeriodMonths(TDate from, TDate to);
// The person's sales in from..to (whole days) from the register on the repository's connection: each entry
// that touches the period adds its share (TBonusSales::AmountIn), not rounded further. 0 without a person,
// without `from` or when `from` lies after `to`. A database error propagates.
Money SalesInPeriod(TPayrollRepository& repository, int32_t personId, TDate from, TDate to);
// Days of the list within from..to whose kind reduces the type's bonus (every calendar day of an absence).
int32_t CountBonusAbsenceDays(const TBonusType& type, const std::vector<TAbsenceDay>& days, TDate from, TDate to);

// "12,5%": at most two decimals with the decimal comma.
std::string PercentText(Money value);
// Empty for other methods than sales; "poniżej progu", "próg od <money>", "schodkowo 1-3%" or "2%", with
// ", limit" when capped.
std::string BonusThresholdText(const TBonusType& type, const TBonusComputation& computation);
// "II kwartał 2024", "rok 2024", "marzec 2024" or "01.02.2024 - 30.04.2024"; empty without both days.
std::string BonusPeriodText(TBonusPeriod period, TDate from, TDate to);
// "<type> za <period>", with " (<detail>)" when it fits in 100 characters; at most 100 characters.
std::string BonusComponentName(const TBonusType& type, const TBonusGrant& grant, const std::string& detail);
