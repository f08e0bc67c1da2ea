/*
 * Computes the monthly sickness base from a pay history. MonthlyPart averages the net pay of
 * qualifying full months among the twelve before the incapacity month, or falls back to the net
 * contract salary. BonusPart then adds quarterly and annual bonuses whose periods end in the
 * twelve months before the current quarter or year, spread over the insured months. Months are
 * compared as one integer index, so every window is a plain integer range. Each step writes the
 * rule text it applied into a string that ComputeSicknessBase extends.
 */
#include "payroll/model/uSicknessBase.h"

#include <algorithm>

#include "core/Format.h"

namespace {

// Consecutive months get consecutive indices across year ends: December 2023 gives 2023 × 12 + 11,
// and January 2024 gives one more.
int32_t MonthIndex(int32_t year, int32_t month) {
    return year * 12 + month - 1;
}
int32_t MonthIndexOf(TDateTime date) {
    return MonthIndex(YearOf(date), MonthOf(date));
}
int32_t MonthIndexOf(const TSicknessBaseMonth& m) {
    return MonthIndex(m.Year, m.Month);
}

// socialRate is a percentage passed to ApplyPercentRate; the result is the amount less that share.
Money LessContributions(Money amount, Money socialRate) {
    return amount - ApplyPercentRate(amount, socialRate);
}

// The amount raised in proportion to the days of justified absence, as if they had been worked.
Money SupplementedForAbsence(Money amount, int32_t worked, int32_t justified) {
    // With no justified days or no worked days the amount is returned unchanged, which also avoids
    // dividing by zero worked days. Example: 3000 with 20 worked and 2 justified days becomes 3000
    // × 22 / 20 = 3300.
    if (justified <= 0 || worked <= 0) return amount;
    return RoundMoneyToGrosz(MulDivMoney(amount, Money(worked + justified), Money(worked)));
}

// count must be positive; the callers pass the size of a non-empty list or a window length forced
// above zero.
Money AverageToGrosz(Money total, int32_t count) {
    return RoundMoneyToGrosz(total / count);
}

bool WorkTimeChanged(const std::vector<TSicknessBaseMonth>& fullMonths, int32_t numerator,
                     int32_t denominator) {
    // Fractions are compared by cross-multiplying in 64 bits, so 1/2 equals 2/4 without division.
    // A month without a denominator never counts as a change, and an unknown current fraction
    // never reports one.
    if (denominator <= 0) return false;
    return std::any_of(fullMonths.begin(), fullMonths.end(), [&](const TSicknessBaseMonth& m) {
        return m.WorkTimeDenominator > 0 &&
               int64_t(m.WorkTimeNumerator) * denominator != int64_t(numerator) * m.WorkTimeDenominator;
    });
}

// The average pay of the months before the incapacity, or the contract salary where they do not tell.
Money MonthlyPart(int32_t m0, const std::vector<TSicknessBaseMonth>& months, Money salary, int32_t numerator,
                  int32_t denominator, Money socialRate, std::string& rule) {
    // The net contract salary is the fallback for both early exits below.
    const Money netSalary = LessContributions(salary, socialRate);
    std::vector<TSicknessBaseMonth> full, qualifying;
    // Only full months within the twelve before the incapacity month count, that is indices m0 −
    // 12 through m0 − 1.
    for (const auto& m : months)
        if (m.FullMonth && MonthIndexOf(m) >= m0 - 12 && MonthIndexOf(m) <= m0 - 1) full.push_back(m);
    if (full.empty()) {
        rule = "wynagrodzenie z umowy za pełny miesiąc (art. 37 - brak pełnego miesiąca zatrudnienia)";
        return RoundMoneyToGrosz(netSalary);
    }
    // A month qualifies when at least half its required days were worked, or when no required days
    // are recorded. Writing 2 × worked ≥ required avoids integer division, so 10 of 21 days fails
    // and 11 of 21 passes.
    for (const auto& m : full)
        if (m.RequiredDays == 0 || 2 * m.WorkedDays >= m.RequiredDays) qualifying.push_back(m);
    if (qualifying.empty()) {
        rule =
            "wynagrodzenie z umowy za pełny miesiąc (art. 38 - w każdym miesiącu przepracowano mniej niż "
            "połowę czasu pracy)";
        return RoundMoneyToGrosz(netSalary);
    }
    const int32_t count = static_cast<int32_t>(qualifying.size());
    // The change is judged over all full months, not only the qualifying ones.
    const bool changed = WorkTimeChanged(full, numerator, denominator);
    Money total;
    // m is a copy, so zeroing its fixed parts leaves the caller's months untouched. After a
    // work-time change only variable pay is averaged, and the current net salary is added on top
    // instead.
    for (auto m : qualifying) {
        if (changed) m.FixedAmount = m.FixedDeduction = Money();  // variable pay only
        total += m.NetAmount(socialRate);
    }
    if (!changed) {
        rule = Format("przeciętne wynagrodzenie z %d mies. przed miesiącem niezdolności (art. 36)", count);
        // Example: three qualifying months netting 4000, 4100 and 4200 give 12300 / 3 = 4100.
        return AverageToGrosz(total, count);
    }
    rule = Format("zmiana etatu - wynagrodzenie z umowy i średnie składniki zmienne z %d mies. (art. 40)",
                  count);
    // The variable average is not rounded on its own; only the sum with the net salary is rounded
    // to the grosz.
    return RoundMoneyToGrosz(netSalary + total / count);
}

// The first month of insurance within the pay history, or of the insurance date when one is given.
int32_t FirstInsuredMonth(const std::vector<TSicknessBaseMonth>& months, int32_t w0, TDateTime insuredFrom) {
    // An insurance date wins. Insurance that starts mid-month makes the next month the first
    // insured one, so 15 March gives April's index and 1 March gives March's.
    if (insuredFrom != 0) return MonthIndexOf(insuredFrom) + (DayOf(insuredFrom) != 1 ? 1 : 0);
    const TSicknessBaseMonth* earliest = nullptr;
    for (const auto& m : months)
        if ((m.RequiredDays > 0 || m.FullMonth) && (!earliest || MonthIndexOf(m) < MonthIndexOf(*earliest)))
            earliest = &m;
    // If no month has required days or is full, or if the earliest such month is full, the window
    // start is returned and the whole window counts. A partial earliest month moves the start to
    // the month after it.
    if (!earliest || earliest->FullMonth) return w0;
    return MonthIndexOf(*earliest) + 1;
}

// The bonuses of one kind paid for periods ending in the window [w0, w1), spread over the insured months
// of the window, less contributions; text receives the kind's rule text when any bonus counted.
Money BonusPart(TBonusPeriod period, int32_t w0, int32_t w1, const std::vector<TSicknessBaseMonth>& months,
                Money socialRate, TDateTime insuredFrom, std::string& text) {
    Money total;
    bool taken = false;
    for (const auto& month : months)
        for (const auto& bonus : month.Bonuses) {
            // Only bonuses of the asked kind that have an end date count. The month a bonus was
            // paid in plays no part; only the month its period ends matters.
            if (bonus.Period != period || bonus.ForTo == 0) continue;
            const int32_t last = MonthIndexOf(bonus.ForTo);
            if (last < w0 || last >= w1) continue;
            const int32_t first =
                bonus.ForFrom != 0 ? MonthIndexOf(bonus.ForFrom) : last - BonusPeriodMonths(period) + 1;
            int32_t worked = 0, justified = 0;
            // The worked and justified days of the history months inside the bonus period are
            // summed, and the bonus is raised for absence just as variable pay is.
            for (const auto& m : months)
                if (MonthIndexOf(m) >= first && MonthIndexOf(m) <= last) {
                    worked += m.WorkedDays;
                    justified += m.JustifiedDays;
                }
            total += SupplementedForAbsence(bonus.Amount, worked, justified);
            taken = true;
        }
    if (!taken) return Money();
    // The divisor counts window months from the later of the window start and the first insured
    // month. In a twelve-month window with insurance from its fourth month it is 9. A count of
    // zero or less falls back to 12.
    int32_t n = w1 - std::max(w0, FirstInsuredMonth(months, w0, insuredFrom));
    if (n <= 0) n = 12;
    const Money share = AverageToGrosz(total, n);
    const bool quarterly = period == bnpQuarterly;
    text = Format("%s %s zł / %d mies. (art. 42 ust. %d)", quarterly ? "premie kwartalne" : "premie roczne",
                  FormatCurr("#,##0.00", total), n, quarterly ? 2 : 3);
    // Contributions come off after the share is averaged and rounded, at the caller's rate rather
    // than any month's own rate.
    return LessContributions(share, socialRate);
}

}  // namespace

// Only when the month had justified absence is fixed pay restored by its deduction and variable
// pay raised. A positive rate on the month overrides the default.
Money TSicknessBaseMonth::NetAmount(Money defaultSocialRate) const {
    Money fixed = FixedAmount, variable = VariableAmount;
    if (JustifiedDays > 0) {
        fixed += FixedDeduction;
        variable = SupplementedForAbsence(variable, WorkedDays, JustifiedDays);
    }
    return LessContributions(fixed + variable, SocialRate > Money() ? SocialRate : defaultSocialRate);
}

Money ComputeSicknessBase(TDateTime incapacityDate, const std::vector<TSicknessBaseMonth>& months,
                          Money salary, int32_t workTimeNumerator, int32_t workTimeDenominator,
                          Money socialRate, std::string& rule, TDateTime insuredFrom) {
    const int32_t m0 = MonthIndexOf(incapacityDate);
    Money base = MonthlyPart(m0, months, salary, workTimeNumerator, workTimeDenominator, socialRate, rule);

    // The quarter starts at month (month − 1) / 3 × 3 + 1, so May gives 4 and December gives 10.
    // Quarterly bonuses come from periods ending in the twelve months before that quarter, and
    // annual ones from the year before the incapacity year.
    const int32_t quarterStart =
        MonthIndex(YearOf(incapacityDate), (MonthOf(incapacityDate) - 1) / 3 * 3 + 1);
    const int32_t yearStart = MonthIndex(YearOf(incapacityDate), 1);
    std::string quarterlyText, annualText;
    const Money bonuses =
        BonusPart(bnpQuarterly, quarterStart - 12, quarterStart, months, socialRate, insuredFrom,
                  quarterlyText) +
        BonusPart(bnpAnnual, yearStart - 12, yearStart, months, socialRate, insuredFrom, annualText);
    // Bonus texts are appended after the monthly rule, each with "; ", only when the bonuses add a
    // positive amount.
    if (bonuses > Money()) {
        base += bonuses;
        for (const auto* text : {&quarterlyText, &annualText})
            if (!text->empty()) rule += "; " + *text;
    }
    return base;
}

Money MinimumSicknessBase(Money minimumWage, Money socialRate, int32_t workTimeNumerator,
                          int32_t workTimeDenominator) {
    // Example: a net minimum of 3000 at work time 1/2 gives 1500.
    if (minimumWage <= Money() || workTimeDenominator <= 0) return Money();
    return RoundMoneyToGrosz(MulDivMoney(LessContributions(minimumWage, socialRate), Money(workTimeNumerator),
                                         Money(workTimeDenominator)));
}

int32_t FullMonthsBetween(TDateTime first, TDateTime second) {
    // The first day never counts itself; counting starts on the day after it.
    if (DateOf(first) == 0) return 0;
    const TDate dayAfter = DateOf(first) + 1, last = DateOf(second);
    if (dayAfter >= last) return 0;
    // Counting begins at that day when it is the first of a month, else at the first of the next
    // month. A month is counted only while its end lies before the second day.
    TDate month = DayOf(dayAfter) == 1 ? dayAfter : IncMonth(StartOfTheMonth(dayAfter), 1);
    int32_t count = 0;
    for (; EndOfTheMonth(month) < last; month = IncMonth(month, 1)) ++count;
    return count;
}
