// The arithmetic of the social benefits fund (declared in uSocialFund.h).
#include <algorithm>

#include "core/Format.h"
#include "foundation/uAppDateText.h"
#include "payroll/benefits/uSocialFund.h"

namespace {

// WriteOffPercent is the 37.5 % the trailing comment names; FirstInstallmentPercent is the 75 % of
// the basic write-off that TransferReminderText asks to be paid by the end of May. Both rates go
// through ApplyPercentRate.
const Money WriteOffPercent = Money::FromUnits(375000);  // 37.5 % of the base wage
const Money FirstInstallmentPercent = Money(75);

}  // namespace

// Builds a new year record that creates the fund and derives its per-FTE write-off from the base
// wage. Employees, Increase and OpeningBalance keep their defaults, so a summary built from it
// uses the computed head count.
TSocialFundYear TSocialFundYear::Make(int32_t companyId, int32_t year, Money baseWage) {
    TSocialFundYear f;
    f.CompanyId = companyId;
    f.Year = year;
    f.CreatesFund = true;
    f.BaseWage = baseWage;
    f.WriteOffPerEmployee = BasicWriteOffPerEmployee(baseWage);
    return f;
}

// Only one year has a built-in wage. Every other year gives an empty Money, which callers treat as
// no known wage.
Money BuiltInSocialFundBaseWage(int32_t year) {
    return year == 2026 ? Money::FromUnits(78'486'000) : Money();
}

// The provider's figure is rounded to grosz first and used only when it is above zero. A null
// provider, or a zero or negative answer, falls back to the built-in table.
Money SocialFundBaseWageFor(int32_t year, ISocialFundBaseWageProvider* provider) {
    if (provider) {
        const Money wage = RoundMoneyToGrosz(provider->SocialFundBaseWage(year));
        if (wage > Money()) return wage;
    }
    return BuiltInSocialFundBaseWage(year);
}

Money BasicWriteOffPerEmployee(Money baseWage) {
    return ApplyPercentRate(baseWage, WriteOffPercent);
}

// This is the end of the first-instalment window in TransferReminderText. A transfer dated on this
// day still counts toward the first instalment.
TDate FirstInstallmentDeadline(int32_t year) {
    return EncodeDate(year, 5, 31);
}

// This is the deadline for the whole write-off. After it, TransferReminderText reports any
// outstanding amount as overdue.
TDate FullTransferDeadline(int32_t year) {
    return EncodeDate(year, 9, 30);
}

// Sums the fractions of every period covering the day, with both ends inclusive and DateTo 0
// meaning open-ended. Overlapping periods add up, so two half-time contracts on the same day give
// 1.0.
double FteOn(const std::vector<TSocialFundFtePeriod>& periods, TDateTime date) {
    const TDate day = DateOf(date);
    double fte = 0;
    for (const TSocialFundFtePeriod& p : periods)
        if (p.DateFrom <= day && (p.DateTo == 0 || p.DateTo >= day)) fte += p.Fraction;
    return fte;
}

// Weights each period by the days it covers in the month and divides by the month's length.
// Example: a 0.5 period with no end, starting on the 16th of a 30-day month, gives 0.5 × 15 / 30 =
// 0.25. A period wholly before or after the month gives end < start and adds nothing.
double FteInMonth(const std::vector<TSocialFundFtePeriod>& periods, int32_t year, int32_t month) {
    const TDate first = EncodeDate(year, month, 1);
    const TDate last = EncodeDate(year, month, DaysInAMonth(year, month));
    double weighted = 0;
    for (const TSocialFundFtePeriod& p : periods) {
        const TDate start = std::max(first, p.DateFrom);
        const TDate end = p.DateTo != 0 && p.DateTo < last ? p.DateTo : last;
        if (end >= start) weighted += p.Fraction * (end - start + 1);
    }
    return weighted / (last - first + 1);
}

// Takes the plain mean of the twelve monthly values, rounded to grosz. A full-time contract
// covering only the first six months gives 6 / 12 = 0.5.
Money AverageFte(const std::vector<TSocialFundFtePeriod>& periods, int32_t year) {
    double sum = 0;
    for (int32_t month = 1; month <= 12; ++month) sum += FteInMonth(periods, year, month);
    return RoundMoneyToGrosz(Money::FromDouble(sum / 12));
}

// Write-off figures are filled only when the year is stored and creates the fund; otherwise
// BasicWriteOff, Increase and FirstInstallment keep their defaults. The balance parts are gathered
// in every case. A stored Employees above zero overrides the computed average. Example: 2.5 FTE at
// 1000.00 per FTE gives 2500.00, with a first instalment of 1875.00.
TSocialFundSummary TSocialFundSummary::Make(const TSocialFundYear& fund, bool configured,
                                            Money employeesComputed, Money employeesOnJanuary,
                                            const std::vector<TSocialFundEntry>& entries, Money benefits) {
    TSocialFundSummary s;
    s.Year = fund.Year;
    s.Configured = configured;
    s.CreatesFund = configured && fund.CreatesFund;
    s.EmployeesOnJanuary = employeesOnJanuary;
    s.EmployeesComputed = employeesComputed;
    s.Employees = fund.Employees > Money() ? fund.Employees : employeesComputed;
    s.WriteOffPerEmployee = fund.WriteOffPerEmployee;
    if (s.CreatesFund) {
        s.BasicWriteOff = RoundMoneyToGrosz(s.Employees * s.WriteOffPerEmployee);
        s.Increase = fund.Increase;
        s.FirstInstallment = ApplyPercentRate(s.BasicWriteOff, FirstInstallmentPercent);
    }
    s.OpeningBalance = fund.OpeningBalance;
    s.Benefits = benefits;
    TDate byMay = 0;  // a year the calendar cannot hold counts no transfer by May rather than raising
    TryEncodeDate(fund.Year, 5, 31, byMay);
    // Each entry adds to the total of its kind. A transfer dated on or before the end of May also
    // counts toward the first instalment. Kinds other than the three listed add to nothing.
    for (const TSocialFundEntry& e : entries) {
        switch (e.Kind) {
            case sfeTransfer:
                s.Transferred += e.Amount;
                if (DateOf(e.EntryDate) <= byMay) s.TransferredByMay += e.Amount;
                break;
            case sfeIncome:
                s.OtherIncome += e.Amount;
                break;
            case sfeExpense:
                s.OtherExpenses += e.Amount;
                break;
        }
    }
    return s;
}

Money TSocialFundSummary::WriteOffDue() const {
    return BasicWriteOff + Increase;
}

// Clamped at zero, so transfers beyond the amount due never show as a negative outstanding amount.
Money TSocialFundSummary::WriteOffOutstanding() const {
    return MaxMoney(Money(), WriteOffDue() - Transferred);
}

// Example: opening 100, transferred 2500, other income 50, benefits 1800 and expenses 20 give a
// balance of 830.
Money TSocialFundSummary::Balance() const {
    return OpeningBalance + Transferred + OtherIncome - Benefits - OtherExpenses;
}

// Silent unless the fund is created, today falls in its year and something is due. In the May
// window it checks May transfers against the first instalment. From June to the September deadline
// it checks all transfers against the first instalment, then the remainder. After that it reports
// an overdue remainder. Before May it returns nothing. Example: in June, with a first instalment
// of 1875.00 and 1000.00 transferred, the overdue-instalment text is returned.
std::string TransferReminderText(const TSocialFundSummary& summary, TDateTime today) {
    const TSocialFundSummary& s = summary;
    if (!s.CreatesFund || YearOf(today) != s.Year || s.WriteOffDue() <= Money()) return {};
    const TDate day = DateOf(today);
    const TDate mayFirst = EncodeDate(s.Year, 5, 1);
    const TDate byMay = FirstInstallmentDeadline(s.Year);
    const TDate bySeptember = FullTransferDeadline(s.Year);
    const Money outstanding = s.WriteOffOutstanding();
    if (day >= mayFirst && day <= byMay && s.TransferredByMay < s.FirstInstallment)
        return Format(
            "ZFŚS %d: do %s wpłać na rachunek funduszu co najmniej 75%% odpisu podstawowego (%s) - "
            "wpłacono %s.",
            s.Year, AppDateText::DateText(byMay), MoneyText(s.FirstInstallment),
            MoneyText(s.TransferredByMay));
    const bool beforeSeptemberDeadline = day > byMay && day <= bySeptember;
    if (beforeSeptemberDeadline && s.Transferred < s.FirstInstallment)
        return Format("ZFŚS %d: zaległa I rata odpisu - do %s należało wpłacić %s, wpłacono %s.", s.Year,
                      AppDateText::DateText(byMay), MoneyText(s.FirstInstallment), MoneyText(s.Transferred));
    // Reached only once the first instalment is covered, so a remainder reminder never hides an
    // unpaid first instalment.
    if (outstanding > Money() && beforeSeptemberDeadline)
        return Format("ZFŚS %d: do %s wpłać pozostały odpis z zwiększeniami - %s.", s.Year,
                      AppDateText::DateText(bySeptember), MoneyText(outstanding));
    // Past the September deadline any outstanding amount is reported. The first-instalment check
    // no longer applies then.
    if (outstanding > Money() && day > bySeptember)
        return Format("ZFŚS %d: zaległa wpłata odpisu (termin %s) - %s.", s.Year,
                      AppDateText::DateText(bySeptember), MoneyText(outstanding));
    return {};
}

// With a statement, the first threshold in sorted order whose IncomeTo is zero (no bound) or at
// least the income gives its amount; if none matches, there is no right. Without a statement, the
// result is zero when the type says no right, otherwise the smallest amount. Example: thresholds
// "to 2000 → 500" then "unbounded → 300" with income 2500 return 300.
Money SuggestBenefitAmount(const TSocialBenefitType& type, bool hasStatement, Money incomePerPerson,
                           std::string& reason) {
    const std::vector<TSocialBenefitThreshold> thresholds =
        TSocialBenefitThresholdArrayHelper::Sorted(type.Thresholds);
    if (thresholds.empty()) {
        reason = "rodzaj świadczenia bez progów - kwota wpisywana przy przyznaniu";
        return Money();
    }
    if (hasStatement) {
        for (const TSocialBenefitThreshold& t : thresholds) {
            if (t.IncomeTo != Money() && t.IncomeTo < incomePerPerson) continue;
            const std::string bound =
                t.IncomeTo == Money() ? "bez górnej granicy" : "do " + MoneyText(t.IncomeTo);
            reason = Format("dochód na osobę %s - próg %s", MoneyText(incomePerPerson), bound);
            return t.Amount;
        }
        reason = Format("dochód na osobę %s powyżej progów regulaminu - bez prawa do świadczenia",
                        MoneyText(incomePerPerson));
        return Money();
    }
    if (type.NoStatement == snsNoRight) {
        reason = "brak oświadczenia o dochodach - bez prawa do świadczenia (regulamin)";
        return Money();
    }
    reason = "brak oświadczenia o dochodach - najniższa kwota z progów";
    Money lowest = thresholds.front().Amount;
    // The minimum is taken over every threshold, so the sort order does not change it.
    for (const TSocialBenefitThreshold& t : thresholds) lowest = MinMoney(lowest, t.Amount);
    return lowest;
}

// With today in year Y, a statement of Y-6 or earlier gets the limitation reason. A statement of
// an earlier year gets the second reason only when the person has no grants. The current or a
// later year gives an empty string.
std::string StatementReviewReason(const TSocialIncomeStatement& statement, bool hasGrants, TDateTime today) {
    const int32_t year = YearOf(today);
    if (statement.Year <= year - 6)
        return Format("upłynęło %d lat od końca roku (przedawnienie składek i podatku)", 5);
    if (statement.Year < year && !hasGrants) return "rok minął - bez świadczeń przyznanych w tym roku";
    return {};
}

// Previous and used are floored at zero before they are taken from the limit, and the result lies
// between zero and amount. Example: if the limit less previous and used leaves 300, an amount of
// 500 yields 300 and 200 yields 200. Once they reach the limit, nothing is exempt.
Money PitExemptPart(Money amount, Money previous, Money used) {
    const Money left = SocialFundPitExemptLimit - MaxMoney(Money(), previous) - MaxMoney(Money(), used);
    return MaxMoney(Money(), MinMoney(amount, left));
}

// RequireEmploymentInMonth appends this text to its refusal for persons without an employment
// contract in the month.
std::string RetireeBenefitNote() {
    return Format(
        "Emerytom i rencistom - byłym pracownikom - świadczenia z funduszu przyznaje się poza programem: "
        "zwolnienie z PIT do %s w roku (art. 21 ust. 1 pkt 38 ustawy o PIT), od nadwyżki zryczałtowany "
        "podatek 10%% (art. 30 ust. 1 pkt 4, PIT-8AR).",
        MoneyText(Money(4500)));
}
