#include "payroll/model/uPayrollPrepare.h"

#include <algorithm>

#include "core/Format.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

const Money Hundred = Money(100);
constexpr int32_t SickPayReducedPercent = 80;
constexpr int32_t SickPayFullPercent = 100;
constexpr int32_t OvertimeAllowancePercents[] = {50, 100};
constexpr int32_t NightWorkAllowancePercent = 20;

Money NormHours(TDate first, TDate last, int32_t dailyNormMinutes) {
    return ScaleHoursToDailyNorm(Money(WorkingHoursBetween(first, last)), dailyNormMinutes);
}

// The norm of the whole month; 0 for an impossible month.
Money MonthNormHours(int32_t year, int32_t month, int32_t dailyNormMinutes) {
    TDate first;
    if (!TryEncodeDate(year, month, 1, first)) return Money();
    return NormHours(first, EndOfTheMonth(first), dailyNormMinutes);
}

std::string HoursText(Money hours) {
    return FormatCurr("0.##", hours);
}

// The nearest days on or before and after `day` on which a change of the contract takes effect; 0 when
// there is none. The terms stay the same between two such days.
void ChangeDaysAround(const std::vector<TEmploymentChange>& changes, const TEmploymentContract& contract,
                      TDate day, TDate& lastOnOrBefore, TDate& nextAfter) {
    lastOnOrBefore = nextAfter = 0;
    for (const auto& change : changes) {
        if (change.ContractId != contract.Id) continue;
        const TDate from = DateOf(change.ValidFrom);
        if (from <= day) {
            lastOnOrBefore = std::max(lastOnOrBefore, from);
        } else if (nextAfter == 0 || from < nextAfter) {
            nextAfter = from;
        }
    }
}

// The terms in force on a day, looked up again only when the day lies between other change days than
// the last one's.
class TTermsOnDay {
public:
    TTermsOnDay(const std::vector<TEmploymentChange>& changes, const TEmploymentContract& contract)
        : FChanges(changes), FContract(contract) {}

    const TEmploymentTerms& On(TDate day) {
        TDate from, next;
        ChangeDaysAround(FChanges, FContract, day, from, next);
        if (!FFilled || from != FFrom || next != FNext) {
            FTerms = EmploymentTermsOn(FChanges, FContract, day);
            FFrom = from;
            FNext = next;
            FFilled = true;
        }
        return FTerms;
    }

private:
    const std::vector<TEmploymentChange>& FChanges;
    const TEmploymentContract& FContract;
    TEmploymentTerms FTerms;
    TDate FFrom = 0;
    TDate FNext = 0;
    bool FFilled = false;
};

// Days of one benefit at one rate, which make one component.
struct TBenefitGroup {
    TAbsenceKind Kind = akSickness;  // the first day's: its benefit name names the group
    Money Rate;
    TPayComponentKind ComponentKind = pckBenefit;
    Money Sum;
    int32_t Count = 0;
};

TPayComponentKind BenefitComponentKind(TAbsenceKind kind) {
    if (kind == akMaternity) return pckMaternity;
    if (kind == akRehabilitation) return pckRehabilitation;
    return pckBenefit;
}

// Kinds sharing a benefit name with one rate text are one benefit. The rate text shows two decimals.
bool SameBenefit(const TBenefitGroup& group, const TAbsenceDay& day) {
    return RoundMoneyToGrosz(group.Rate) == RoundMoneyToGrosz(day.Rate) &&
           (group.Kind == day.Kind || BenefitName(group.Kind) == BenefitName(day.Kind));
}

std::string BenefitKeyText(TAbsenceKind kind, Money rate) {
    return Format("%s %s%%", BenefitName(kind), RateText(rate));
}

// The working values of one preparation.
struct TPrepareState {
    bool Schedule = false;
    Money HoursBase;     // the month's hours that an hour of absence is a share of
    Money AbsentScaled;  // absent hours at the work time, taken off the contract hours
    Money AbsentHours;   // absent hours of the days that are not paid leave
    Money Justified;
    Money Other;
    Money LeavePay;
    Money LeaveHours;
    Money SickSum[2];  // 80 % and 100 %
    int32_t SickCount[2] = {0, 0};
    std::vector<TBenefitGroup> Benefits;
    int32_t ParentalDays = 0;
    Money ParentalBenefit;
    Money ParentalOtherBenefit;
};

void CountBenefitDay(TPrepareState& s, const TAbsenceDay& day, const TPayrollPrepareInput& input) {
    if (input.PayerPaysBenefits) {
        auto group = std::find_if(s.Benefits.begin(), s.Benefits.end(),
                                  [&](const TBenefitGroup& g) { return SameBenefit(g, day); });
        if (group == s.Benefits.end())
            group = s.Benefits.insert(s.Benefits.end(),
                                      {day.Kind, day.Rate, BenefitComponentKind(day.Kind), Money(), 0});
        group->Sum += day.DailyPay;
        ++group->Count;
    }
    if (day.Kind == akMaternity && day.MaternityLeave != mlPaternity && day.OtherTitles != motOtherPayer) {
        ++s.ParentalDays;
        s.ParentalBenefit += day.DailyPay;
        if (day.OtherTitles == motThisPayer) s.ParentalOtherBenefit += day.OtherBenefit;
    }
}

// One absence day of the period: the hours and days it takes off, the deductions from a monthly salary,
// and the sick pay, benefit or leave pay it brings.
void CountAbsenceDay(TPrepareState& s, TPayrollItem& item, const TAbsenceDay& day,
                     const TEmploymentTerms& terms, const TPayrollPrepareInput& input) {
    const TDate date = DateOf(day.Date);
    const Money dayHours = s.Schedule ? day.Hours : NormHours(date, date, input.DailyNormMinutes);
    if (s.Schedule)
        s.AbsentScaled += dayHours;
    else if (terms.WorkTimeDenominator > 0)
        s.AbsentScaled +=
            MulDivMoney(dayHours, Money(terms.WorkTimeNumerator), Money(terms.WorkTimeDenominator));
    const bool monthly = terms.PayKind == epkMonthly;

    if (day.Pay == apPaidLeave) {
        s.LeavePay += day.DailyPay;
        s.LeaveHours += day.Hours;
        // Hours carry two decimals and rates four, so the product of the two is exact.
        if (monthly && day.Rate < Hundred && s.HoursBase > Money())
            s.Justified +=
                MulDivMoney(terms.MonthlySalary, dayHours * (Hundred - day.Rate), s.HoursBase * 100);
        return;
    }

    s.AbsentHours += dayHours;
    const bool excused = day.Kind != akUnexcused;
    const bool workingDay = s.Schedule ? dayHours > Money() : IsWorkingDay(date);
    if (workingDay) {
        --item.WorkedDays;
        if (excused) ++item.JustifiedDays;
    }
    if (monthly) {
        if (day.Pay == apEmployer || day.Pay == apZus)
            s.Justified += terms.MonthlySalary / 30;
        else if (s.HoursBase > Money())
            (excused ? s.Justified : s.Other) += MulDivMoney(terms.MonthlySalary, dayHours, s.HoursBase);
    }

    if (day.Pay == apEmployer) {
        ++item.SickPayDays;
        const int rate = day.Rate < Hundred ? 0 : 1;
        s.SickSum[rate] += day.DailyPay;
        ++s.SickCount[rate];
    } else if (day.Pay == apZus) {
        ++item.BenefitDays;
        CountBenefitDay(s, day, input);
    }
}

void AppendNamed(TPayrollItem& item, TPayComponentKind kind, Money amount, std::string name) {
    TPayComponent& component = item.Components.emplace_back(TPayComponent::Make(kind, amount));
    component.Name = std::move(name);
}

void AppendSickPayAndBenefits(TPayrollItem& item, const TPrepareState& s) {
    const int32_t percents[] = {SickPayReducedPercent, SickPayFullPercent};
    for (int i = 0; i < 2; ++i)
        if (s.SickCount[i] != 0)
            AppendNamed(
                item, pckSickPay, RoundMoneyToGrosz(s.SickSum[i]),
                Format("Wynagrodzenie chorobowe %d%% (%s)", percents[i], DayCountText(s.SickCount[i])));
    for (const auto& group : s.Benefits)
        AppendNamed(item, group.ComponentKind, RoundMoneyToGrosz(group.Sum),
                    Format("%s (%s)", BenefitKeyText(group.Kind, group.Rate), DayCountText(group.Count)));
}

// The pay of one overtime hour before the allowance; 0 when it has no divisor.
Money OvertimeHourRate(const TPayrollItem& item, const TEmploymentTerms& terms, const TPrepareState& s) {
    if (terms.PayKind == epkHourly) return terms.HourlyRate;
    if (s.Schedule) return s.HoursBase > Money() ? terms.MonthlySalary / s.HoursBase : Money();
    // The month's hours at the work time: salary × denominator ÷ (hours × numerator) as one ratio.
    if (terms.WorkTimeDenominator <= 0 || terms.WorkTimeNumerator == 0 || item.MonthHours == Money())
        return Money();
    return MulDivMoney(terms.MonthlySalary, Money(terms.WorkTimeDenominator),
                       item.MonthHours * terms.WorkTimeNumerator);
}

// Leave pay, overtime, night work and the leave equivalent: only for an item with a period.
void AppendPeriodComponents(TPayrollItem& item, const TEmploymentTerms& terms, const TPrepareState& s,
                            const TPayrollPrepareInput& input) {
    if (s.LeavePay > Money())
        AppendNamed(item, pckLeavePay, RoundMoneyToGrosz(s.LeavePay),
                    Format("Wynagrodzenie za urlop - składniki zmienne (%s godz.)", HoursText(s.LeaveHours)));

    const Money hourRate = OvertimeHourRate(item, terms, s);
    const Money overtime[] = {item.Overtime50, item.Overtime100};
    for (int i = 0; i < 2; ++i) {
        const int32_t allowance = OvertimeAllowancePercents[i];
        // The hours' normal pay with the allowance: 150 % or 200 % of the hour rate.
        if (overtime[i] > Money() && hourRate > Money())
            AppendNamed(item, pckOvertime,
                        RoundMoneyToGrosz(MulDivMoney(overtime[i], hourRate * (100 + allowance), Hundred)),
                        Format("Nadgodziny z dodatkiem %d%% (%s godz.)", allowance, HoursText(overtime[i])));
    }

    // The allowance is a share of the minimum wage per calendar hour of the month, never the schedule's.
    const Money night = item.NightHours + input.DutyNightHours;
    if (night > Money() && input.MinimumWage > Money() && item.MonthHours > Money()) {
        const Money amount = RoundMoneyToGrosz(
            MulDivMoney(night, input.MinimumWage * NightWorkAllowancePercent, item.MonthHours * 100));
        std::string name =
            input.DutyNightHours > Money()
                ? Format("Dodatek za pracę w nocy 20%% (%s godz., w tym dyżury medyczne %s godz.)",
                         HoursText(night), HoursText(input.DutyNightHours))
                : Format("Dodatek za pracę w nocy 20%% (%s godz.)", HoursText(night));
        AppendNamed(item, pckNightWork, amount, std::move(name));
    }

    if (input.EquivalentAmount > Money())
        AppendNamed(
            item, pckLeaveEquivalent, RoundMoneyToGrosz(input.EquivalentAmount),
            Format("Ekwiwalent za niewykorzystany urlop (%s godz.)", HoursText(input.EquivalentHours)));
}

// The monthly salary's share of the absences, the hours worked and the basic pay that is left.
Money SettleBasicPay(TPayrollItem& item, const TEmploymentContract& contract,
                     const TEmploymentTerms& endTerms, bool manualHours, Money basic, Money contractHours,
                     Money periodHours, TPrepareState& s) {
    if (contract.PayKind == epkHourly) {
        if (manualHours) return basic;
        item.WorkHours = MaxMoney(Money(), RoundMoneyToGrosz(contractHours - s.AbsentScaled));
        return item.PeriodFrom == 0 ? basic : RoundMoneyToGrosz(item.WorkHours * endTerms.HourlyRate);
    }
    item.WorkHours = MaxMoney(Money(), RoundMoneyToGrosz(contractHours - s.AbsentScaled));
    const Money other = MinMoney(RoundMoneyToGrosz(s.Other), basic);
    Money justified = MinMoney(RoundMoneyToGrosz(s.Justified), basic - other);
    // Absent the whole period: nothing of the basic pay, even where thirtieths would leave something.
    if (periodHours > Money() && s.AbsentHours >= periodHours) justified = basic - other;
    item.OtherDeduction = other;
    item.JustifiedDeduction = justified;
    return basic - other - justified;
}

// The contract's fixed components for the month; those in the sickness base that pay social insurance
// add their absence deductions to the item's.
void SettleContractComponents(TPayrollItem& item, const TPayrollPrepareInput& input, const TPrepareState& s,
                              Money workedHours) {
    for (auto& component : item.Components) {
        if (!component.IsContractComponent() || !component.Auto) continue;
        const int32_t index = IndexOfContractComponent(input.ContractComponents, component.SourceId);
        if (index < 0) continue;
        Money justified, other;
        component.Amount = input.ContractComponents[index].AmountFor(
            item.Year, item.Month, item.PeriodFrom, item.PeriodTo, input.AbsenceDays, s.Schedule, s.HoursBase,
            workedHours, input.DailyNormMinutes, justified, other);
        if (component.SicknessBase && component.Zus) {
            item.JustifiedDeduction += justified;
            item.OtherDeduction += other;
        }
    }
}

void ResetCounts(TPayrollItem& item) {
    item.WorkedDays = item.RequiredDays;
    item.JustifiedDays = item.SickPayDays = item.BenefitDays = 0;
    item.JustifiedDeduction = item.OtherDeduction = Money();
    item.ParentalMinimum = item.ParentalMinimumBenefit = item.ParentalOtherBenefit = Money();
}

void SettleParentalMinimum(TPayrollItem& item, const TPrepareState& s) {
    if (s.ParentalDays <= 0) return;
    const int32_t monthDays = IsValidDate(item.Year, item.Month, 1) ? DaysInAMonth(item.Year, item.Month) : 0;
    item.ParentalMinimum = ParentalMinimumFor(s.ParentalDays, monthDays);
    item.ParentalMinimumBenefit = RoundMoneyToGrosz(s.ParentalBenefit);
    if (monthDays > 0) item.ParentalOtherBenefit = RoundMoneyToGrosz(s.ParentalOtherBenefit / monthDays);
}

}  // namespace

Money ContractBasicPay(const TEmploymentContract& contract, const std::vector<TEmploymentChange>& changes,
                       int32_t year, int32_t month, TDate from, TDate to, Money enteredHours, Money& hours,
                       int32_t dailyNormMinutes) {
    hours = Money();
    const TDate first = DateOf(from);
    const TDate last = DateOf(to);
    if (first == 0 || first > last) return Money();
    const Money monthHours = MonthNormHours(year, month, dailyNormMinutes);
    Money pay;
    Money contractHours;
    // One stretch per set of terms: the period is cut at every change day inside it.
    for (TDate start = first; start <= last;) {
        TDate changedBefore, next;
        ChangeDaysAround(changes, contract, start, changedBefore, next);
        const TDate end = next == 0 || next > last ? last : next - 1;
        const TEmploymentTerms terms = EmploymentTermsOn(changes, contract, start);
        const Money stretchHours = NormHours(start, end, dailyNormMinutes);
        if (terms.WorkTimeDenominator > 0)
            contractHours +=
                MulDivMoney(stretchHours, Money(terms.WorkTimeNumerator), Money(terms.WorkTimeDenominator));
        if (terms.PayKind == epkMonthly && monthHours > Money())
            pay += MulDivMoney(terms.MonthlySalary, stretchHours, monthHours);
        start = end + 1;
    }
    hours = RoundMoneyToGrosz(contractHours);
    if (contract.PayKind == epkHourly)
        pay = (enteredHours > Money() ? enteredHours : hours) *
              EmploymentTermsOn(changes, contract, last).HourlyRate;
    return RoundMoneyToGrosz(pay);
}

void PreparePayrollItem(TPayrollItem& item, const TEmploymentContract& contract,
                        const std::vector<TEmploymentChange>& changes, const TPayrollPrepareInput& input) {
    const int32_t norm = input.DailyNormMinutes;
    const bool period = contract.PeriodInMonth(item.Year, item.Month, item.PeriodFrom, item.PeriodTo);
    item.MonthHours = MonthNormHours(item.Year, item.Month, norm);
    item.PeriodHours = period ? NormHours(item.PeriodFrom, item.PeriodTo, norm) : Money();
    TDate monthFirst = 0;
    TryEncodeDate(item.Year, item.Month, 1, monthFirst);
    TTermsOnDay termsOn(changes, contract);
    const TEmploymentTerms endTerms = termsOn.On(period ? item.PeriodTo : monthFirst);
    item.WorkTimeNumerator = endTerms.WorkTimeNumerator;
    item.WorkTimeDenominator = endTerms.WorkTimeDenominator;

    const bool hourly = contract.PayKind == epkHourly;
    const bool manualHours = hourly && item.ManualHours && item.WorkHours > Money();
    Money contractHours;
    Money basic = ContractBasicPay(contract, changes, item.Year, item.Month, item.PeriodFrom, item.PeriodTo,
                                   manualHours ? item.WorkHours : Money(), contractHours, norm);

    TPrepareState s;
    s.Schedule = input.HasSchedule && period;
    s.HoursBase = item.MonthHours;
    if (s.Schedule) {
        contractHours = input.SchedulePeriodHours;
        if (input.ScheduleMonthHours > Money()) s.HoursBase = input.ScheduleMonthHours;
        item.Overtime50 = input.Overtime50;
        item.Overtime100 = input.Overtime100;
        item.NightHours = input.NightHours;
    }

    RemoveCalculatedComponents(item.Components);
    SyncContractComponents(item.Components, input.ContractComponents);
    item.Components.insert(item.Components.end(), input.Granted.begin(), input.Granted.end());

    item.RequiredDays = !period      ? 0
                        : s.Schedule ? input.ScheduleWorkDays
                                     : WorkingDaysBetween(item.PeriodFrom, item.PeriodTo);
    ResetCounts(item);
    if (period)
        for (const auto& day : input.AbsenceDays) {
            const TDate date = DateOf(day.Date);
            if (date < item.PeriodFrom || date > item.PeriodTo) continue;
            CountAbsenceDay(s, item, day, termsOn.On(date), input);
        }
    item.WorkedDays = std::max(0, item.WorkedDays);

    const Money periodHours = s.Schedule ? input.SchedulePeriodHours : item.PeriodHours;
    basic = SettleBasicPay(item, contract, endTerms, manualHours, basic, contractHours, periodHours, s);
    const int32_t basicIndex = IndexOfAutoBasic(item.Components);
    if (basicIndex >= 0) item.Components[basicIndex].Amount = basic;
    SettleContractComponents(item, input, s, periodHours - s.AbsentHours);
    AppendSickPayAndBenefits(item, s);
    SettleParentalMinimum(item, s);
    if (period) AppendPeriodComponents(item, endTerms, s, input);
}
