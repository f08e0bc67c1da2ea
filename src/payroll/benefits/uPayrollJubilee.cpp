/*
 * Jubilee arithmetic and checks. Seniority is counted in whole calendar years and months by
 * stepping with IncMonth, with the leftover in days, then normalised with 30-day months and
 * 12-month years. SeniorityOfPeriods clips the periods to a day through CountedPeriods, merges
 * overlapping or adjacent ones, and adds each run's SeniorityBetween. DateReaching works the other
 * way, from seniority held to the day a threshold is complete. The validators test in a fixed
 * order and return the first failure, and no state is shared between the functions.
 */
#include "payroll/benefits/uPayrollJubilee.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"

namespace {

// Upper bound on the years of both thresholds and awards in the validators.
constexpr int32_t MaxYears = 70;
constexpr int MaxEmployerLength = 200;
constexpr int MaxNotesLength = 500;
const Money MinPercent = Money::FromUnits(100);  // 0.01 %: the smallest percent the table stores
// Upper bound on a threshold's percent, compared as Money(1000), i.e. 1000 %.
constexpr int MaxPercent = 1000;

struct TPeriod {
    TDate From;
    TDate To;
};

std::string NotesTooLong() {
    return Format("Uwagi - najwyżej %d znaków.", MaxNotesLength);
}

bool IsValidPayMonth(int32_t year, int32_t month) {
    return year >= 2000 && year <= 2099 && month >= 1 && month <= 12;
}

// The periods that count up to `day`, each clipped to it, ordered by start (equal starts keep their order).
std::vector<TPeriod> CountedPeriods(const std::vector<TDate>& starts, const std::vector<TDate>& ends, TDate day) {
    std::vector<TPeriod> periods;
    for (size_t i = 0; i < starts.size(); ++i) {
        const TDate from = DateOf(starts[i]);
        if (from == 0 || from > day) continue;
        const TDate end = i < ends.size() ? DateOf(ends[i]) : 0;
        const TDate to = end == 0 ? day : std::min(end, day);
        if (from > to) continue;
        periods.push_back({from, to});
    }
    std::stable_sort(periods.begin(), periods.end(), [](const TPeriod& a, const TPeriod& b) { return a.From < b.From; });
    return periods;
}

}  // namespace

TSeniority TSeniority::Make(int32_t years, int32_t months, int32_t days) {
    return {years, months, days};
}

// Days are carried before months so that their carry can still push months past 11. For example,
// 0y 11m 45d becomes 0y 12m 15d and then 1y 0m 15d.
TSeniority TSeniority::Normalized() const {
    TSeniority s = *this;
    if (s.Days >= 30) {
        s.Months += s.Days / 30;
        s.Days %= 30;
    }
    if (s.Months > 11) {
        s.Years += s.Months / 12;
        s.Months %= 12;
    }
    return s;
}

TSeniority TSeniority::Add(const TSeniority& other) const {
    return Make(Years + other.Years, Months + other.Months, Days + other.Days).Normalized();
}

// Finds the remainder (years minus the seniority held) by borrowing 30 days and 12 months, then
// steps from date by calendar years, months and days. It subtracts one day because date itself is
// the first day of service. Example: held 24y 3m 10d, years 25, gives a remainder of 0y 8m 20d;
// from 2024-01-01, +8 months is 2024-09-01, and +19 days is 2024-09-20.
TDate TSeniority::DateReaching(TDate date, int32_t years) const {
    const TSeniority held = Normalized();
    int32_t restYears = years - held.Years;
    int32_t restMonths = -held.Months;
    int32_t restDays = -held.Days;
    if (restDays < 0) {
        restDays += 30;
        --restMonths;
    }
    if (restMonths < 0) {
        restMonths += 12;
        --restYears;
    }
    const TDate from = DateOf(date);
    // When the seniority held already reaches or passes years, the threshold is complete before
    // date, and the day before date is returned.
    if (restYears < 0 || (restYears == 0 && restMonths == 0 && restDays == 0)) return IncDay(from, -1);
    return IncDay(IncMonth(IncMonth(from, restYears * 12), restMonths), restDays - 1);
}

TJubileeAward TJubileeAward::Normalized() const {
    TJubileeAward a = *this;
    a.RightDate = DateOf(RightDate);
    a.Notes = Trim(Notes);
    a.Amount = RoundMoneyToGrosz(Amount);
    a.BaseSalary = RoundMoneyToGrosz(BaseSalary);
    return a;
}

std::string TJubileeAward::Text() const {
    return Format("Nagroda jubileuszowa za %d lat pracy", Years);
}

std::vector<TJubileeThreshold> TJubileeThresholdArrayHelper::Sorted(const std::vector<TJubileeThreshold>& thresholds) {
    std::vector<TJubileeThreshold> sorted = thresholds;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TJubileeThreshold& a, const TJubileeThreshold& b) { return a.Years < b.Years; });
    return sorted;
}

// Steps start forward 12 months at a time while the result stays on or before the day after last,
// then month by month from that anchor, and counts the rest in days. Example: 2020-01-15 to
// 2021-03-14 has end 2021-03-15, giving 1 year to anchor 2021-01-15, then 2 months to 2021-03-15
// and 0 days, so 1y 2m 0d.
TSeniority SeniorityBetween(TDate first, TDate last) {
    const TDate start = DateOf(first);
    if (start == 0 || DateOf(last) < start) return {};
    const TDate end = IncDay(DateOf(last), 1);
    int32_t years = 0;
    while (IncMonth(start, (years + 1) * 12) <= end) ++years;
    const TDate anchor = IncMonth(start, years * 12);
    int32_t months = 0;
    while (IncMonth(anchor, months + 1) <= end) ++months;
    const int32_t days = DaysBetween(end, IncMonth(anchor, months));
    return TSeniority::Make(years, months, days).Normalized();
}

TSeniority SeniorityOfPeriods(const std::vector<TDate>& starts, const std::vector<TDate>& ends, TDate day) {
    const std::vector<TPeriod> periods = CountedPeriods(starts, ends, DateOf(day));
    TSeniority total;
    // A period joins the current run when it starts no later than the day after the run's end. So
    // periods ending on the 31st and starting on the 1st merge, and overlaps are not counted
    // twice. Separate runs are measured apart and their partial months add as days with the 30-day
    // carry.
    for (size_t i = 0; i < periods.size();) {
        TPeriod run = periods[i++];
        while (i < periods.size() && periods[i].From <= IncDay(run.To, 1)) run.To = std::max(run.To, periods[i++].To);
        total = total.Add(SeniorityBetween(run.From, run.To));
    }
    return total;
}

// For example, base 6000.00 and percent 75.00 give 4500.00.
Money JubileeAwardAmount(Money base, Money percent) {
    return RoundMoneyToGrosz(Money::FromDouble((base * percent).ToDouble() / 100));
}

// For each threshold, checks the years range, then the percent range, then duplicate years against
// the earlier entries, so the later of two equal entries is the one reported.
TPayrollValidationResult ValidateJubileeThresholds(const std::vector<TJubileeThreshold>& thresholds) {
    using R = TPayrollValidationResult;
    for (size_t i = 0; i < thresholds.size(); ++i) {
        const TJubileeThreshold& t = thresholds[i];
        if (t.Years <= 0 || t.Years > MaxYears) return R::Fail(pfNone, "Lata stażu progu - od 1 do 70.");
        // Below 0.01 % the stored two-decimal percent would read 0, so it fails like 0 itself.
        if (t.Percent < MinPercent || t.Percent > Money(MaxPercent))
            return R::Fail(pfNone, Format("Próg %d lat: procent wynagrodzenia - od 0,01 do 1000.", t.Years));
        for (size_t j = 0; j < i; ++j)
            if (thresholds[j].Years == t.Years)
                return R::Fail(pfNone, Format("Próg %d lat jest wpisany dwa razy.", t.Years));
    }
    return R::Ok();
}

TPayrollValidationResult ValidateSeniorityPeriod(const TSeniorityPeriod& period) {
    using R = TPayrollValidationResult;
    if (period.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    const TDate from = DateOf(period.DateFrom);
    const TDate to = DateOf(period.DateTo);
    if (from == 0 || to == 0)
        return R::Fail(pfDateFrom, "Podaj pierwszy i ostatni dzień wcześniejszego zatrudnienia.");
    if (from > to) return R::Fail(pfDateTo, "Koniec okresu zatrudnienia jest wcześniejszy niż początek.");
    if (Utf16Length(Trim(period.Employer)) > MaxEmployerLength)
        return R::Fail(pfNone, Format("Pracodawca - najwyżej %d znaków.", MaxEmployerLength));
    if (Utf16Length(Trim(period.Notes)) > MaxNotesLength) return R::Fail(pfNone, NotesTooLong());
    return R::Ok();
}

TPayrollValidationResult ValidateJubileeAward(const TJubileeAward& award) {
    using R = TPayrollValidationResult;
    // Checks run on the normalised copy, so the amount is already rounded to the grosz; 0.004
    // becomes 0.00 and fails the amount test.
    const TJubileeAward a = award.Normalized();
    if (a.PersonId == 0) return R::Fail(pfPerson, "Wybierz pracownika.");
    if (a.Years <= 0 || a.Years > MaxYears) return R::Fail(pfNone, "Podaj próg nagrody (lata stażu).");
    if (a.RightDate == 0) return R::Fail(pfDateFrom, "Podaj dzień nabycia prawa do nagrody.");
    if (a.Amount <= Money()) return R::Fail(pfComponentAmount, "Kwota nagrody musi być większa od zera.");
    if (!IsValidPayMonth(a.PayYear, a.PayMonth))
        return R::Fail(pfMonth, "Podaj miesiąc listy płac, na której nagroda ma być wypłacona.");
    if (Utf16Length(a.Notes) > MaxNotesLength) return R::Fail(pfNone, NotesTooLong());
    return R::Ok();
}

int32_t JubileeThresholdCount(const std::vector<TJubileeThreshold>& list) {
    return static_cast<int32_t>(list.size());
}
void AddJubileeThreshold(std::vector<TJubileeThreshold>& list, const TJubileeThreshold& item) {
    list.push_back(item);
}
void AddSeniorityPeriod(std::vector<TSeniorityPeriod>& list, const TSeniorityPeriod& item) {
    list.push_back(item);
}
int32_t JubileeAwardCount(const std::vector<TJubileeAward>& list) {
    return static_cast<int32_t>(list.size());
}
void AddJubileeAward(std::vector<TJubileeAward>& list, const TJubileeAward& item) {
    list.push_back(item);
}
int32_t IndexOfJubileeAward(const std::vector<TJubileeAward>& list, int32_t id) {
    return IndexOfId(list, id);
}
// Linear scan; returns the first match by person and years.
int32_t IndexOfJubileeAwardFor(const std::vector<TJubileeAward>& list, int32_t personId, int32_t years) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].PersonId == personId && list[i].Years == years) return static_cast<int32_t>(i);
    return -1;
}
