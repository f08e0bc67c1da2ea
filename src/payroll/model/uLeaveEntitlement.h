#pragma once
// Annual leave of one person in one calendar year, in hours: the year's entitlement (20 or 26 days by
// ten-year seniority with schooling counted, a first job earning 1/12 per full month, a part year earning
// twelfths, part time proportional and rounded up, days turned into hours by the daily norm), the leave
// carried over from the previous year, manual adjustments and the hours used, with the yearly counters of
// the other leave kinds and a text stating the rules applied. Also the hours of one leave day and the cash
// equivalent of unused leave. Pure computation: gives zeros for missing data and raises nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uAbsenceCalc.h"

// One employment contract as the leave rules see it.
struct TLeaveContract {
    TDate StartDate = 0;
    TDate EndDate = 0;           // 0: open-ended
    int32_t PriorMonths = 0;     // months of earlier employment counted for seniority
    int32_t EducationYears = 0;  // years of schooling counted for seniority
    bool FirstJob = false;
    int32_t WorkTimeNumerator = 1;
    int32_t WorkTimeDenominator = 1;
    int32_t DailyNormMinutes = 0;  // 0, or 480 and above: the 8-hour day
    bool HolidayLeave = false;     // a teacher whose leave is the school holidays
    int32_t SpecialDays = 0;       // leave days replacing 20/26; 0 = none

    // The day ten years of seniority are reached: StartDate moved by 120 months less the prior months and
    // twelve per year of schooling (backwards when those exceed ten years), clipped to the month's end.
    TDate TenYearsDate() const;
};

// A manual correction of a person's leave in a year.
struct TLeaveAdjustment {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Year = 0;
    Money Hours;  // negative reduces
    std::string Description;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string PersonName;  // filled when read
};

// The leave of one year; hours are fixed-point with four decimals.
struct TLeaveYear {
    int32_t Year = 0;
    bool Employed = false;   // some contract overlaps the year
    int32_t BaseDays = 0;    // 20, 26 or the contract's special days
    TDate TenYearsDate = 0;  // when ten years of seniority were reached within the year and contract
    int32_t Months = 0;      // months of the year with employment
    int32_t WorkTimeNumerator = 0;
    int32_t WorkTimeDenominator = 0;
    Money EntitlementHours;
    Money CarryHours;
    Money AdjustHours;
    Money UsedHours;
    int32_t OnDemandDays = 0;
    Money ChildCareHours;
    Money ForceMajeureHours;
    int32_t CarerDays = 0;
    std::string Rule;              // the rules applied, joined with "; "
    int32_t DailyNormMinutes = 0;  // as the contract has it, before the 480 default
    bool HolidayLeave = false;

    Money TotalHours() const;      // entitlement + carry + adjustments
    Money RemainingHours() const;  // total less used; may be negative
    // Hours of one leave day: to the grosz with the 8-hour norm, to four decimals with another norm.
    Money DayHours() const;
};

// Hours of a leave day under a daily norm: 8 unless the minutes lie in 1..479, else minutes / 60.
Money LeaveDayNormHours(int32_t minutes);

int32_t LeaveContractCount(const std::vector<TLeaveContract>& contracts);
void AddLeaveContract(std::vector<TLeaveContract>& contracts, const TLeaveContract& contract);
int32_t LeaveAdjustmentCount(const std::vector<TLeaveAdjustment>& adjustments);
void AddLeaveAdjustment(std::vector<TLeaveAdjustment>& adjustments, const TLeaveAdjustment& adjustment);

// Months 1..12 of the year that some contract covers for at least a day.
int32_t EmployedMonths(const std::vector<TLeaveContract>& contracts, int32_t year);
// Some contract covers the date's day.
bool IsEmployedOn(const std::vector<TLeaveContract>& contracts, TDateTime date);

// The leave of `year`: the years from the earliest contract start on are computed in turn so that each
// carries its remainder into the next; a remainder is carried only into a year after `firstDataYear` (the
// earliest year the system holds data of the person, 9999 when none) and when the person is employed on
// both 31 December and 1 January. Of the absence days only Date, Kind and Hours are read. No contracts: a
// zeroed record of the year.
TLeaveYear ComputeLeaveYear(const std::vector<TLeaveContract>& contracts,
                            const std::vector<TAbsenceDay>& days,
                            const std::vector<TLeaveAdjustment>& adjustments, int32_t year,
                            int32_t firstDataYear);

// Working days of the year per month (working hours / 8 / 12) to the grosz, scaled by the work-time
// fraction when the denominator is positive.
Money LeaveCoefficient(int32_t year, int32_t numerator, int32_t denominator);
// The cash equivalent of `hours` of unused leave for a monthly pay: the day's pay by the coefficient,
// the hour's pay by the daily norm, each to the grosz; 0 when pay, hours or coefficient is not positive.
Money LeaveEquivalentAmount(Money monthlyPay, int32_t year, int32_t numerator, int32_t denominator,
                            Money hours, int32_t dailyNormMinutes);
