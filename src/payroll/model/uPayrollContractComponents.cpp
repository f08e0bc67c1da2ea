/*
 * Works out what one contract pay component contributes to a payroll month, and keeps an item's
 * component list in step with the contract. AmountFor narrows the covered days to the component's
 * validity and prorates by norm hours when that part is not the whole month. It then takes off
 * absence deductions gathered day by day from the absence list. SyncContractComponents matches
 * item components to contract ones by SourceId and changes only those still marked Auto. The
 * maternity functions group absence days by the start date of their chain, pick the insurer-paid
 * days eligible for the top-up, and sum the gap between the full and the paid daily benefit.
 */
#include "payroll/model/uPayrollContractComponents.h"

#include <set>

#include "core/Format.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

const Money Hundred = Money(100);

// Calendar hours of the range rescaled to the daily norm.
Money NormHours(TDate first, TDate last, int32_t dailyNormMinutes) {
    return ScaleHoursToDailyNorm(Money(WorkingHoursBetween(first, last)), dailyNormMinutes);
}

bool IsAutoContractComponent(const TPayComponent& component) {
    return component.IsContractComponent() && component.Auto;
}

// Searches from the end, so when several item components share one source, the last of them is the
// one synced.
int32_t LastContractComponentOf(const std::vector<TPayComponent>& components, int32_t sourceId) {
    for (int32_t i = static_cast<int32_t>(components.size()) - 1; i >= 0; --i)
        if (components[i].IsContractComponent() && components[i].SourceId == sourceId) return i;
    return -1;
}

bool InMonth(TDate date, int32_t year, int32_t month) {
    // A zero date counts as no date and never lies in any month.
    return date != 0 && YearOf(date) == year && MonthOf(date) == month;
}

}  // namespace

Money TPayrollContractComponent::AmountFor(int32_t year, int32_t month, TDate from, TDate to,
                                           const std::vector<TAbsenceDay>& days, bool schedule,
                                           Money hoursBase, Money workedHours, int32_t dailyNormMinutes,
                                           Money& justifiedDeduction, Money& otherDeduction) const {
    justifiedDeduction = otherDeduction = Money();
    const TDate first = DateOf(from);
    const TDate last = DateOf(to);
    TDate monthFirst = 0;
    // An unset start, a reversed range, year 0 or an impossible month all give 0, with both
    // deductions left at 0.
    if (first == 0 || first > last || year == 0 || !TryEncodeDate(year, month, 1, monthFirst)) return Money();
    const TDate monthLast = EndOfTheMonth(monthFirst);
    const TDate start = ValidFrom != 0 && DateOf(ValidFrom) > first ? DateOf(ValidFrom) : first;
    const TDate end = ValidTo != 0 && DateOf(ValidTo) < last ? DateOf(ValidTo) : last;
    if (start > end) return Money();

    const Money amount = Component.Amount;
    Money due = amount;
    // Prorates when the valid part starts after the 1st or ends before the month's last day.
    // Example: 3000.00 with a 168-hour month norm and 84 norm hours in start..end gives 1500.00. A
    // month with no norm hours gives 0.
    if (start > monthFirst || end < monthLast) {
        const Money monthHours = NormHours(monthFirst, monthLast, dailyNormMinutes);
        due = monthHours > Money()
                  ? RoundMoneyToGrosz(MulDivMoney(amount, NormHours(start, end, dailyNormMinutes), monthHours))
                  : Money();
    }

    Money justified;
    Money other;
    bool absent = false;
    for (const auto& day : days) {
        const TDate date = DateOf(day.Date);
        if (date < start || date > end) continue;
        // With a schedule, the day's own Hours count. Otherwise its calendar norm counts, which is
        // 0 on a weekend or a holiday.
        const Money dayHours = schedule ? day.Hours : NormHours(date, date, dailyNormMinutes);
        if (day.Pay == apPaidLeave) {
            // Hours and rates carry at most four decimals between them, so the product is exact.
            if (day.Rate < Hundred && hoursBase > Money())
                justified += MulDivMoney(amount, dayHours * (Hundred - day.Rate), hoursBase * 100);
            continue;
        }
        absent = true;
        if (day.Pay == apEmployer || day.Pay == apZus) {
            // A component outside the sickness base is paid through the sickness pay or benefit instead.
            if (Component.SicknessBase) justified += amount / 30;
        } else if (hoursBase > Money()) {
            (day.Kind == akUnexcused ? other : justified) += MulDivMoney(amount, dayHours, hoursBase);
        }
    }
    // Other deductions are capped first. Justified ones can then take only what due leaves, so the
    // result never falls below 0.
    otherDeduction = MinMoney(RoundMoneyToGrosz(other), due);
    justifiedDeduction = MinMoney(RoundMoneyToGrosz(justified), due - otherDeduction);
    // Absent the whole period: nothing of it is paid, even where thirtieths would leave something.
    if (absent && workedHours <= Money() && Component.SicknessBase && start == first && end == last)
        justifiedDeduction = due - otherDeduction;
    return due - otherDeduction - justifiedDeduction;
}

void AddPayrollContractComponent(std::vector<TPayrollContractComponent>& components,
                                 const TPayrollContractComponent& component) {
    components.push_back(component);
}

int32_t IndexOfContractComponent(const std::vector<TPayrollContractComponent>& components, int32_t sourceId) {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].Component.SourceId == sourceId) return static_cast<int32_t>(i);
    return -1;
}

void SyncContractComponents(std::vector<TPayComponent>& components,
                            const std::vector<TPayrollContractComponent>& monthComponents) {
    // Runs backwards so that an erase does not shift the indices still to visit. Components whose
    // contract source is gone are dropped only while Auto.
    for (int32_t i = static_cast<int32_t>(components.size()) - 1; i >= 0; --i)
        if (IsAutoContractComponent(components[i]) &&
            IndexOfContractComponent(monthComponents, components[i].SourceId) < 0)
            components.erase(components.begin() + i);
    for (const auto& element : monthComponents) {
        const int32_t index = LastContractComponentOf(components, element.Component.SourceId);
        if (index < 0) {
            // A missing contract component is appended exactly as the month list gives it,
            // including its full monthly amount.
            components.push_back(element.Component);
        } else if (components[index].Auto) {
            TPayComponent& current = components[index];
            TPayComponent replacement = element.Component;
            replacement.Id = current.Id;
            replacement.ItemId = current.ItemId;
            // Amount is taken from the item, so a sync never changes the amount of an existing
            // component. Only a newly appended one carries the contract's amount.
            replacement.Amount = current.Amount;
            replacement.Order = current.Order;
            current = replacement;
        }
    }
}

Money ParentalMinimumFor(int32_t benefitDays, int32_t daysInMonth) {
    if (benefitDays <= 0 || daysInMonth <= 0) return Money();
    if (benefitDays >= daysInMonth) return Money(1000);
    // 1000.00 in tenths of a złoty is 10000: the exact ceiling of the share, in tenths.
    const int64_t tenths = (int64_t(benefitDays) * 10000 + daysInMonth - 1) / daysInMonth;
    return Money::FromUnits(tenths * Money::Scale / 10);
}

std::vector<TAbsenceDay> MaternityTopUpDays(const std::vector<TAbsenceDay>& days, int32_t absenceId,
                                            const TBenefitYearFilter& yearFilter) {
    TDate chain = 0;
    // The chain comes from the first maternity day of this absence in the list. An absence with no
    // maternity day yields nothing.
    for (const auto& day : days)
        if (day.Kind == akMaternity && day.AbsenceId == absenceId) {
            chain = DateOf(day.ChainStart);
            break;
        }
    if (chain == 0) return {};
    const TDate chainEnd = IncMonth(chain, 12);
    // The parental test checks every maternity day in the list by date alone, within the twelve
    // months from the chain's start.
    for (const auto& day : days)
        if (day.Kind == akMaternity && IsMaternityLeaveParental(day.MaternityLeave) &&
            DateOf(day.Date) >= chain && DateOf(day.Date) < chainEnd)
            return {};
    std::vector<TAbsenceDay> result;
    for (const auto& day : days)
        if (day.Kind == akMaternity && DateOf(day.ChainStart) == chain && day.MaternityLeave == mlMaternityAll &&
            day.Pay == apZus && (!yearFilter || yearFilter(YearOf(day.Date))))
            result.push_back(day);
    return result;
}

std::vector<TPayComponent> MaternityTopUpComponents(const std::vector<TAbsenceDay>& days, int32_t year,
                                                    int32_t month, const TBenefitYearFilter& yearFilter) {
    std::vector<TPayComponent> result;
    std::set<TDate> chainsDone;
    for (const auto& day : days) {
        if (day.Kind != akMaternity || !InMonth(DateOf(day.CompensationRequest), year, month)) continue;
        // Chains are keyed by their start date, so a chain is handled once however many of its
        // days carry a request in the month. The first such day supplies SourceId.
        if (!chainsDone.insert(DateOf(day.ChainStart)).second) continue;
        const std::vector<TAbsenceDay> topUp = MaternityTopUpDays(days, day.AbsenceId, yearFilter);
        Money sum;
        // Each day adds its benefit at 100 % of its base minus the daily benefit paid. The sum is
        // rounded to the grosz once, and a total of 0 or less adds no component.
        for (const auto& paid : topUp) sum += DailyAbsencePay(paid.Base, Hundred) - paid.DailyPay;
        sum = RoundMoneyToGrosz(sum);
        if (sum <= Money()) continue;
        TPayComponent component = TPayComponent::Make(pckMaternity, sum);
        component.Name = Format("Wyrównanie zasiłku macierzyńskiego do 100%% (art. 31 ust. 4; %s)",
                                DayCountText(static_cast<int32_t>(topUp.size())));
        component.SourceId = day.AbsenceId;
        result.push_back(component);
    }
    return result;
}
