// Absence pay of TPayrollRepository: the person's sickness inputs, the classified absence days with their
// hours, leave pay and sickness base, the averages leave pay rests on and the equivalent for unused leave.
#include <algorithm>
#include <map>

#include "payroll/model/uPayrollCalendar.h"
#include "payroll/model/uPayrollOpening.h"
#include "payroll/model/uPayrollPpk.h"
#include "payroll/repository/uPayComponentCatalog.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// Texts stored in a sickness day's BaseRule to say where its base came from: a base carried from
// the previous chain, the absence's manual base, or the raised minimum.
const char* const RuleArt43 =
    "podstawa poprzedniego okresu świadczeń (art. 43 - przerwa krótsza niż pełny miesiąc kalendarzowy)";
const char* const RuleManual = "podstawa wpisana w nieobecności";
const char* const RuleArt45 = "minimalne wynagrodzenie po odliczeniu składek pracownika (art. 45)";

// Of the contracts in force on the day the last in list order; null when none.
const TEmploymentContract* LastActiveOn(const std::vector<TEmploymentContract>& AContracts, TDate ADate) {
    const TEmploymentContract* found = nullptr;
    for (const TEmploymentContract& contract : AContracts)
        if (contract.ActiveOn(ADate)) found = &contract;
    return found;
}

// The first contract with the id; null when none has it.
const TEmploymentContract* ContractById(const std::vector<TEmploymentContract>& AContracts, int32_t AId) {
    for (const TEmploymentContract& contract : AContracts)
        if (contract.Id == AId) return &contract;
    return nullptr;
}

// An id that matches no contract counts as not hourly.
bool IsHourlyContract(const std::vector<TEmploymentContract>& AContracts, int32_t AId) {
    const TEmploymentContract* contract = ContractById(AContracts, AId);
    return contract && contract->PayKind == epkHourly;
}

// The first absence with the id; null when none has it.
const TAbsence* AbsenceById(const std::vector<TAbsence>& AAbsences, int32_t AId) {
    for (const TAbsence& absence : AAbsences)
        if (absence.Id == AId) return &absence;
    return nullptr;
}

// A ratio or product formed in floating point, to four decimals (halves to even), then to the grosz.
Money FloatToGrosz(double AValue) {
    return RoundMoneyToGrosz(Money::FromDouble(AValue));
}

// The salary of a full month: the terms' monthly salary, or for an hourly contract the rate times the
// month's norm hours at the work time.
Money MonthlySalaryOf(TPayrollRepository& ARepository, const TEmploymentContract& AContract,
                      const TEmploymentTerms& ATerms, int32_t AYear, int32_t AMonth, TDate ANormDay) {
    if (AContract.PayKind != epkHourly) return ATerms.MonthlySalary;
    const Money hours =
        ScaleHoursToDailyNorm(Money(MonthWorkingHours(AYear, AMonth)), ARepository.DailyNormMinutes(AContract.Id, ANormDay));
    // For example, a rate of 30.00 over 168 norm hours at a work-time fraction of 0.5 gives
    // 2520.00.
    return FloatToGrosz(ATerms.HourlyRate.ToDouble() * hours.ToDouble() * ATerms.WorkTimeFraction());
}

// The employee's share of social insurance, used in the minimum sickness base and in
// ComputeSicknessBase.
Money SocialInsuredRate(const TPayrollRates& ARates) {
    return ARates.PensionInsured + ARates.DisabilityInsured + ARates.Sickness;
}

}  // namespace

// Builds the classifier's inputs. Each contract gives an insured period, plus an earlier period
// ending the day before its start when sickness insurance began before it. Sick days taken earlier
// come from contracts (flag false) and from openings (flag true). Of the openings with an
// incapacity, the one with the latest day before transition supplies the prior incapacity and
// benefit data.
TSicknessSettings TPayrollRepository::SicknessSettings(int32_t APersonId) {
    TSicknessSettings result;
    TContractPerson person;
    if (FPersons->FindPerson(APersonId, person)) result.BirthDate = person.BirthDate;
    for (const TEmploymentContract& contract : PersonContracts(APersonId)) {
        result.Periods.push_back({contract.StartDate, contract.EndDate, contract.NoWaitingPeriod});
        if (contract.SicknessInsuredFrom != 0 && contract.SicknessInsuredFrom < contract.StartDate)
            result.Periods.push_back({contract.SicknessInsuredFrom, contract.StartDate - 1, false});
        if (contract.PreviousSickDays > 0)
            result.Previous.push_back({YearOf(contract.StartDate), contract.PreviousSickDays, false});
    }
    for (const TPayrollOpening& opening : PersonOpenings(APersonId)) {
        if (opening.SickPayDays > 0) result.Previous.push_back({opening.Year, opening.SickPayDays, true});
        // Strictly greater, so on a tie the earlier opening in list order is kept.
        if (opening.HasIncapacity() && opening.DayBeforeTransition() > result.PriorIncapacityTo) {
            result.PriorIncapacityFrom = opening.IncapacityFrom;
            result.PriorIncapacityTo = opening.DayBeforeTransition();
            result.PriorBenefitDays = opening.BenefitDays;
            result.PriorBenefitZus = opening.BenefitFromZus;
        }
    }
    return result;
}

std::vector<TAbsenceDay> TPayrollRepository::ComputeAbsenceDays(int32_t APersonId,
                                                                const std::vector<TPayrollItem>& AItems,
                                                                const std::vector<TAbsence>& AAbsences) {
    // With no absences nothing is classified and no contracts or schedule are loaded.
    if (AAbsences.empty()) return {};
    std::vector<TAbsenceDay> days = TAbsenceCalc::Classify(AAbsences, SicknessSettings(APersonId));
    const std::vector<TEmploymentContract> contracts = PersonContracts(APersonId);

    // The span of the classified days, so the schedule is fetched once; with no days earliest
    // stays 0 and the schedule is empty.
    TDate earliest = 0;
    TDate latest = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        const TDate date = DateOf(days[i].Date);
        if (i == 0 || date < earliest) earliest = date;
        if (i == 0 || date > latest) latest = date;
    }
    const std::vector<TScheduleDay> schedule =
        earliest != 0 ? GetSchedule(APersonId, earliest, latest) : std::vector<TScheduleDay>();

    // Caches of this call only.
    std::map<int32_t, std::vector<TEmploymentChange>> changesByContract;
    std::map<int32_t, Money> leaveRateByAbsence;
    // Loads each contract's changes at most once during this call.
    auto termsOn = [&](const TEmploymentContract& AContract, TDate ADate) {
        auto found = changesByContract.find(AContract.Id);
        if (found == changesByContract.end())
            found = changesByContract.emplace(AContract.Id, GetChanges(AContract.Id)).first;
        return EmploymentTermsOn(found->second, AContract, ADate);
    };

    for (TAbsenceDay& day : days) {
        const TDate date = DateOf(day.Date);
        // With no contract in force the day gets default terms and contract id 0.
        const TEmploymentContract* contract = LastActiveOn(contracts, date);
        const TEmploymentTerms terms = contract ? termsOn(*contract, date) : TEmploymentTerms();
        const bool hourly = contract && contract->PayKind == epkHourly;
        const int32_t contractId = contract ? contract->Id : 0;

        TScheduleDay scheduled;
        // A scheduled day counts its minutes only on a work day kind, otherwise zero hours. An
        // unscheduled day takes the calendar norm for that date scaled to the daily norm, times
        // the work-time fraction: 8 norm hours at a fraction of 0.5 give 4.00.
        if (FindScheduleDay(schedule, date, scheduled)) {
            day.Hours = IsWorkDayKind(scheduled.Kind) ? MinutesToHours(scheduled.Minutes) : Money();
        } else {
            const Money norm = ScaleHoursToDailyNorm(Money(WorkingHoursBetween(date, date)),
                                                     DailyNormMinutes(contractId, date));
            day.Hours = FloatToGrosz(norm.ToDouble() * terms.WorkTimeFraction());
        }

        // Leave-paid days get an hourly rate from the three months before the absence's start
        // month, computed once per absence and shared by all its days. For example, 3000.00 over
        // 480 hours gives 6.25 an hour.
        if (day.Pay == apPaidLeave && IsLeavePayAbsence(day.Kind)) {
            auto cached = leaveRateByAbsence.find(day.AbsenceId);
            if (cached == leaveRateByAbsence.end()) {
                const TAbsence* absence = AbsenceById(AAbsences, day.AbsenceId);
                const TDate reference = absence ? absence->DateFrom : date;
                Money pay;
                Money hours;
                int32_t months = 0;
                LeavePayBase(AItems, contracts, StartOfTheMonth(reference), pay, hours, months);
                const Money rate = hours > Money() ? Money::FromDouble(pay.ToDouble() / hours.ToDouble()) : Money();
                cached = leaveRateByAbsence.emplace(day.AbsenceId, rate).first;
            }
            Money rate = cached->second;
            // With no rate from that history, an hourly contract falls back to its own hourly
            // rate; other contracts keep zero.
            if (rate == Money() && hourly) rate = terms.HourlyRate;
            day.HourRate = rate;
            // Rate times hours, scaled by the day's percentage: 6.25 × 8 hours at 100 gives 50.00.
            day.DailyPay = RoundMoneyToGrosz(MulDivMoney(rate * day.Hours, day.Rate, Money(100)));
        }
    }

    // An optional rule may adjust the leave days after these default amounts are set.
    if (const TPayrollLeavePayProc rule = LeavePayRule()) rule(*this, APersonId, days);

    // The sickness base is skipped without rates or when no day is paid by the employer or by ZUS.
    if (!FRates || CountAbsenceDaysByPay(days, apEmployer) + CountAbsenceDaysByPay(days, apZus) == 0) return days;

    const std::vector<TSicknessBaseMonth> months = SicknessBaseMonths(AItems, contracts);
    // Keyed by the chain's start day, so every day of one chain shares the base and rule found for
    // its first day.
    std::map<int64_t, std::pair<Money, std::string>> baseByChain;
    std::map<int32_t, TPayrollRates> ratesByMonth;
    TDate prevDay = 0;
    bool hasPrevBase = false;
    Money prevBase;
    for (TAbsenceDay& day : days) {
        if (day.Pay != apEmployer && day.Pay != apZus) continue;
        // Only sickness-paid days move prevDay. A gap of at least one full month since the
        // previous such day stops the next chain from taking over the previous base.
        if (prevDay != 0 && FullMonthsBetween(prevDay, day.Date) >= 1) hasPrevBase = false;
        prevDay = day.Date;

        const int64_t key = DayNumber(day.ChainStart);
        Money base;
        std::string rule;
        auto cached = baseByChain.find(key);
        if (cached != baseByChain.end()) {
            base = cached->second.first;
            rule = cached->second.second;
        } else {
            // A new chain soon after an earlier one reuses that chain's base under the art. 43
            // rule instead of recomputing it from the months.
            if (!hasPrevBase) {
                base = SicknessBaseOn(DateOf(day.ChainStart), months, contracts, rule);
            } else {
                base = prevBase;
                rule = RuleArt43;
            }
            baseByChain.emplace(key, std::make_pair(base, rule));
        }
        const TAbsence* absence = AbsenceById(AAbsences, day.AbsenceId);
        // A manual base applies to this day and becomes the base carried to the next chain, but
        // the chain cache keeps the computed one.
        if (absence && absence->ManualBase > Money()) {
            base = absence->ManualBase;
            rule = RuleManual;
        }
        // The next chain continues from the base before the minimum.
        prevBase = base;
        hasPrevBase = true;

        const TDate date = DateOf(day.Date);
        // Year times 100 plus month, so RatesOn runs once per calendar month.
        const int32_t monthKey = YearOf(date) * 100 + MonthOf(date);
        auto rates = ratesByMonth.find(monthKey);
        if (rates == ratesByMonth.end())
            rates = ratesByMonth.emplace(monthKey, RatesOn(StartOfTheMonth(date))).first;
        const TEmploymentContract* contract = LastActiveOn(contracts, date);
        const TEmploymentTerms terms = contract ? TermsOn(*contract, date) : TEmploymentTerms();
        // The floor is the minimum wage less the employee's social share at the contract's work
        // time. Raising the base to it happens after prevBase is set, so the raised value is not
        // carried on.
        const Money minimum = MinimumSicknessBase(rates->second.MinimumWage, SocialInsuredRate(rates->second),
                                                  terms.WorkTimeNumerator, terms.WorkTimeDenominator);
        if (base < minimum) {
            base = minimum;
            rule = RuleArt45;
        }
        day.Base = base;
        day.BaseRule = rule;
        day.DailyPay = DailyAbsencePay(base, day.Rate);
    }
    return days;
}

// One row per distinct year-month of approved items, in order of first appearance. All approved
// items of that month are merged into it.
std::vector<TSicknessBaseMonth> TPayrollRepository::SicknessBaseMonths(const std::vector<TPayrollItem>& AItems,
                                                                       const std::vector<TEmploymentContract>& AContracts) {
    std::vector<int32_t> keys;
    for (const TPayrollItem& item : AItems)
        if (item.PayrollStatus == prsApproved && std::find(keys.begin(), keys.end(), item.YearMonth()) == keys.end())
            keys.push_back(item.YearMonth());

    std::vector<TSicknessBaseMonth> result;
    for (const int32_t key : keys) {
        TSicknessBaseMonth row;
        row.Year = key / 100;
        row.Month = key % 100;
        const TDate monthStart = EncodeDate(row.Year, row.Month, 1);
        const TDate monthEnd = EndOfTheMonth(monthStart);
        TDate minFrom = 0;
        TDate maxTo = 0;
        const TPayrollItem* daysItem = nullptr;
        Money contributions;
        Money socialBase;
        for (const TPayrollItem& item : AItems) {
            if (item.PayrollStatus != prsApproved || item.YearMonth() != key) continue;
            if (item.PeriodFrom != 0) {
                if (minFrom == 0 || item.PeriodFrom < minFrom) minFrom = item.PeriodFrom;
                // The item with the latest period end sets the month's work time; on a tie the
                // later item in list order wins because of >=.
                if (maxTo == 0 || item.PeriodTo >= maxTo) {
                    maxTo = item.PeriodTo;
                    row.WorkTimeNumerator = item.WorkTimeNumerator;
                    row.WorkTimeDenominator = item.WorkTimeDenominator;
                }
            }
            const bool hourly = IsHourlyContract(AContracts, item.ContractId);
            // Only components subject to ZUS and counted in the sickness base enter. Quarterly and
            // annual bonuses are kept with their periods, and the rest are split into fixed and
            // variable by the contract's pay kind.
            for (const TPayComponent& component : item.Components) {
                if (!component.Zus || !component.SicknessBase) continue;
                if (component.BonusPeriod == bnpQuarterly || component.BonusPeriod == bnpAnnual)
                    row.Bonuses.push_back(
                        {component.BonusPeriod, component.ForFrom, component.ForTo, component.Amount, component.Name});
                else if (component.IsFixedAmount(hourly))
                    row.FixedAmount += component.Amount;
                else
                    row.VariableAmount += component.Amount;
            }
            row.FixedDeduction += item.JustifiedDeduction;
            contributions += item.InsuredSocial();
            socialBase += item.SocialBase;
            // The days come from the item with the most required days, and on a tie the one with
            // the most worked days.
            if (!daysItem || item.RequiredDays > daysItem->RequiredDays ||
                (item.RequiredDays == daysItem->RequiredDays && item.WorkedDays > daysItem->WorkedDays))
                daysItem = &item;
        }
        // daysItem is set here because the key came from an approved item of this month.
        row.RequiredDays = daysItem->RequiredDays;
        row.WorkedDays = daysItem->WorkedDays;
        row.JustifiedDays = daysItem->JustifiedDays;
        // A full month needs the periods to start on or before the first day and reach the last
        // day.
        row.FullMonth = minFrom != 0 && minFrom <= monthStart && maxTo >= monthEnd;
        // With no required days recorded, the working days between the period bounds are counted,
        // all as worked.
        if (row.RequiredDays == 0) {
            row.RequiredDays = minFrom != 0 ? WorkingDaysBetween(minFrom, maxTo) : 0;
            row.WorkedDays = row.RequiredDays;
            row.JustifiedDays = 0;
        }
        // Contributions as a percentage of the social base: 137.10 on 1000.00 gives 13.71.
        if (socialBase > Money())
            row.SocialRate = FloatToGrosz(contributions.ToDouble() * 100 / socialBase.ToDouble());
        result.push_back(std::move(row));
    }
    return result;
}

// Uses the contract in force on the date, otherwise the first contract, so the list must not be
// empty. EmployedFrom is filled by TPpkCalc::ObligationDate.
TPayrollRepository::TSicknessSalary TPayrollRepository::SicknessSalaryOn(
    const std::vector<TEmploymentContract>& AContracts, TDate ADate) {
    TSicknessSalary result;
    const TEmploymentContract* active = LastActiveOn(AContracts, ADate);
    result.Contract = active ? *active : AContracts.front();
    result.Terms = TermsOn(result.Contract, ADate);
    result.Salary = MonthlySalaryOf(*this, result.Contract, result.Terms, YearOf(ADate), MonthOf(ADate), ADate);
    TPpkCalc::ObligationDate(AContracts, result.Contract.PersonId, ADate, result.EmployedFrom);
    return result;
}

// Clears the rule, which ComputeSicknessBase then sets; with no contracts the base is zero.
Money TPayrollRepository::SicknessBaseOn(TDate ADate, const std::vector<TSicknessBaseMonth>& AMonths,
                                         const std::vector<TEmploymentContract>& AContracts, std::string& ARule) {
    ARule.clear();
    if (AContracts.empty()) return Money();
    const TSicknessSalary salary = SicknessSalaryOn(AContracts, ADate);
    const TPayrollRates rates = RatesOn(StartOfTheMonth(ADate));
    return ComputeSicknessBase(ADate, AMonths, salary.Salary, salary.Terms.WorkTimeNumerator,
                               salary.Terms.WorkTimeDenominator, SocialInsuredRate(rates), ARule,
                               salary.EmployedFrom);
}

// Looks at the three months before AMonth's month, using approved items only. Variable components
// in the leave pay base are summed. A month's hours are the largest work-plus-overtime of its
// items, not their sum. Months with no approved item are skipped: 160 and 168 hours with one month
// missing give 328 hours over 2 months.
void TPayrollRepository::LeavePayBase(const std::vector<TPayrollItem>& AItems,
                                      const std::vector<TEmploymentContract>& AContracts, TDate AMonth, Money& APay,
                                      Money& AHours, int32_t& AMonths) {
    APay = Money();
    AHours = Money();
    AMonths = 0;
    const TDate monthStart = StartOfTheMonth(AMonth);
    for (int back = 1; back <= 3; ++back) {
        const TDate month = IncMonth(monthStart, -back);
        const int32_t year = YearOf(month);
        const int32_t monthOfYear = MonthOf(month);
        bool counted = false;
        Money monthHours;
        for (const TPayrollItem& item : AItems) {
            if (item.PayrollStatus != prsApproved || item.Year != year || item.Month != monthOfYear) continue;
            counted = true;
            const bool hourly = IsHourlyContract(AContracts, item.ContractId);
            for (const TPayComponent& component : item.Components)
                if (component.InLeavePayBase() && !component.IsFixedAmount(hourly)) APay += component.Amount;
            monthHours = MaxMoney(monthHours, item.WorkHours + item.Overtime50 + item.Overtime100);
        }
        if (!counted) continue;
        ++AMonths;
        AHours += monthHours;
    }
}

// Months are indexed as year × 12 + month − 1, and the twelve before AMonth are taken. The
// periodic bonuses are divided by the number of distinct approved months, including months without
// a bonus: 1200.00 over 12 months gives 100.00.
Money TPayrollRepository::PeriodicBonusAverage(const std::vector<TPayrollItem>& AItems, TDate AMonth) {
    const int32_t index = YearOf(AMonth) * 12 + MonthOf(AMonth) - 1;
    Money sum;
    std::vector<int32_t> months;
    for (const TPayrollItem& item : AItems) {
        const int32_t itemIndex = item.Year * 12 + item.Month - 1;
        if (item.PayrollStatus != prsApproved || itemIndex < index - 12 || itemIndex > index - 1) continue;
        if (std::find(months.begin(), months.end(), itemIndex) == months.end()) months.push_back(itemIndex);
        for (const TPayComponent& component : item.Components)
            if (component.IsPeriodicBonus()) sum += component.Amount;
    }
    if (sum == Money() || months.empty()) return Money();
    return FloatToGrosz(sum.ToDouble() / double(months.size()));
}

// Fills the equivalent for unused leave only when the item's month contains the contract's end
// date.
void TPayrollRepository::LeaveEquivalent(TPayrollPrepareInput& AInput, const TPayrollItem& AItem,
                                         const TEmploymentContract& AContract, const std::vector<TPayrollItem>& AItems) {
    const TDate end = AContract.EndDate;
    if (end == 0 || AItem.Year == 0 || AItem.Month < 1 || AItem.Month > 12) return;
    const TDate monthStart = EncodeDate(AItem.Year, AItem.Month, 1);
    if (monthStart > end || EndOfTheMonth(monthStart) < end) return;

    const std::vector<TEmploymentContract> contracts = PersonContracts(AContract.PersonId);
    for (const TEmploymentContract& other : contracts) {
        if (other.Id == AContract.Id) continue;
        // Another contract starting by the day after the end and still running past it continues
        // the employment, so no equivalent is paid.
        if (other.StartDate <= end + 1 && (other.EndDate == 0 || other.EndDate > end)) return;
    }

    const int32_t year = YearOf(end);
    const TLeaveYear leave = LeaveYearOf(AContract.PersonId, year, AItems, AInput.AbsenceDays);
    // Negative remaining hours are clamped to zero, and zero hours pay nothing.
    const Money hours = MaxMoney(Money(), leave.RemainingHours());
    if (hours <= Money()) return;

    const TEmploymentTerms terms = TermsOn(AContract, end);
    const bool hourly = AContract.PayKind == epkHourly;
    // The monthly base is the salary (zero for hourly) plus the contract's fixed components, plus
    // the variable average and the periodic bonus average added below.
    Money monthly = hourly ? Money() : terms.MonthlySalary;
    for (const TContractPayComponent& component : TPayComponentCatalog::ComponentsOn(Connection(), AContract.Id, end))
        if (component.Fixed) monthly += component.Amount;
    Money pay;
    Money hours3;
    int32_t months = 0;
    LeavePayBase(AItems, contracts, monthStart, pay, hours3, months);
    // The variable pay is averaged over the months found: 900.00 over 3 gives 300.00. An hourly
    // contract without history uses a full month at its rate instead.
    if (months > 0)
        monthly += Money::FromDouble(pay.ToDouble() / months);
    else if (hourly)
        monthly += MonthlySalaryOf(*this, AContract, terms, AItem.Year, AItem.Month, end);
    monthly += PeriodicBonusAverage(AItems, monthStart);

    const int32_t dailyNorm = DailyNormMinutes(AContract.Id, end);
    AInput.EquivalentHours = hours;
    AInput.EquivalentAmount =
        LeaveEquivalentAmount(monthly, year, terms.WorkTimeNumerator, terms.WorkTimeDenominator, hours, dailyNorm);
    // An optional rule may replace the amount, but only when it returns true.
    if (const TPayrollLeaveEquivalentFunc rule = LeaveEquivalentRule()) {
        Money amount;
        if (rule(*this, AContract, year, hourly ? Money() : terms.MonthlySalary, hours, amount))
            AInput.EquivalentAmount = amount;
    }
}
