/*
 * Computes the amount of a granted bonus and the texts that name it on a pay component.
 * ComputeBonus picks a base by the type's method: a fixed amount, a percent of the base salary
 * over the period's months, or SalesBonusAmount over the sorted thresholds with an optional cap.
 * It then reduces that base for the absence days the caller counted with CountBonusAbsenceDays,
 * either in proportion or by forfeiting it. BonusThresholdText and BonusPeriodText describe the
 * result, and BonusComponentName joins them into a name of at most 100 UTF-16 units. No state is
 * kept; salary, sales and day counts come from the caller.
 */
#include "payroll/benefits/uPayrollBonusCalc.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/model/uPayrollCalendar.h"

namespace {

constexpr int MaxComponentNameLength = 100;

// A product or quotient formed in double precision, held to 0.0001 zł (halves to even), then to the grosz.
Money ToGrosz(double value) {
    return RoundMoneyToGrosz(Money::FromDouble(value));
}

// Each tier's percent over the sales within it; sales below the first limit earn nothing. The running
// total stays at four decimals until the last tier.
Money TieredAmount(const std::vector<TBonusThreshold>& sorted, int32_t reached, Money sales) {
    // Worked example with tiers 0 at 2% and 10 000 at 5%, and sales of 15 000. The tiers add 200
    // and then 250, giving 450.00.
    Money total;
    for (int32_t k = 0; k <= reached; ++k) {
        const Money upper = k < reached ? sorted[k + 1].SalesFrom : sales;
        const Money product = (upper - sorted[k].SalesFrom) * sorted[k].Value;
        total = Money::FromDouble(total.ToDouble() + product.ToDouble() / 100);
    }
    return RoundMoneyToGrosz(total);
}

bool IsWholeMonths(TDate from, TDate to) {
    // Whole months means the period starts on day 1 and ends on the last day of its month.
    return DayOf(from) == 1 && DateOf(to) == EndOfTheMonth(to);
}

const char* QuarterNumeral(int month) {
    // Index (month - 1) / 3, so April gives index 1, which is "II". The month must be between 1
    // and 12.
    static const char* const numerals[] = {"I", "II", "III", "IV"};
    return numerals[(month - 1) / 3];
}

}  // namespace

TBonusComputation ComputeBonus(const TBonusType& type, const TBonusGrant& grant, Money baseSalary, Money sales,
                               int32_t absenceDays, int32_t periodDays) {
    TBonusComputation c;
    switch (type.Method) {
        case bmAmount:
            // A positive grant amount overrides the type's Value. A grant amount of 0 falls back
            // to the type's Value.
            c.BaseAmount = grant.Amount > Money() ? grant.Amount : type.Value;
            break;
        case bmPercent: {
            const Money percent = grant.Amount > Money() ? grant.Amount : type.Value;
            // A bonus with no period counts as one month whatever its dates. For example, a
            // quarterly grant of 10% of 6000 over three months gives 1800.00.
            const int32_t months = type.Period == bnpNone ? 1 : BonusPeriodMonths(grant.ForFrom, grant.ForTo);
            c.BaseAmount = ToGrosz(baseSalary.ToDouble() * months * percent.ToDouble() / 100);
            break;
        }
        case bmSales:
            c.Sales = sales;
            // The reached threshold index is written into c.Threshold for BonusThresholdText.
            c.BaseAmount = SalesBonusAmount(type, sales, c.Threshold);
            if (type.MaxAmount > Money() && c.BaseAmount > type.MaxAmount) {
                c.BaseAmount = type.MaxAmount;
                c.Capped = true;
            }
            break;
    }
    c.Amount = c.BaseAmount;
    // Absences reduce the bonus only when the type names reducing kinds and some such day
    // occurred.
    if (!type.AbsenceKinds.Empty() && absenceDays > 0) {
        c.AbsenceDays = absenceDays;
        if (type.AbsenceMode == bamForfeit) {
            // Using max keeps a ForfeitDays of 0 acting as 1.
            if (absenceDays >= std::max(type.ForfeitDays, 1)) {
                c.Amount = Money();
                c.Forfeited = true;
            }
        } else if (periodDays > 0) {
            // For example, a base of 900 with 10 of 30 days absent keeps 20 days and pays 600.00.
            // The kept days never go below 0, and a periodDays of 0 leaves the amount unreduced.
            const int32_t kept = std::max(periodDays - absenceDays, 0);
            c.Amount = ToGrosz(c.BaseAmount.ToDouble() * kept / periodDays);
        }
    }
    if (type.Method == bmSales)
        c.Detail = "sprzedaż " + MoneyText(c.Sales) + ", " + BonusThresholdText(type, c);
    return c;
}

Money BonusBaseSalary(const TEmploymentTerms& terms, TDate referenceDay) {
    // The hourly case multiplies the rate by the month's working-hour norm and by the work-time
    // fraction. For example, 30 × 168 × 1 gives 5040.00.
    if (terms.PayKind != epkHourly) return terms.MonthlySalary;
    const int32_t norm = MonthWorkingHours(YearOf(referenceDay), MonthOf(referenceDay));
    return ToGrosz(terms.HourlyRate.ToDouble() * norm * terms.WorkTimeFraction());
}

Money SalesBonusAmount(const TBonusType& type, Money sales, int32_t& threshold) {
    const std::vector<TBonusThreshold> sorted = TBonusThresholdArrayHelper::Sorted(type.Thresholds);
    threshold = -1;
    // The loop takes the last threshold whose limit is at or below the sales. It stays at -1, and
    // the result is zero, when sales fall below every limit.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].SalesFrom <= sales) threshold = static_cast<int32_t>(i);
    if (threshold < 0) return Money();
    const TBonusThreshold& reached = sorted[threshold];
    // In amount mode the reached threshold's Value is the bonus itself, whatever the sales.
    if (type.SalesValue == bsvAmount) return reached.Value;
    if (type.SalesMode == bsmWhole) return ApplyPercentRate(sales, reached.Value);
    return TieredAmount(sorted, threshold, sales);
}

int32_t BonusPeriodMonths(TDate from, TDate to) {
    // A missing or reversed period counts as one month. Otherwise months are counted inclusively,
    // so November to January of the next year gives 3.
    if (from == 0 || DateOf(from) > DateOf(to)) return 1;
    return (YearOf(to) * 12 + MonthOf(to)) - (YearOf(from) * 12 + MonthOf(from)) + 1;
}

int32_t CountBonusAbsenceDays(const TBonusType& type, const std::vector<TAbsenceDay>& days, TDate from, TDate to) {
    if (type.AbsenceKinds.Empty()) return 0;
    const std::vector<TAbsenceDay> within = AbsenceDaysBetween(days, from, to);
    // Each day between from and to whose kind is in the type's set counts as one.
    return static_cast<int32_t>(std::count_if(within.begin(), within.end(), [&](const TAbsenceDay& d) {
        return type.AbsenceKinds.Contains(d.Kind);
    }));
}

std::string PercentText(Money value) {
    // Up to two decimals, with trailing zeros dropped.
    return FormatCurr("0.##", value) + "%";
}

std::string BonusThresholdText(const TBonusType& type, const TBonusComputation& computation) {
    if (type.Method != bmSales) return {};
    const std::vector<TBonusThreshold> sorted = TBonusThresholdArrayHelper::Sorted(type.Thresholds);
    const int32_t index = computation.Threshold;
    // An index of -1, or one beyond the thresholds, reads as "poniżej progu".
    if (index < 0 || index >= static_cast<int32_t>(sorted.size())) return "poniżej progu";
    const TBonusThreshold& t = sorted[index];
    std::string text;
    if (type.SalesValue == bsvAmount)
        text = "próg od " + MoneyText(t.SalesFrom);
    else if (type.SalesMode == bsmTiered && index > 0)
        text = Format("schodkowo %s-%s", FormatCurr("0.##", sorted[0].Value), PercentText(t.Value));
    else
        text = PercentText(t.Value);
    if (computation.Capped) text += ", limit";
    return text;
}

std::string BonusPeriodText(TBonusPeriod period, TDate from, TDate to) {
    if (from == 0 || to == 0) return {};
    const bool wholeMonths = IsWholeMonths(from, to);
    const int32_t months = BonusPeriodMonths(from, to);
    const int fromMonth = MonthOf(from);
    // A quarter is named only for three whole months starting in January, April, July or October.
    // April to June gives "II kwartał" with the year.
    if (period == bnpQuarterly && wholeMonths && months == 3 && (fromMonth - 1) % 3 == 0)
        return Format("%s kwartał %d", QuarterNumeral(fromMonth), YearOf(from));
    // A year is named only for the whole of one calendar year.
    if (period == bnpAnnual && wholeMonths && fromMonth == 1 && MonthOf(to) == 12 && YearOf(to) == YearOf(from))
        return Format("rok %d", YearOf(from));
    // A single whole month gets a month-and-year text. Any other period is shown as its two dates.
    if (wholeMonths && months == 1) return MonthYearText(YearOf(from), fromMonth);
    return DateText(from) + " - " + DateText(to);
}

std::string BonusComponentName(const TBonusType& type, const TBonusGrant& grant, const std::string& detail) {
    const std::string period = BonusPeriodText(type.Period, grant.ForFrom, grant.ForTo);
    std::string name = period.empty() ? type.Name : Format("%s za %s", type.Name, period);
    // The 3 counts " (" and ")". The detail is dropped when it would not fit, and Utf16Left then
    // cuts any name longer than 100 units.
    if (!detail.empty() && Utf16Length(name) + Utf16Length(detail) + 3 <= MaxComponentNameLength)
        name = Format("%s (%s)", name, detail);
    return Utf16Left(name, MaxComponentNameLength);
}
