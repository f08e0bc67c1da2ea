#include "payroll/model/uLeaveEntitlement.h"

#include "payroll/model/uPayrollCalendar.h"

namespace {

const Money EightHours = Money(8);

bool CoversDay(const TLeaveContract& contract, TDate first, TDate last) {
    const TDate end = DateOf(contract.EndDate);
    return DateOf(contract.StartDate) <= last && (contract.EndDate == 0 || end >= first);
}

}  // namespace

TDate TLeaveContract::TenYearsDate() const {
    return DateOf(IncMonth(DateOf(StartDate), 120 - PriorMonths - 12 * EducationYears));
}

Money TLeaveYear::TotalHours() const {
    return EntitlementHours + CarryHours + AdjustHours;
}

Money TLeaveYear::RemainingHours() const {
    return TotalHours() - UsedHours;
}

Money TLeaveYear::DayHours() const {
    const Money hours = LeaveDayNormHours(DailyNormMinutes);
    if (WorkTimeDenominator <= 0) return hours;
    const Money share = hours * WorkTimeNumerator / WorkTimeDenominator;
    return hours == EightHours ? RoundMoneyToGrosz(share) : share;
}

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

Money LeaveCoefficient(int32_t year, int32_t numerator, int32_t denominator) {
    const int32_t hours = WorkingHoursBetween(EncodeDate(year, 1, 1), EncodeDate(year, 12, 31));
    const Money coefficient = RoundMoneyToGrosz(Money(hours) / (8 * 12));
    if (denominator <= 0) return coefficient;
    return RoundMoneyToGrosz(coefficient * numerator / denominator);
}

Money LeaveEquivalentAmount(Money monthlyPay, int32_t year, int32_t numerator, int32_t denominator, Money hours,
                            int32_t dailyNormMinutes) {
    const Money coefficient = LeaveCoefficient(year, numerator, denominator);
    if (coefficient <= Money() || hours <= Money() || monthlyPay <= Money()) return Money();
    const Money dayPay = RoundMoneyToGrosz(monthlyPay / coefficient);
    const Money hourPay = RoundMoneyToGrosz(dayPay / LeaveDayNormHours(dailyNormMinutes));
    return RoundMoneyToGrosz(hourPay * hours);
}
