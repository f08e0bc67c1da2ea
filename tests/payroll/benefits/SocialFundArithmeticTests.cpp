/*
 * Checks the social-fund arithmetic through pure functions that use no store. It covers choosing
 * the base wage from a built-in table or an injected provider, deriving the per-employee write-off
 * and the fund-year proposal, and measuring FTE from dated periods. It also covers summing a year
 * into a summary, the reminder texts, threshold-based benefit suggestions, statement review
 * reasons and the yearly PIT-exempt part. Fixtures such as Fund2025 and Summary2025 feed
 * TSocialFundSummary::Make, whose result the reminder tests then read. Expected strings are the
 * exact user-facing texts, so any wording change in the code under test must be mirrored here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/benefits/uSocialFund.h"

namespace {

// Wraps EncodeDate so cases read as year, month, day; the result is a whole day, and several tests
// add a fraction to it to model a time of day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
// Parses a decimal literal into Money; several cases pass more than two decimals on purpose so
// that rounding to the grosz inside the code under test is exercised.
Money Zl(const char* text) {
    return Money::Parse(text);
}

// Provider that returns one fixed amount for any year and records the year it was last asked
// about, so a test can prove the year is passed through.
class FixedBaseWage : public ISocialFundBaseWageProvider {
public:
    explicit FixedBaseWage(Money wage) : FWage(wage) {}
    Money SocialFundBaseWage(int32_t year) override {
        // Recorded before returning so the assertion after SocialFundBaseWageFor can check which
        // year reached the provider.
        LastYear = year;
        return FWage;
    }
    int32_t LastYear = 0;

private:
    Money FWage;
};

// The built-in table answers only for 2026. A provider whose value stays above zero after rounding
// overrides it for any year shown, and a provider rounding to zero falls back to the built-in
// value, which is itself zero outside 2026.
TEST(SocialFundBaseWage, BuiltInFor2026OnlyAndAProviderAboveZeroWins) {
    EXPECT_EQ(BuiltInSocialFundBaseWage(2026), Zl("7848.60"));
    EXPECT_EQ(BuiltInSocialFundBaseWage(2025), Money());
    EXPECT_EQ(SocialFundBaseWageFor(2026, nullptr), Zl("7848.60"));
    EXPECT_EQ(SocialFundBaseWageFor(2027, nullptr), Money());

    FixedBaseWage indicator(Zl("8100.005"));
    // 8100.005 comes back as 8100.01, so the provider's value is rounded half away from zero
    // before it is returned.
    EXPECT_EQ(SocialFundBaseWageFor(2026, &indicator), Zl("8100.01"));
    EXPECT_EQ(indicator.LastYear, 2026);
    // 2030 has no built-in value, yet the provider's amount still wins, so its answer does not
    // depend on the table.
    EXPECT_EQ(SocialFundBaseWageFor(2030, &indicator), Zl("8100.01"));

    FixedBaseWage none(Zl("0.004"));  // 0 once rounded: the built-in value stands
    EXPECT_EQ(SocialFundBaseWageFor(2026, &none), Zl("7848.60"));
    EXPECT_EQ(SocialFundBaseWageFor(2025, &none), Money());
}

TEST(SocialFundBaseWage, WriteOffIsThirtySevenAndAHalfPercentAndTheProposalCarriesIt) {
    EXPECT_EQ(BasicWriteOffPerEmployee(Zl("7848.60")), Zl("2943.23"));  // 2943.225, half away from zero
    EXPECT_EQ(BasicWriteOffPerEmployee(Money()), Money());

    // Make takes company, year and base wage and derives the write-off from the wage; Id, head
    // count and Version stay at their zero defaults, as for a row not yet stored.
    const TSocialFundYear f = TSocialFundYear::Make(3, 2026, SocialFundBaseWageFor(2026, nullptr));
    EXPECT_EQ(f.Id, 0);
    EXPECT_EQ(f.CompanyId, 3);
    EXPECT_EQ(f.Year, 2026);
    EXPECT_TRUE(f.CreatesFund);
    EXPECT_EQ(f.BaseWage, Zl("7848.60"));
    EXPECT_EQ(f.WriteOffPerEmployee, Zl("2943.23"));
    EXPECT_EQ(f.Employees, Money());
    EXPECT_EQ(f.Version, 0);

    // With no base wage for 2025 the proposal carries a zero write-off rather than failing.
    const TSocialFundYear other = TSocialFundYear::Make(3, 2025, SocialFundBaseWageFor(2025, nullptr));
    EXPECT_EQ(other.BaseWage, Money());
    EXPECT_EQ(other.WriteOffPerEmployee, Money());

    // Both deadlines are fixed days in the fund's own year: the first instalment by the end of
    // May, the full transfer by the end of September.
    EXPECT_EQ(FirstInstallmentDeadline(2025), D(2025, 5, 31));
    EXPECT_EQ(FullTransferDeadline(2025), D(2025, 9, 30));
}

// FteOn reads the FTE of the period covering one day, ignoring the time of day; FteInMonth weighs
// each period by the days it covers in the month.
TEST(SocialFundFte, OnADayAndInAMonth) {
    // From 1 March full time, half time from 1 July (open-ended).
    const std::vector<TSocialFundFtePeriod> periods = {{D(2025, 3, 1), D(2025, 6, 30), 1.0},
                                                       {D(2025, 7, 1), 0, 0.5}};
    // The day before the first period starts, so no FTE counts.
    EXPECT_EQ(FteOn(periods, D(2025, 2, 28)), 0.0);
    // The 0.7 fraction is a time of day; the period still matches on its start day.
    EXPECT_EQ(FteOn(periods, D(2025, 3, 1) + 0.7), 1.0);
    EXPECT_EQ(FteOn(periods, D(2025, 6, 30)), 1.0);
    EXPECT_EQ(FteOn(periods, D(2025, 7, 1)), 0.5);
    // An end of 0 leaves the period open, so any later date still falls in it.
    EXPECT_EQ(FteOn(periods, D(2030, 1, 1)), 0.5);
    EXPECT_EQ(FteInMonth(periods, 2025, 2), 0.0);
    EXPECT_EQ(FteInMonth(periods, 2025, 6), 1.0);
    EXPECT_EQ(FteInMonth(periods, 2025, 7), 0.5);
    // Jan-Feb 0, Mar-Jun 1, Jul-Dec 0.5: 7 / 12 = 0.5833.
    EXPECT_EQ(AverageFte(periods, 2025), Zl("0.58"));

    // A half-time contract from 16 April: 0.5 x 15 / 30 days.
    const std::vector<TSocialFundFtePeriod> halfTime = {{D(2025, 4, 16), 0, 0.5}};
    // April has 30 days and the contract covers days 16 to 30, that is 15 days, so 0.5 x 15 / 30 =
    // 0.25.
    EXPECT_DOUBLE_EQ(FteInMonth(halfTime, 2025, 4), 0.25);
    // Two contracts of one person ending and starting in a month add up by their days.
    const std::vector<TSocialFundFtePeriod> twoContracts = {{D(2024, 1, 1), D(2025, 2, 14), 1.0},
                                                            {D(2025, 2, 15), D(2025, 2, 28), 0.5}};
    // February 2025 has 28 days: 14 at 1.0 and 14 at 0.5 give 21 / 28 = 0.75.
    EXPECT_DOUBLE_EQ(FteInMonth(twoContracts, 2025, 2), (14 * 1.0 + 14 * 0.5) / 28);
}

// AverageFte takes the twelve monthly FTEs, divides their sum by 12 and rounds to two decimals as
// Money, so a short month counts as much as a long one.
TEST(SocialFundFte, AverageWeighsEveryMonthTheSame) {
    // A period starting before the year and left open counts 1.0 in every month.
    EXPECT_EQ(AverageFte({{D(2020, 1, 1), 0, 1.0}}, 2025), Zl("1.00"));
    // Six months at 1.0 out of twelve give 6 / 12 = 0.50.
    EXPECT_EQ(AverageFte({{D(2025, 7, 1), 0, 1.0}}, 2025), Zl("0.50"));
    // Overlapping periods add up: 1.0 + 0.75 in every month averages to 1.75.
    EXPECT_EQ(AverageFte({{D(2025, 1, 1), D(2025, 12, 31), 1.0}, {D(2025, 1, 1), 0, 0.75}}, 2025),
              Zl("1.75"));
    // No periods, or periods only after the year, yield zero rather than an error.
    EXPECT_EQ(AverageFte({}, 2025), Money());
    EXPECT_EQ(AverageFte({{D(2026, 1, 1), 0, 1.0}}, 2025), Money());
    // February alone, 28 of 365 days, still weighs one twelfth: 0.0833 -> 0.08.
    EXPECT_EQ(AverageFte({{D(2025, 2, 1), D(2025, 2, 28), 1.0}}, 2025), Zl("0.08"));
    // 1.5 / 12 = 0.125 exactly: the grosz rounds the half away from zero.
    EXPECT_EQ(AverageFte({{D(2025, 12, 1), 0, 1.5}}, 2025), Zl("0.13"));
}

// Takes Year from the entry's own date, so each entry built here belongs to the year it is dated
// in.
TSocialFundEntry Entry(TSocialFundEntryKind kind, TDate date, const char* amount) {
    TSocialFundEntry e;
    e.Year = YearOf(date);
    e.Kind = kind;
    e.EntryDate = date;
    e.Amount = Zl(amount);
    return e;
}

// Round figures make the summary sums easy to check by hand: a write-off of 2000.00 per employee
// replaces the one derived from the wage, plus an increase of 500.00 and a negative opening
// balance.
TSocialFundYear Fund2025() {
    TSocialFundYear f = TSocialFundYear::Make(1, 2025, Zl("7000.00"));
    f.WriteOffPerEmployee = Zl("2000.00");
    f.Increase = Zl("500.00");
    f.OpeningBalance = Zl("-300.00");
    return f;
}

// With no head count stored on the fund year, the computed FTE 10.25 wins over the January figure
// 9.50. Write-off is 10.25 x 2000.00 = 20500.00, its first instalment 75 % = 15375.00, and the
// amount due is 20500 + 500 = 21000. Of the transfers, the one dated on the May deadline counts
// toward it and the one a day later does not.
TEST(SocialFundSummary, WriteOffFromEmployeesAndEntriesByKindAndDeadline) {
    const std::vector<TSocialFundEntry> entries = {
        Entry(sfeTransfer, D(2025, 5, 31), "10000.00"), Entry(sfeTransfer, D(2025, 6, 1), "2000.00"),
        Entry(sfeIncome, D(2025, 2, 1), "150.00"),      Entry(sfeExpense, D(2025, 3, 1), "40.00"),
        Entry(sfeExpense, D(2025, 8, 1), "60.00"),
    };
    // After the fund year come: whether the year is stored, the computed FTE, the January FTE, the
    // entries and the benefits total.
    const TSocialFundSummary s =
        TSocialFundSummary::Make(Fund2025(), true, Zl("10.25"), Zl("9.50"), entries, Zl("1200.00"));
    EXPECT_EQ(s.Year, 2025);
    EXPECT_TRUE(s.Configured);
    EXPECT_TRUE(s.CreatesFund);
    EXPECT_EQ(s.EmployeesOnJanuary, Zl("9.50"));
    EXPECT_EQ(s.EmployeesComputed, Zl("10.25"));
    EXPECT_EQ(s.Employees, Zl("10.25"));
    EXPECT_EQ(s.BasicWriteOff, Zl("20500.00"));
    EXPECT_EQ(s.FirstInstallment, Zl("15375.00"));
    EXPECT_EQ(s.Increase, Zl("500.00"));
    EXPECT_EQ(s.Transferred, Zl("12000.00"));
    EXPECT_EQ(s.TransferredByMay, Zl("10000.00"));
    EXPECT_EQ(s.OtherIncome, Zl("150.00"));
    EXPECT_EQ(s.OtherExpenses, Zl("100.00"));
    EXPECT_EQ(s.Benefits, Zl("1200.00"));
    EXPECT_EQ(s.WriteOffDue(), Zl("21000.00"));
    // Outstanding is due minus transferred: 21000.00 - 12000.00 = 9000.00.
    EXPECT_EQ(s.WriteOffOutstanding(), Zl("9000.00"));
    EXPECT_EQ(s.Balance(), Zl("10550.00"));  // -300 + 12000 + 150 - 1200 - 100

    // A head count typed into the fund year overrides the computed 3.00 passed below.
    TSocialFundYear byHand = TSocialFundYear::Make(1, 2026, Zl("7848.60"));
    byHand.Employees = Zl("10.50");
    const TSocialFundSummary h = TSocialFundSummary::Make(byHand, true, Zl("3.00"), Money(), {}, Money());
    EXPECT_EQ(h.Employees, Zl("10.50"));
    EXPECT_EQ(h.BasicWriteOff, Zl("30903.92"));     // 10.50 x 2943.23 = 30903.915
    EXPECT_EQ(h.FirstInstallment, Zl("23177.94"));  // 75 % = 23177.94
    EXPECT_EQ(h.WriteOffOutstanding(), Zl("30903.92"));
}

// Whether the year is not stored or is stored with CreatesFund off, the write-off, increase and
// first instalment are zero and no reminder appears. Entries and benefits still sum: -300 + 100 +
// 20 - 30 = -210.
TEST(SocialFundSummary, NoFundStillSumsEntriesAndBenefits) {
    const std::vector<TSocialFundEntry> entries = {Entry(sfeTransfer, D(2025, 4, 1), "100.00"),
                                                   Entry(sfeIncome, D(2025, 4, 2), "20.00")};
    TSocialFundYear stoppedFund = Fund2025();
    stoppedFund.CreatesFund = false;
    struct Case {
        const char* what;
        TSocialFundYear fund;
        bool configured;
    } cases[] = {{"not stored", Fund2025(), false}, {"stored without the fund", stoppedFund, true}};
    for (const Case& c : cases) {
        const TSocialFundSummary s =
            TSocialFundSummary::Make(c.fund, c.configured, Zl("4.00"), Money(), entries, Zl("30.00"));
        EXPECT_EQ(s.Configured, c.configured) << c.what;
        EXPECT_FALSE(s.CreatesFund) << c.what;
        EXPECT_EQ(s.BasicWriteOff, Money()) << c.what;
        EXPECT_EQ(s.Increase, Money()) << c.what;
        EXPECT_EQ(s.FirstInstallment, Money()) << c.what;
        // The per-employee rate is still reported from the fund year even though nothing is
        // written off.
        EXPECT_EQ(s.WriteOffPerEmployee, Zl("2000.00")) << c.what;
        EXPECT_EQ(s.Transferred, Zl("100.00")) << c.what;
        EXPECT_EQ(s.OtherIncome, Zl("20.00")) << c.what;
        EXPECT_EQ(s.Benefits, Zl("30.00")) << c.what;
        EXPECT_EQ(s.Balance(), Zl("-210.00")) << c.what;
        EXPECT_EQ(s.WriteOffOutstanding(), Money()) << c.what;
        EXPECT_EQ(TransferReminderText(s, D(2025, 5, 10)), "") << c.what;
    }
}

// Write-off 20000.00 (10 x 2000.00), first instalment 15000.00, increase 500.00.
TSocialFundSummary Summary2025(std::vector<TSocialFundEntry> entries) {
    TSocialFundYear f = Fund2025();
    // The stored head count of 10 overrides the zero computed and January FTE passed on the next
    // line.
    f.Employees = Zl("10");
    return TSocialFundSummary::Make(f, true, Money(), Money(), entries, Money());
}

// Before May there is no text. From May until the first deadline it asks for the first instalment,
// counting only transfers dated by that deadline. After it, a shortfall is reported as overdue;
// otherwise the rest of the amount due (20500 - 15000 = 5500) is asked for up to the September
// deadline. After that only an overdue remainder shows, and nothing when all is paid or in another
// year.
TEST(SocialFundReminder, WhatIsDueAroundBothDeadlines) {
    const std::vector<TSocialFundEntry> none;
    const std::vector<TSocialFundEntry> mayShort = {Entry(sfeTransfer, D(2025, 5, 31), "14999.99")};
    const std::vector<TSocialFundEntry> juneFull = {Entry(sfeTransfer, D(2025, 6, 1), "15000.00")};
    const std::vector<TSocialFundEntry> mayFull = {Entry(sfeTransfer, D(2025, 5, 31), "15000.00")};
    const std::vector<TSocialFundEntry> oneShort = {Entry(sfeTransfer, D(2025, 5, 20), "15000.00"),
                                                    Entry(sfeTransfer, D(2025, 9, 1), "5499.00")};
    const std::vector<TSocialFundEntry> all = {Entry(sfeTransfer, D(2025, 5, 20), "20500.00")};
    // Common start of the first-instalment text; each case appends the amount paid by the
    // deadline, with a space between thousands and a comma before the grosz.
    const std::string firstDue =
        "ZFŚS 2025: do 31.05.2025 wpłać na rachunek funduszu co najmniej 75% odpisu podstawowego "
        "(15 000,00 zł) - wpłacono ";
    struct Case {
        const char* what;
        const std::vector<TSocialFundEntry>& entries;
        TDateTime today;
        std::string text;
    } cases[] = {
        {"30 April", none, D(2025, 4, 30) + 0.99, ""},
        {"1 May, nothing paid", none, D(2025, 5, 1), firstDue + "0,00 zł."},
        {"31 May, a grosz short", mayShort, D(2025, 5, 31) + 0.5, firstDue + "14 999,99 zł."},
        {"May, paid on 1 June: not yet", juneFull, D(2025, 5, 15), firstDue + "0,00 zł."},
        {"May, first instalment paid", mayFull, D(2025, 5, 15), ""},
        {"June, first instalment short", mayShort, D(2025, 6, 1),
         "ZFŚS 2025: zaległa I rata odpisu - do 31.05.2025 należało wpłacić 15 000,00 zł, wpłacono 14 999,99 "
         "zł."},
        {"June, paid late in full", juneFull, D(2025, 6, 2),
         "ZFŚS 2025: do 30.09.2025 wpłać pozostały odpis z zwiększeniami - 5 500,00 zł."},
        {"30 September", oneShort, D(2025, 9, 30),
         "ZFŚS 2025: do 30.09.2025 wpłać pozostały odpis z zwiększeniami - 1,00 zł."},
        {"1 October", oneShort, D(2025, 10, 1),
         "ZFŚS 2025: zaległa wpłata odpisu (termin 30.09.2025) - 1,00 zł."},
        {"1 October, all paid", all, D(2025, 10, 1), ""},
        {"next year", oneShort, D(2026, 1, 5), ""},
    };
    // Each case builds a fresh summary from its own entries, so cases share no transfers.
    for (const Case& c : cases)
        EXPECT_EQ(TransferReminderText(Summary2025(c.entries), c.today), c.text) << c.what;

    // With no write-off rate and no increase nothing is due, so even after the final deadline no
    // reminder is produced.
    TSocialFundYear nothingDue = Fund2025();
    nothingDue.WriteOffPerEmployee = Money();
    nothingDue.Increase = Money();
    EXPECT_EQ(TransferReminderText(TSocialFundSummary::Make(nothingDue, true, Zl("5"), Money(), {}, Money()),
                                   D(2025, 10, 1)),
              "");
}

// Thresholds are given out of order, and a zero bound means no upper limit. Incomes up to 1000 map
// to 500.00, up to 2000 to 300.00, and anything above to 100.00.
TSocialBenefitType ThreeThresholds(TSocialNoStatementRule rule = snsLowestAmount) {
    TSocialBenefitType t;
    t.Name = "Paczki";
    t.NoStatement = rule;
    t.Thresholds = {{Money(), Zl("100.00")}, {Zl("2000.00"), Zl("300.00")}, {Zl("1000.00"), Zl("500.00")}};
    return t;
}

// SuggestBenefitAmount returns the amount and fills the reason as an output parameter. Bounds are
// inclusive: 1000.00 gets 500.00, while 1000.01 moves up to 300.00. Without a statement, the
// type's rule chooses between the lowest threshold amount (100.00) and zero. A type without
// thresholds suggests zero in both cases shown.
TEST(SocialFundSuggestion, ThresholdsStatementsAndTheNoStatementRule) {
    TSocialBenefitType bounded = ThreeThresholds();
    // Removing the unbounded threshold leaves incomes above 2000 with no match, hence no right to
    // the benefit.
    bounded.Thresholds.erase(bounded.Thresholds.begin());
    TSocialBenefitType noThresholds = ThreeThresholds();
    noThresholds.Thresholds.clear();
    struct Case {
        TSocialBenefitType type;
        bool hasStatement;
        const char* income;
        const char* amount;
        const char* reason;
    } cases[] = {
        {ThreeThresholds(), true, "1000.00", "500.00", "dochód na osobę 1 000,00 zł - próg do 1 000,00 zł"},
        {ThreeThresholds(), true, "0", "500.00", "dochód na osobę 0,00 zł - próg do 1 000,00 zł"},
        {ThreeThresholds(), true, "1000.01", "300.00", "dochód na osobę 1 000,01 zł - próg do 2 000,00 zł"},
        {ThreeThresholds(), true, "5000.00", "100.00",
         "dochód na osobę 5 000,00 zł - próg bez górnej granicy"},
        {bounded, true, "5000.00", "0",
         "dochód na osobę 5 000,00 zł powyżej progów regulaminu - bez prawa do świadczenia"},
        {ThreeThresholds(), false, "0", "100.00", "brak oświadczenia o dochodach - najniższa kwota z progów"},
        {ThreeThresholds(snsNoRight), false, "0", "0",
         "brak oświadczenia o dochodach - bez prawa do świadczenia (regulamin)"},
        {noThresholds, true, "800.00", "0",
         "rodzaj świadczenia bez progów - kwota wpisywana przy przyznaniu"},
        {noThresholds, false, "0", "0", "rodzaj świadczenia bez progów - kwota wpisywana przy przyznaniu"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(SuggestBenefitAmount(c.type, c.hasStatement, Zl(c.income), reason), Zl(c.amount))
            << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
}

// Today falls in 2026. Year 2020 ended more than five years earlier and is flagged for limitation
// whatever its grants. Past years still inside that window are flagged only when they have no
// grants. The current and a later year are not flagged.
TEST(SocialFundStatements, ReviewReasonByYearAndGrants) {
    const std::string limitation = "upłynęło 5 lat od końca roku (przedawnienie składek i podatku)";
    const std::string pastYear = "rok minął - bez świadczeń przyznanych w tym roku";
    struct Case {
        int year;
        bool hasGrants;
        std::string reason;
    } cases[] = {
        {2020, true, limitation}, {2020, false, limitation}, {2021, false, pastYear}, {2021, true, ""},
        {2025, false, pastYear},  {2026, false, ""},         {2027, false, ""},
    };
    for (const Case& c : cases) {
        TSocialIncomeStatement s;
        s.Year = c.year;
        EXPECT_EQ(StatementReviewReason(s, c.hasGrants, D(2026, 3, 15) + 0.5), c.reason) << c.year;
    }
}

// PitExemptPart returns the part of the amount still inside the yearly limit of 1000.00, after the
// exemption used at a previous program and the exemption already used. For example, 800 with 300
// used leaves 700; 800 with 500 + 600 used leaves 0; 250 with 400 + 400 used leaves 200. Negative
// used values count as zero, and a negative amount gives zero.
TEST(SocialFundPitExemption, WhatIsLeftOfTheYearlyLimit) {
    struct Case {
        const char* amount;
        const char* previous;
        const char* used;
        const char* exempt;
    } cases[] = {
        {"800.00", "0", "300.00", "700.00"},      {"800.00", "500.00", "600.00", "0"},
        {"800.00", "-50.00", "-10.00", "800.00"}, {"1500.00", "0", "0", "1000.00"},
        {"250.00", "400.00", "400.00", "200.00"}, {"-20.00", "0", "0", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PitExemptPart(Zl(c.amount), Zl(c.previous), Zl(c.used)), Zl(c.exempt))
            << c.amount << " " << c.previous << " " << c.used;
}

// Compared as exact text, so any change in the note's wording fails this test.
TEST(SocialFundPitExemption, RetireeNote) {
    EXPECT_EQ(
        RetireeBenefitNote(),
        "Emerytom i rencistom - byłym pracownikom - świadczenia z funduszu przyznaje się poza programem: "
        "zwolnienie z PIT do 4 500,00 zł w roku (art. 21 ust. 1 pkt 38 ustawy o PIT), od nadwyżki "
        "zryczałtowany podatek 10% (art. 30 ust. 1 pkt 4, PIT-8AR).");
}

}  // namespace
