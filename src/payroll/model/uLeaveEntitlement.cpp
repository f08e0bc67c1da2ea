/*
 * Computes a year's annual-leave balance by replaying every year from the earliest contract's
 * start to the asked year. A year's remainder is carried into the next only when employment runs
 * unbroken over the new year. In each year, the contract covering the latest part of the year
 * decides the entitlement in hours, through its ten-year date, work-time fraction, daily norm and
 * first-job or holiday-leave flags. The year's absence days and adjustments are summed into used
 * hours and the child-care, force-majeure and carer counters. Helpers count employed months and
 * derive the leave coefficient and leave-equivalent pay.
 */
#include "payroll/model/uLeaveEntitlement.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

// The default day norm in hours, also used when a norm is out of range.
const Money EightHours = Money(8);

// An EndDate of 0 means the contract is open-ended. The contract counts if any of its days falls
// in [first, last].
bool CoversDay(const TLeaveContract& contract, TDate first, TDate last) {
    const TDate end = DateOf(contract.EndDate);
    return DateOf(contract.StartDate) <= last && (contract.EndDate == 0 || end >= first);
}

// The exact ceiling of a / b for a >= 0 and b > 0.
int32_t CeilDiv(int64_t a, int64_t b) {
    // 26 days at 3/4 time is 78 / 4 = 19.5, and (78 + 3) / 4 gives 20.
    return static_cast<int32_t>((a + b - 1) / b);
}

// The contract whose part of the year ends last (the later one in the list on a tie) and that end; null
// when no contract overlaps the year.
const TLeaveContract* ChooseContract(const std::vector<TLeaveContract>& contracts, TDate yearStart,
                                     TDate yearEnd, TDate& chosenEnd) {
    // Because of >=, a later contract ending on the same day replaces an earlier one. An
    // open-ended contract ends at yearEnd.
    const TLeaveContract* chosen = nullptr;
    for (const auto& c : contracts) {
        if (!CoversDay(c, yearStart, yearEnd)) continue;
        const TDate end = c.EndDate == 0 ? yearEnd : std::min(DateOf(c.EndDate), yearEnd);
        if (chosen == nullptr || end >= chosenEnd) {
            chosen = &c;
            chosenEnd = end;
        }
    }
    return chosen;
}

// Only days of the year count. Leave on demand adds to used hours and counts a day only when its
// hours are positive. Carer leave counts days, not hours. Other kinds are ignored.
void CountAbsenceDays(const std::vector<TAbsenceDay>& days, TLeaveYear& year) {
    for (const auto& d : days) {
        if (YearOf(d.Date) != year.Year) continue;
        switch (d.Kind) {
            case akLeave:
                year.UsedHours += d.Hours;
                break;
            case akLeaveOnDemand:
                year.UsedHours += d.Hours;
                if (d.Hours > Money()) ++year.OnDemandDays;
                break;
            case akChildCare:
                year.ChildCareHours += d.Hours;
                break;
            case akForceMajeure:
                year.ForceMajeureHours += d.Hours;
                break;
            case akCarerLeave:
                if (d.Hours > Money()) ++year.CarerDays;
                break;
            default:
                break;
        }
    }
}

// Full months of work from the start to the end, each month ending the day before the same day of the
// next month.
int32_t FullMonthsFrom(TDate start, TDate end) {
    // A month counts when the end reaches the day before the next monthly anniversary. A start on
    // the 15th with an end on the 14th two months later gives 2.
    int32_t months = 0;
    for (TDate d = DateOf(start); end >= IncMonth(d, 1) - 1; d = IncMonth(d, 1)) ++months;
    return months;
}

// Hours of `dayMinutes` minutes by `numerator` / `denominator`, to four decimals and then to the grosz.
Money LeaveHours(int64_t dayMinutes, int64_t numerator, int64_t denominator) {
    // The minutes are turned into money units so the fraction keeps four decimals. 20 days of 480
    // minutes at 5/12 gives 9600 × 5 / 720, about 66,67 hours.
    return RoundMoneyToGrosz(Money::FromUnits(dayMinutes * Money::Scale) * numerator / (60 * denominator));
}

// The entitlement of an employed, non-teacher year under the chosen contract.
void ComputeEntitlement(const std::vector<TLeaveContract>& contracts, const TLeaveContract& chosen,
                        TDate chosenEnd, TLeaveYear& year) {
    // 26 days apply when the ten-year date falls by the end of the chosen contract's part of the
    // year. TenYearsDate is recorded only when that date is in this year and reached. SpecialDays
    // override both and clear the date.
    const TDate tenDate = chosen.TenYearsDate();
    year.BaseDays = tenDate <= chosenEnd ? 26 : 20;
    if (YearOf(tenDate) == year.Year && chosenEnd >= tenDate) year.TenYearsDate = tenDate;
    if (chosen.SpecialDays > 0) {
        year.BaseDays = chosen.SpecialDays;
        year.TenYearsDate = 0;
    }
    const int32_t num = year.WorkTimeNumerator, den = year.WorkTimeDenominator;
    // Part-time days are rounded up to whole days before any proration.
    const int32_t days = CeilDiv(int64_t(year.BaseDays) * num, den);
    year.Months = EmployedMonths(contracts, year.Year);
    year.DailyNormMinutes = chosen.DailyNormMinutes;
    // A norm outside 1 to 479 minutes is treated as 480, in line with LeaveDayNormHours.
    const int32_t norm =
        chosen.DailyNormMinutes < 1 || chosen.DailyNormMinutes > 479 ? 480 : chosen.DailyNormMinutes;

    std::vector<std::string> parts;
    if (chosen.SpecialDays > 0)
        parts.push_back(Format("%d dni roboczych (art. 64 ust. 3 KN)", year.BaseDays));
    else
        parts.push_back(Format("%d dni (staż %s 10 lat)", year.BaseDays,
                               year.BaseDays == 26 ? "co najmniej" : "poniżej"));
    if (num != den) parts.push_back(Format("etat %d/%d - %d dni", num, den, days));
    if (norm != 480)
        parts.push_back(Format("dzień urlopu %d godz. %d min (art. 154² § 4 KP)", norm / 60, norm % 60));

    // The first-job rule applies only in the contract's start year. It prorates hours by full
    // months worked up to chosenEnd, without rounding days.
    if (chosen.FirstJob && YearOf(chosen.StartDate) == year.Year) {
        const int32_t months = FullMonthsFrom(chosen.StartDate, chosenEnd);
        year.EntitlementHours = LeaveHours(int64_t(days) * norm, months, 12);
        parts.push_back(Format("pierwsza praca - %d/12 (pełne miesiące pracy)", months));
    } else if (year.Months == 12) {
        year.EntitlementHours = LeaveHours(int64_t(days) * norm, 1, 1);
    } else {
        // For a partial year, days are prorated by employed months and rounded up. 20 days over 7
        // months is 140 / 12, giving 12 days, which is 96 hours at 480 minutes.
        const int32_t partDays = CeilDiv(int64_t(days) * year.Months, 12);
        year.EntitlementHours = LeaveHours(int64_t(partDays) * norm, 1, 1);
        parts.push_back(Format("%d/12 roku - proporcjonalnie", year.Months));
    }
    year.Rule = JoinStrings(parts, "; ");
}

// One year of the chain; `carry` comes in as the previous year's remainder and leaves as this year's.
TLeaveYear ComputeOneYear(const std::vector<TLeaveContract>& contracts, const std::vector<TAbsenceDay>& days,
                          const std::vector<TLeaveAdjustment>& adjustments, int32_t y, int32_t firstDataYear,
                          Money& carry) {
    // The carry is taken only after firstDataYear and when the person was employed on both the
    // last day of the previous year and the first of this one. A negative carry is clipped to
    // zero.
    TLeaveYear year;
    year.Year = y;
    const TDate yearStart = EncodeDate(y, 1, 1), yearEnd = EncodeDate(y, 12, 31);
    TDate chosenEnd = 0;
    const TLeaveContract* chosen = ChooseContract(contracts, yearStart, yearEnd, chosenEnd);
    year.Employed = chosen != nullptr;
    if (year.Employed && y > firstDataYear && IsEmployedOn(contracts, yearStart) &&
        IsEmployedOn(contracts, yearStart - 1))
        year.CarryHours = MaxMoney(Money(), carry);
    for (const auto& a : adjustments)
        if (a.Year == y) year.AdjustHours += a.Hours;
    CountAbsenceDays(days, year);

    if (chosen != nullptr) {
        year.WorkTimeNumerator = chosen->WorkTimeNumerator > 0 ? chosen->WorkTimeNumerator : 1;
        year.WorkTimeDenominator = chosen->WorkTimeDenominator > 0 ? chosen->WorkTimeDenominator : 1;
        if (chosen->HolidayLeave) {
            // The leave is the school holidays themselves: only adjustments leave a remainder, and none
            // is carried.
            year.HolidayLeave = true;
            year.Months = EmployedMonths(contracts, y);
            year.CarryHours = Money();
            // Entitlement equals use, so only adjustments leave a remainder, and the carry into
            // the next year is reset to zero.
            year.EntitlementHours = year.UsedHours;
            year.DailyNormMinutes = chosen->DailyNormMinutes;
            year.Rule =
                "urlop w czasie ferii szkolnych w wymiarze ich okresu (art. 64 ust. 1 KN); urlop "
                "uzupełniający "
                "do 8 tygodni (art. 66 ust. 1) - korekta urlopu";
            carry = Money();
            return year;
        }
        ComputeEntitlement(contracts, *chosen, chosenEnd, year);
    }
    // The carry out can be negative, as can an unemployed year's adjustments minus use. The next
    // year clips it when it takes it.
    carry = year.RemainingHours();
    return year;
}

}  // namespace

// 120 months less prior months and 12 per year of education. With 36 prior months and 4 years of
// education, the date is 36 months after the start. A non-positive count gives a date at or before
// the start.
TDate TLeaveContract::TenYearsDate() const {
    return DateOf(IncMonth(DateOf(StartDate), 120 - PriorMonths - 12 * EducationYears));
}

Money TLeaveYear::TotalHours() const {
    return EntitlementHours + CarryHours + AdjustHours;
}

Money TLeaveYear::RemainingHours() const {
    return TotalHours() - UsedHours;
}

// The share is rounded to the grosz only for the default 8-hour norm: 8 × 1/3 gives 2,67. Other
// norms keep full precision.
Money TLeaveYear::DayHours() const {
    const Money hours = LeaveDayNormHours(DailyNormMinutes);
    if (WorkTimeDenominator <= 0) return hours;
    const Money share = hours * WorkTimeNumerator / WorkTimeDenominator;
    return hours == EightHours ? RoundMoneyToGrosz(share) : share;
}

// 420 minutes give 7 hours. Out-of-range values give 8.
Money LeaveDayNormHours(int32_t minutes) {
    if (minutes < 1 || minutes > 479) return EightHours;
    return Money(minutes) / 60;
}

int32_t LeaveContractCount(const std::vector<TLeaveContract>& contracts) {
    return static_cast<int32_t>(contracts.size());
}
void AddLeaveContract(std::vector<TLeaveContract>& contracts, const TLeaveContract& contract) {
    contracts.push_back(contract);
}
int32_t LeaveAdjustmentCount(const std::vector<TLeaveAdjustment>& adjustments) {
    return static_cast<int32_t>(adjustments.size());
}
void AddLeaveAdjustment(std::vector<TLeaveAdjustment>& adjustments, const TLeaveAdjustment& adjustment) {
    adjustments.push_back(adjustment);
}

// A month counts once if any contract overlaps any of its days; the break prevents counting it
// twice.
int32_t EmployedMonths(const std::vector<TLeaveContract>& contracts, int32_t year) {
    int32_t months = 0;
    for (int month = 1; month <= 12; ++month) {
        const TDate first = EncodeDate(year, month, 1);
        const TDate last = EndOfTheMonth(first);
        for (const auto& c : contracts) {
            if (CoversDay(c, first, last)) {
                ++months;
                break;
            }
        }
    }
    return months;
}

bool IsEmployedOn(const std::vector<TLeaveContract>& contracts, TDateTime date) {
    const TDate day = DateOf(date);
    for (const auto& c : contracts)
        if (CoversDay(c, day, day)) return true;
    return false;
}

// The year's working hours from WorkingHoursBetween are divided by 96, that is 8 hours times 12
// months, and rounded, then scaled by the work-time fraction. 2008 hours give 20,92, and half time
// gives 10,46.
Money LeaveCoefficient(int32_t year, int32_t numerator, int32_t denominator) {
    const int32_t hours = WorkingHoursBetween(EncodeDate(year, 1, 1), EncodeDate(year, 12, 31));
    const Money coefficient = RoundMoneyToGrosz(Money(hours) / (8 * 12));
    if (denominator <= 0) return coefficient;
    return RoundMoneyToGrosz(coefficient * numerator / denominator);
}

// Any non-positive input gives zero, which also avoids dividing by a zero coefficient. Each step
// is rounded: 6000 / 20,92 gives 286,81 a day, 35,85 an hour at 8 hours, and 573,60 for 16 hours.
Money LeaveEquivalentAmount(Money monthlyPay, int32_t year, int32_t numerator, int32_t denominator,
                            Money hours, int32_t dailyNormMinutes) {
    const Money coefficient = LeaveCoefficient(year, numerator, denominator);
    if (coefficient <= Money() || hours <= Money() || monthlyPay <= Money()) return Money();
    const Money dayPay = RoundMoneyToGrosz(monthlyPay / coefficient);
    const Money hourPay = RoundMoneyToGrosz(dayPay / LeaveDayNormHours(dailyNormMinutes));
    return RoundMoneyToGrosz(hourPay * hours);
}

// With no contracts, only Year is set. Years are replayed from the earliest start, or just the
// asked year if every contract starts later, and the last year computed is returned. The cost
// grows with the number of years replayed.
TLeaveYear ComputeLeaveYear(const std::vector<TLeaveContract>& contracts,
                            const std::vector<TAbsenceDay>& days,
                            const std::vector<TLeaveAdjustment>& adjustments, int32_t year,
                            int32_t firstDataYear) {
    TLeaveYear result;
    result.Year = year;
    if (contracts.empty()) return result;
    int32_t startYear = year;
    for (const auto& c : contracts) startYear = std::min(startYear, YearOf(c.StartDate));
    Money carry;
    for (int32_t y = startYear; y <= year; ++y)
        result = ComputeOneYear(contracts, days, adjustments, y, firstDataYear, carry);
    return result;
}
