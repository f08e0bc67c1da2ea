// What a jubilee award rests on, computed from the stored data and writing nothing: a person's seniority,
// the day the right to an award arises, the monthly base of the award, and the company's forecast of
// coming and recently missed jubilees with a one-line reminder.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uAppDateText.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/uPayrollRepository.h"

// Seniority over every stored period up to the day before the current employment starts. That
// covers both earlier contracts and earlier employment elsewhere.
TSeniority TPayrollBonusRepository::TSeniorityPeriods::Prior() const {
    return SeniorityOfPeriods(Starts, Ends, CurrentStart - 1);
}

TPayrollBonusRepository::TSeniorityPeriods TPayrollBonusRepository::SeniorityPeriodsOf(int32_t APersonId,
                                                                                         TDate ADay) {
    TSeniorityPeriods result;
    TContractPerson person;
    // An unknown person gets empty periods and CurrentStart 0, which callers read as no current
    // employment.
    if (!Payroll().Persons().FindPerson(APersonId, person)) return result;
    const TDate day = DateOf(ADay);
    for (const TEmploymentContract& contract : Payroll().GetContracts(person.CompanyId, APersonId)) {
        result.Starts.push_back(DateOf(contract.StartDate));
        result.Ends.push_back(DateOf(contract.EndDate));
    }
    // A stored manual start replaces all contracts with one period. It runs from that start to the
    // latest contract end.
    const TDate manualStart = GetSeniorityStart(APersonId);
    if (manualStart != 0) {
        const bool openEnded =
            result.Ends.empty() || std::find(result.Ends.begin(), result.Ends.end(), TDate(0)) != result.Ends.end();
        // The end is left open (0) when any contract is open-ended or the person has no contract.
        // An open end is never compared in max_element, because 0 would lose to any real date.
        const TDate latestEnd = openEnded ? 0 : *std::max_element(result.Ends.begin(), result.Ends.end());
        result.Starts = {manualStart};
        result.Ends = {latestEnd};
    }

    // The employment running on the day starts where no period reaching up to its day before precedes it.
    std::vector<TDate> starts = result.Starts;
    std::sort(starts.begin(), starts.end());
    // This takes the latest start on or before the day. If every start lies after the day, the
    // earliest start is kept. For example, starts 2010-01-01 and 2015-07-01 with the day
    // 2020-05-10 give 2015-07-01.
    TDate current = starts.empty() ? 0 : starts.front();
    for (const TDate start : starts) {
        if (start > day) break;
        current = start;
    }
    // The start is pulled back while some period begins earlier and is open, or ends no earlier
    // than the day before the start. This repeats until nothing moves, since one pull can bring a
    // further period into reach. In the example, a contract ending 2015-06-30 joins the 2015-07-01
    // one and the start becomes 2010-01-01. A gap of even one day would stop the pull.
    for (bool moved = current != 0; moved;) {
        moved = false;
        for (size_t i = 0; i < result.Starts.size(); ++i)
            if (result.Starts[i] < current && (result.Ends[i] == 0 || result.Ends[i] >= current - 1)) {
                current = result.Starts[i];
                moved = true;
            }
    }
    result.CurrentStart = current;

    // Earlier employment counts into seniority, never into the current employment.
    for (const TSeniorityPeriod& period : GetSeniorityPeriods(person.CompanyId, APersonId)) {
        // These are appended only after CurrentStart is fixed. They count in Prior and in
        // Seniority but can never move the current start.
        result.Starts.push_back(period.DateFrom);
        result.Ends.push_back(period.DateTo);
    }
    return result;
}

TSeniority TPayrollBonusRepository::Seniority(int32_t APersonId, TDate ADate) {
    const TSeniorityPeriods periods = SeniorityPeriodsOf(APersonId, ADate);
    // Seniority on the date counts every period, contracts and earlier employment alike.
    return SeniorityOfPeriods(periods.Starts, periods.Ends, DateOf(ADate));
}

TDate TPayrollBonusRepository::JubileeRightDate(int32_t APersonId, int32_t AYears, TDate AToday) {
    // "Today" is the payroll repository's clock, like every stamp of the store.
    const TDate today = DateOf(AToday != 0 ? AToday : Stamp());
    const TSeniorityPeriods periods = SeniorityPeriodsOf(APersonId, today);
    // Without a current employment there is no right date; 0 is returned.
    if (periods.CurrentStart == 0) return 0;
    // The right arises on the day prior seniority plus time served since the current start reaches
    // AYears.
    return periods.Prior().DateReaching(periods.CurrentStart, AYears);
}

Money TPayrollBonusRepository::MonthlySalaryOn(int32_t APersonId, TDate ADate) {
    TEmploymentContract contract;
    if (!GrantContract(APersonId, ADate, contract)) return Money();
    return BonusBaseSalary(Payroll().TermsOn(contract, DateOf(ADate)), DateOf(ADate));
}

Money TPayrollBonusRepository::FixedAllowancesOn(int32_t APersonId, TDate ADate) {
    // The month is one number, year*12+month, so months compare across years. For example, March
    // 2024 gives 24291.
    const int32_t dayMonth = YearOf(ADate) * 12 + MonthOf(ADate);
    const TPayrollItem* latest = nullptr;
    const std::vector<TPayrollItem> items = Payroll().GetPersonItems(APersonId);
    // Read by id: of one month the first met keeps its place.
    for (const TPayrollItem& item : items) {
        const int32_t month = item.Year * 12 + item.Month;
        // Only approved items of the date's month or earlier count.
        if (item.PayrollStatus != prsApproved || month > dayMonth) continue;
        // The strict comparison keeps the first item met when several share a month.
        if (latest == nullptr || month > latest->Year * 12 + latest->Month) latest = &item;
    }
    Money total;
    if (latest == nullptr) return total;
    for (const TPayComponent& component : latest->Components)
        if (component.Kind == pckAllowance && component.Fixed) total += component.Amount;
    return total;
}

Money TPayrollBonusRepository::JubileeBaseOn(int32_t APersonId, TDate ADate) {
    Money base = MonthlySalaryOn(APersonId, ADate);
    TEmploymentContract contract;
    // Allowances are added only when the company's setting asks for them. Without a grant contract
    // on the day, the salary part is already zero.
    if (GrantContract(APersonId, ADate, contract) && GetJubileeWithAllowances(contract.CompanyId))
        base += FixedAllowancesOn(APersonId, ADate);
    return base;
}

Money TPayrollBonusRepository::JubileeEmployerCost(const TContractPerson& APerson, Money AAmount, TDate ADay,
                                                   Money AListAccidentRate) {
    // Without a rates source the employer cost is zero.
    if (!Payroll().Rates()) return Money();
    try {
        const TDate month = StartOfTheMonth(ADay);
        const TPayrollRates rates = Payroll().Rates()->RatesOn(month);
        // The payer's pension and disability percentages plus the accident rate. A positive rate
        // from the list overrides the rate table's accident rate.
        Money percent = rates.PensionPayer + rates.DisabilityPayer +
                        (AListAccidentRate > Money() ? AListAccidentRate : rates.Accident);
        // Labour Fund and FGSP are added only when the person is neither exempt by age in that
        // month nor exempt under the grant contract for it.
        bool exempt = APerson.FundsExemptByAgeOn(month);
        TEmploymentContract contract;
        if (!exempt && GrantContract(APerson.Id, month, contract))
            exempt = Payroll().FundsExemptIn(contract, YearOf(month), MonthOf(month));
        if (!exempt) percent += rates.LaborFund + rates.Fgsp;
        return ApplyPercentRate(AAmount, percent);
    } catch (const EPayrollError&) {
        // Rates missing for a month far ahead must not hide the jubilee itself.
        return Money();
    }
}

std::vector<TJubileeForecast> TPayrollBonusRepository::JubileeForecast(int32_t ACompanyId, TDate AToday,
                                                                       int32_t AMonths) {
    std::vector<TJubileeForecast> rows;
    const TDate today = DateOf(AToday);
    // Rows span from twelve months before today up to AMonths after it.
    const TDate horizon = DateOf(IncMonth(today, AMonths));
    const TDate window = DateOf(IncMonth(today, -12));
    const std::vector<TJubileeThreshold> thresholds =
        TJubileeThresholdArrayHelper::Sorted(GetJubileeThresholds(ACompanyId));
    if (thresholds.empty()) return rows;

    const std::vector<TJubileeAward> awards = GetJubileeAwards(ACompanyId, 0);
    const std::vector<TPayroll> lists = Payroll().GetPayrolls(ACompanyId, 0, 0);
    // With no lists, listAccidentRate stays zero and the rate table's accident rate applies.
    const Money listAccidentRate = lists.empty() ? Money() : lists.front().AccidentRate;  // the newest list's
    std::vector<int32_t> persons;
    // Each person with a contract active today is taken once, however many contracts they have.
    for (const TEmploymentContract& contract : Payroll().GetContracts(ACompanyId, 0))
        if (contract.ActiveOn(today) && !IntegerArrayContains(persons, contract.PersonId))
            persons.push_back(contract.PersonId);

    for (const int32_t personId : persons) {
        TContractPerson person;
        if (!Payroll().Persons().FindPerson(personId, person)) continue;
        const TSeniorityPeriods periods = SeniorityPeriodsOf(personId, today);
        if (periods.CurrentStart == 0) continue;
        const TSeniority prior = periods.Prior();
        for (const TJubileeThreshold& threshold : thresholds) {
            // A stored award, paid or not, settles the jubilee.
            if (IndexOfJubileeAwardFor(awards, personId, threshold.Years) >= 0) continue;
            // The right date is counted from prior seniority and the current start, the same way
            // as JubileeRightDate.
            const TDate right = prior.DateReaching(periods.CurrentStart, threshold.Years);
            // A right date before the current start was already reached in earlier employment. One
            // older than the twelve-month window is no longer forecast.
            if (right < periods.CurrentStart || right < window) continue;
            if (right > horizon) break;  // ascending years: the later thresholds lie further still
            TJubileeForecast row;
            row.PersonId = personId;
            row.PersonName = person.NameLastFirst();
            row.Seniority = SeniorityOfPeriods(periods.Starts, periods.Ends, today);
            row.Years = threshold.Years;
            row.RightDate = right;
            row.Percent = threshold.Percent;
            // The base is taken on the right date, or on today once that date has passed, so
            // overdue rows use today's salary.
            const TDate baseDay = std::max(right, today);
            row.BaseSalary = JubileeBaseOn(personId, baseDay);
            row.Amount = JubileeAwardAmount(row.BaseSalary, row.Percent);
            row.Overdue = right < today;
            // The cost is computed on the same day as the base and falls to zero when that month's
            // rates cannot be read.
            row.EmployerCost = JubileeEmployerCost(person, row.Amount, baseDay, listAccidentRate);
            rows.push_back(std::move(row));
        }
    }
    // Soonest right date comes first, then names in Polish order. Being stable, rows equal in both
    // keep their person and threshold order.
    std::stable_sort(rows.begin(), rows.end(), [](const TJubileeForecast& a, const TJubileeForecast& b) {
        if (a.RightDate != b.RightDate) return a.RightDate < b.RightDate;
        return PolishCompareText(a.PersonName, b.PersonName) < 0;
    });
    return rows;
}

std::string TPayrollBonusRepository::JubileeReminder(int32_t ACompanyId, TDate AToday) {
    // The reminder looks two months ahead. Overdue jubilees from the past twelve months are
    // included as well.
    constexpr int32_t months = 2;
    const std::vector<TJubileeForecast> rows = JubileeForecast(ACompanyId, AToday, months);
    // No rows give an empty string rather than a line with a zero count.
    if (rows.empty()) return {};
    std::vector<std::string> texts;
    for (const TJubileeForecast& row : rows)
        texts.push_back(Format("%s - %d lat, %s%s", row.PersonName, row.Years, AppDateText::DateText(row.RightDate),
                               row.Overdue ? " (termin minął)" : ""));
    return Format("Nagrody jubileuszowe w ciągu %d miesięcy (%d): %s.", months, int32_t(rows.size()),
                  JoinStrings(texts, "; "));
}
