#pragma once
// The monthly base of sickness pay and sickness-insurance benefits on the day an incapacity begins: the
// average net pay of up to 12 months before it (or the contract salary when those months do not tell),
// with quarterly and annual bonuses spread over the months they were paid for, and the rule text that
// says which rule was applied; also the minimum base and the count of whole months between two dates.
// Rates are percentages in the money type (13.71 = 13.71 %). Pure computation.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"

// A quarterly or annual bonus paid in a month.
struct TSicknessPeriodicBonus {
    TBonusPeriod Period = bnpNone;  // only bnpQuarterly and bnpAnnual count
    TDate ForFrom = 0;              // first day of the period it is for; 0: not given
    TDate ForTo = 0;                // last day of that period; a bonus without it is ignored
    Money Amount;
    std::string Name;
};

// One calendar month of the person's pay history.
struct TSicknessBaseMonth {
    int32_t Year = 0;
    int32_t Month = 0;       // 1-12
    bool FullMonth = false;  // employed for the whole calendar month
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;  // 0 or less: the fraction is not supplied
    Money FixedAmount;                // fixed components paid for the month, after any reduction for absence
    Money FixedDeduction;             // by how much they were reduced for justified absence
    Money VariableAmount;             // variable components that enter the base
    Money SocialRate;                 // the employee's social contribution rate; 0: the caller's rate
    int32_t RequiredDays = 0;
    int32_t WorkedDays = 0;
    int32_t JustifiedDays = 0;
    std::vector<TSicknessPeriodicBonus> Bonuses;

    // The month's contribution to the base: fixed pay as if not reduced and variable pay supplemented for
    // the days of justified absence, less the employee's social contributions (the month's rate, else
    // defaultSocialRate).
    Money NetAmount(Money defaultSocialRate) const;
};

// The monthly base for an incapacity beginning on incapacityDate: salary is the contract salary for a
// full month, workTimeNumerator/Denominator the current work-time fraction, socialRate the employee's
// social contribution rate, insuredFrom the first day of insurance (0 when not given). rule receives the
// text of the rules applied.
Money ComputeSicknessBase(TDateTime incapacityDate, const std::vector<TSicknessBaseMonth>& months,
                          Money salary, int32_t workTimeNumerator, int32_t workTimeDenominator,
                          Money socialRate, std::string& rule, TDateTime insuredFrom);
// The wage less the employee's social contributions, scaled to the work time, to the grosz; 0 when the
// wage or the denominator is not positive.
Money MinimumSicknessBase(Money minimumWage, Money socialRate, int32_t workTimeNumerator,
                          int32_t workTimeDenominator);
// Whole calendar months lying strictly between the two days (15 January and 1 May: 3); 0 when the first
// date is empty or the days are adjacent or reversed.
int32_t FullMonthsBetween(TDateTime first, TDateTime second);
