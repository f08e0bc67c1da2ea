// The rules of the item calculation that need no database: the three item orders and the main item of a
// month, the year-to-date figures of the context, concurrent contracts, the Labour Fund exemption, the
// approved-results comparison, the approved absence days check, the first day an absence change affects
// and the slot of the bonus and fund grants.
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

// Makes four protected static members callable from the tests. Nothing is constructed; each member
// is called through the class name.
class TRulesProbe : public TPayrollRepository {
public:
    using TPayrollRepository::AbsenceChangeFrom;
    using TPayrollRepository::AddConcurrentContractCosts;
    using TPayrollRepository::AddYearToDateSums;
    using TPayrollRepository::CheckApprovedAbsenceDays;
};

// A stored item of person 1 with the given ids, payroll month and payment day. Only the contract
// varies between tests, and it defaults to 1.
TPayrollItem Item(int32_t id, int32_t payrollId, int32_t year, int32_t month, TDate paid,
                  int32_t contract = 1) {
    TPayrollItem item;
    item.Id = id;
    item.PayrollId = payrollId;
    item.Year = year;
    item.Month = month;
    item.PaymentDate = paid;
    item.ContractId = contract;
    item.PersonId = 1;
    return item;
}

Money Zl(double value) {
    return Money::FromDouble(value);
}

// Returns the message of the EPayrollError the call raises, or an empty string when the call
// passes. Exceptions of other types propagate.
std::string Refusal(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const EPayrollError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// ItemListBefore orders by list id, then by item id. An id of 0 in either place counts as not yet
// stored and sorts last. Equal items give false, so the order is strict. Every case shares one
// payroll month and payment day, so the month and payment orders fall back to the list order.
TEST(PayrollItemOrders, ListIdThenItemIdWithUnsavedLast) {
    const TDate paid = EncodeDate(2025, 3, 10);
    struct Case {
        TPayrollItem A, B;
        bool ListBefore;
    } cases[] = {
        {Item(9, 5, 2025, 3, paid), Item(1, 7, 2025, 3, paid), true},  // list 5 before list 7
        {Item(1, 7, 2025, 3, paid), Item(9, 5, 2025, 3, paid), false},
        {Item(3, 5, 2025, 3, paid), Item(4, 5, 2025, 3, paid), true},   // same list: smaller item
        {Item(1, 0, 2025, 3, paid), Item(9, 7, 2025, 3, paid), false},  // unsaved list last
        {Item(9, 7, 2025, 3, paid), Item(1, 0, 2025, 3, paid), true},
        {Item(0, 5, 2025, 3, paid), Item(9, 5, 2025, 3, paid), false},  // unsaved item last
        {Item(4, 5, 2025, 3, paid), Item(4, 5, 2025, 3, paid), false},  // strict
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPayrollRepository::ItemListBefore(c.A, c.B), c.ListBefore) << c.A.Id << " " << c.B.Id;
        // With equal months and days the list order decides the other two orders as well.
        EXPECT_EQ(TPayrollRepository::ItemMonthBefore(c.A, c.B), c.ListBefore);
        EXPECT_EQ(TPayrollRepository::ItemPaymentBefore(c.A, c.B), c.ListBefore);
    }
}

// December 2024 paid on 10.01 and January 2025 paid on 05.01 come out in opposite orders: by
// payroll month December leads, and by payment day January leads.
TEST(PayrollItemOrders, MonthOrderAndPaymentOrderDisagreeOnALatePayment) {
    // December 2024 paid on 10 January against January 2025 paid on 5 January.
    const TPayrollItem december = Item(1, 9, 2024, 12, EncodeDate(2025, 1, 10));
    const TPayrollItem january = Item(2, 3, 2025, 1, EncodeDate(2025, 1, 5));
    EXPECT_TRUE(TPayrollRepository::ItemMonthBefore(december, january));
    EXPECT_FALSE(TPayrollRepository::ItemPaymentBefore(december, january));
    EXPECT_TRUE(TPayrollRepository::ItemPaymentBefore(january, december));
    // Same day of payment, time of day ignored: the payroll month decides.
    const TPayrollItem lateDay = Item(3, 1, 2025, 2, EncodeDate(2025, 1, 5) + 0.75);
    EXPECT_TRUE(TPayrollRepository::ItemPaymentBefore(january, lateDay));
    // Same month: the earlier payment day first, whatever the lists.
    const TPayrollItem early = Item(4, 8, 2025, 1, EncodeDate(2025, 1, 3));
    // early is on list 8, after january's list 3, yet it leads within their shared month because
    // it was paid earlier, on 03.01.
    EXPECT_TRUE(TPayrollRepository::ItemMonthBefore(early, january));
    // SameMonth ignores the time of day but also compares the year, so January 2025 and January
    // 2024 differ.
    EXPECT_TRUE(TPayrollRepository::SameMonth(EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31) + 0.5));
    EXPECT_FALSE(TPayrollRepository::SameMonth(EncodeDate(2025, 1, 1), EncodeDate(2024, 1, 1)));
}

// An item is main when no stored item of the same month, and of the same contract or person, comes
// before it in list order. first (list 5) leads second (list 7) for contract 1. otherContract
// (list 4) leads both for the person. april is alone in its month.
TEST(PayrollItemOrders, OnlyTheFirstItemOfAMonthIsMain) {
    const TDate paid = EncodeDate(2025, 3, 31);
    const TPayrollItem first = Item(10, 5, 2025, 3, paid, 1);
    const TPayrollItem second = Item(11, 7, 2025, 3, paid, 1);         // same contract, later list
    const TPayrollItem otherContract = Item(12, 4, 2025, 3, paid, 2);  // earlier list, other contract
    const TPayrollItem april = Item(13, 2, 2025, 4, paid, 1);
    const std::vector<TPayrollItem> items{first, second, otherContract, april};
    EXPECT_TRUE(TPayrollRepository::IsMainItemOfContract(first, items));
    EXPECT_FALSE(TPayrollRepository::IsMainItemOfContract(second, items));
    EXPECT_TRUE(TPayrollRepository::IsMainItemOfContract(otherContract, items));
    EXPECT_TRUE(TPayrollRepository::IsMainItemOfContract(april, items));
    // The person's first item of March is the other contract's.
    EXPECT_FALSE(TPayrollRepository::IsMainItemOfPerson(first, items));
    EXPECT_TRUE(TPayrollRepository::IsMainItemOfPerson(otherContract, items));
    // An item not yet stored comes after the stored ones of its month.
    const TPayrollItem fresh = Item(0, 0, 2025, 4, paid, 1);
    EXPECT_FALSE(TPayrollRepository::IsMainItemOfContract(fresh, items));
}

// Each figure takes items and bills by its own rule, traced at the expectations below. The item
// itself is in the list passed in but is always skipped, as its SocialBase of 9999 shows.
TEST(PayrollItemCalculationContext, YearToDateSumsTakeEachSourceByItsOwnYearAndOrder) {
    // The item: March 2025 paid 10.04.2025 on list 5.
    TPayrollItem item = Item(20, 5, 2025, 3, EncodeDate(2025, 4, 10));
    item.SocialBase = Zl(9999);                                             // its own values never count
    TPayrollItem december = Item(1, 1, 2024, 12, EncodeDate(2025, 1, 10));  // tax of 2025, pension of 2024
    december.PensionBase = Zl(1000);
    december.TaxBase = Zl(800);
    december.CopyrightCosts = Zl(50);
    december.ExemptRevenue = Zl(7);
    december.SocialExempt = Zl(3);
    TPayrollItem february = Item(2, 2, 2025, 2, EncodeDate(2025, 3, 10));
    february.PensionBase = Zl(2000);
    february.MaternityPensionBase = Zl(100);
    february.TaxBase = Zl(1500);
    TPayrollItem marchOther = Item(3, 7, 2025, 3, EncodeDate(2025, 4, 2), 2);  // another contract, same month
    marchOther.SocialBase = Zl(400);
    marchOther.PensionBase = Zl(400);
    marchOther.TaxBase = Zl(300);
    marchOther.Pit2Reduction = Zl(50);
    marchOther.Costs = Zl(250);
    marchOther.CopyrightCosts = Zl(100);
    TPayrollItem marchSame = Item(4, 3, 2025, 3, EncodeDate(2025, 4, 1), 1);  // same contract, paid earlier
    marchSame.SocialBase = Zl(600);
    marchSame.Pit2Reduction = Zl(25);
    marchSame.Costs = Zl(250);
    marchSame.CopyrightCosts = Zl(40);
    TPayrollItem later =
        Item(5, 9, 2025, 3, EncodeDate(2025, 4, 20));  // after the item: only the month's base
    later.SocialBase = Zl(70);
    later.TaxBase = Zl(5000);
    later.PensionBase = Zl(5000);

    TContractBill early;  // paid 05.03.2025, mandate
    early.PaymentDate = EncodeDate(2025, 3, 5);
    early.PensionBase = Zl(11);
    early.SocialBase = Zl(12);
    early.InsuranceCode = "011000";
    early.CopyrightCosts = Zl(13);
    early.ExemptRevenue = Zl(14);
    early.Pit2Reduction = Zl(15);
    TContractBill sameMonth = early;  // paid in the item's payroll month after its first days
    sameMonth.PaymentDate = EncodeDate(2025, 3, 28);
    sameMonth.InsuranceCode = "041100";  // not a mandate: no social base of the month
    TContractBill paidWithItem = early;  // paid on the item's payment day in April
    paidWithItem.PaymentDate = EncodeDate(2025, 4, 10);
    paidWithItem.PensionBase = Zl(1);

    TPayrollOpening opening2025;
    opening2025.Year = 2025;
    opening2025.PensionBase = Zl(30000);
    opening2025.TaxBase = Zl(20000);
    opening2025.CopyrightCosts = Zl(500);
    opening2025.ExemptRevenue = Zl(60);
    TPayrollOpening opening2024 = opening2025;
    opening2024.Year = 2024;

    TPayrollCalcContext context;
    TRulesProbe::AddYearToDateSums(context, item, {item, december, february, marchOther, marchSame, later},
                                   {early, sameMonth, paidWithItem}, {opening2025, opening2024});
    // The month's social base sums every other item of March 2025, including later, paid 20.04
    // after the item, plus the 05.03 bill with a mandate code: 400 + 600 + 70 + 12. sameMonth is
    // left out by its code, and paidWithItem falls in April.
    EXPECT_EQ(context.MonthZusBaseOther, Zl(400 + 600 + 70 + 12));
    // Pension base goes by payroll year: december belongs to 2024 and is left out, and later comes
    // after the item. Only the two bills paid in March count, not the one paid on the item's own
    // day. The 2024 opening is ignored.
    EXPECT_EQ(context.YearPensionBaseBefore, Zl(2000 + 100 + 400 + 11 + 11 + 30000));
    // Tax base goes by payment year, so december, paid 10.01.2025, counts: 800 + 1500 + 300 +
    // 20000. Neither marchSame nor the bills hold a tax base.
    EXPECT_EQ(context.YearTaxBaseBefore, Zl(800 + 1500 + 300 + 20000));
    EXPECT_EQ(context.YearCopyrightCostsBefore, Zl(50 + 100 + 40 + 13 * 3 + 500));
    // Among the items only december has exempt revenue. Each bill adds 14, and the 2025 opening
    // adds 60.
    EXPECT_EQ(context.YearExemptBefore, Zl(7 + 14 * 3 + 60));
    // december's SocialExempt counts even though its pension base, of payroll year 2024, does not.
    EXPECT_EQ(context.YearSocialExemptBefore, Zl(3));
    // The PIT-2 reductions of both March items paid in April before the item, plus 15 from only
    // one of the three bills that carry it.
    EXPECT_EQ(context.MonthPit2Before, Zl(50 + 25 + 15));
    EXPECT_EQ(context.MonthCostsBefore, Zl(250 - 40));
}

// The annual costs limit and the standard costs so far are filled only when another contract of
// the same company overlaps the item's contract in time.
TEST(PayrollItemCalculationContext, CostsLimitOnlyWithOverlappingContracts) {
    TPayrollRates rates;
    rates.AnnualCostsLimit = Zl(4500);
    rates.AnnualIncreasedCostsLimit = Zl(5400);
    TEmploymentContract first;
    first.Id = 1;
    first.CompanyId = 1;
    first.StartDate = EncodeDate(2024, 1, 1);
    first.EndDate = EncodeDate(2025, 3, 31);
    TEmploymentContract second = first;  // follows without a gap
    second.Id = 2;
    second.StartDate = EncodeDate(2025, 4, 1);
    second.EndDate = 0;
    second.CostsKind = eckIncreased;
    TEmploymentContract otherCompany = first;
    otherCompany.Id = 3;
    otherCompany.CompanyId = 2;
    otherCompany.EndDate = 0;

    TPayrollItem item = Item(9, 5, 2025, 5, EncodeDate(2025, 5, 31), 2);
    TPayrollItem earlier = Item(1, 1, 2025, 1, EncodeDate(2025, 1, 31), 1);
    earlier.Costs = Zl(300);
    earlier.CopyrightCosts = Zl(50);
    TPayrollOpening opening;
    opening.Year = 2025;
    opening.Costs = Zl(100);

    TPayrollCalcContext none;
    // first ends 31.03 and second starts 01.04. otherCompany overlaps second but belongs to
    // company 2, so both figures stay 0.
    TRulesProbe::AddConcurrentContractCosts(none, item, second, {first, second, otherCompany}, {earlier},
                                            {opening}, rates);
    EXPECT_EQ(none.YearCostsLimit, Money());
    EXPECT_EQ(none.YearStandardCostsBefore, Money());

    TEmploymentContract overlapping = first;  // ends a day after the second starts
    overlapping.EndDate = EncodeDate(2025, 4, 1);
    TPayrollCalcContext both;
    TRulesProbe::AddConcurrentContractCosts(both, item, second, {overlapping, second}, {earlier, item},
                                            {opening}, rates);
    // With a one-day overlap the limit applies, and it is the increased limit because second has
    // eckIncreased.
    EXPECT_EQ(both.YearCostsLimit, Zl(5400));
    EXPECT_EQ(both.YearStandardCostsBefore, Zl(250 + 100));
}

TEST(PayrollFundsExemption, ContractDayAndReturnFromLeave) {
    TEmploymentContract contract;
    contract.FundsExemptTo = EncodeDate(2025, 5, 10);
    EXPECT_TRUE(TPayrollRepository::FundsExemptBy(contract, {}, 2025, 5));
    EXPECT_FALSE(TPayrollRepository::FundsExemptBy(contract, {}, 2025, 6));
    // Cleared so that the cases below depend on the absences alone.
    contract.FundsExemptTo = 0;

    const auto leave = [](TAbsenceKind kind, TDate from, TDate to, TMaternityLeave variant = mlMaternity) {
        TAbsence absence = TAbsence::Make(1, 1, kind, from, to);
        absence.MaternityLeave = variant;
        return absence;
    };
    struct Case {
        std::vector<TAbsence> Absences;
        int32_t FirstYear, FirstMonth, LastYear, LastMonth;
    } cases[] = {
        {{leave(akParentalLeave, EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 15))}, 2025, 4, 2028, 3},
        {{leave(akParentalLeave, EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31))}, 2025, 5, 2028, 4},
        // Maternity continued the next day by parental leave: the period follows the parental leave.
        {{leave(akMaternity, EncodeDate(2025, 1, 1), EncodeDate(2025, 5, 31)),
          leave(akParentalLeave, EncodeDate(2025, 6, 1), EncodeDate(2025, 9, 30))},
         2025,
         11,
         2028,
         10},
    };
    // Each case is checked at both edges: the month before the first month and the month after the
    // last month must not be exempt.
    for (const Case& c : cases) {
        const TDate first = EncodeDate(c.FirstYear, c.FirstMonth, 1);
        const TDate before = IncMonth(first, -1), last = EncodeDate(c.LastYear, c.LastMonth, 1);
        const TDate after = IncMonth(last, 1);
        EXPECT_FALSE(
            TPayrollRepository::FundsExemptBy(contract, c.Absences, YearOf(before), MonthOf(before)));
        EXPECT_TRUE(TPayrollRepository::FundsExemptBy(contract, c.Absences, c.FirstYear, c.FirstMonth));
        EXPECT_TRUE(TPayrollRepository::FundsExemptBy(contract, c.Absences, c.LastYear, c.LastMonth));
        EXPECT_FALSE(TPayrollRepository::FundsExemptBy(contract, c.Absences, YearOf(after), MonthOf(after)));
    }
    // Paternity leave and other kinds start nothing.
    EXPECT_FALSE(TPayrollRepository::FundsExemptBy(
        contract,
        {leave(akMaternity, EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 14), mlPaternity),
         leave(akLeave, EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 14))},
        2025, 3));
}

// Snapshots are matched by item, not by position, so a swapped order passes.
TEST(PayrollApprovedResults, ADifferenceNamesTheListTwice) {
    using TResult = TPayrollRepository::TApprovedResult;
    const TResult april{7, "LP/4/2025", Zl(1000), Zl(200), Zl(3000), Zl(60)};
    const TResult may{8, "LP/5/2025", Zl(1000), Zl(200), Zl(3000), Zl(60)};
    EXPECT_EQ(Refusal([&] { TPayrollRepository::CompareApprovedResults({april, may}, {may, april}); }), "");
    // Items found in only one snapshot are not compared.
    EXPECT_EQ(Refusal([&] { TPayrollRepository::CompareApprovedResults({april}, {may}); }), "");
    const char* const expected =
        "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/5/2025 (składki lub zaliczka pracownika, "
        "wpłaty PPK "
        "albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/5/2025.";
    // A shift of 0.01 in any one of the four compared fields is enough to refuse. The message
    // names the changed list, LP/5/2025, in both places.
    for (Money TResult::*field : {&TResult::Zus, &TResult::Tax, &TResult::Net, &TResult::Ppk}) {
        TResult moved = may;
        moved.*field += Zl(0.01);
        EXPECT_EQ(Refusal([&] {
                      TPayrollRepository::CompareApprovedResults({april, moved}, {april, may});
                  }),
                  expected);
    }
}

// Within the approved item's period, March 2025, the old and new days must match on date, pay
// kind, rate and daily pay. A removed day also counts as a change.
TEST(PayrollAbsenceWrites, ApprovedDaysMustStayAsTheyWere) {
    TPayrollItem approved = Item(1, 4, 2025, 4, EncodeDate(2025, 4, 30));
    approved.PayrollStatus = prsApproved;
    approved.PayrollNumber = "LP/3/2025";
    approved.PersonName = "Nowak Jan";
    approved.PeriodFrom = EncodeDate(2025, 3, 1);
    approved.PeriodTo = EncodeDate(2025, 3, 31);
    TPayrollItem open = Item(2, 5, 2025, 5, EncodeDate(2025, 5, 31));
    open.PeriodFrom = EncodeDate(2025, 4, 1);
    open.PeriodTo = EncodeDate(2025, 4, 30);
    TPayrollItem withoutPeriod = approved;  // an approved item without a period is never compared
    withoutPeriod.PeriodFrom = 0;

    // Every day is a sickness day, and only the fields under test vary.
    const auto day = [](TDate date, TAbsencePay pay, double rate, double dailyPay) {
        TAbsenceDay d;
        d.Date = date;
        d.Kind = akSickness;
        d.Pay = pay;
        d.Rate = Zl(rate);
        d.DailyPay = Zl(dailyPay);
        return d;
    };
    // One approved day, 10.03.2025, paid by the employer at rate 80 with a daily pay of 100.
    const std::vector<TAbsenceDay> old{day(EncodeDate(2025, 3, 10), apEmployer, 80, 100)};
    const char* const refusal =
        "Zmiana nieobecności zmienia wyliczenie zatwierdzonej listy płac LP/3/2025 (Nowak Jan) "
        "- najpierw cofnij zatwierdzenie listy LP/3/2025.";
    struct Case {
        std::vector<TAbsenceDay> New;
        const char* Expected;
    } cases[] = {
        {old, ""},
        {{day(EncodeDate(2025, 3, 10) + 0.5, apEmployer, 80, 100)}, ""},  // the time of day is not a change
        {{}, refusal},
        {{day(EncodeDate(2025, 3, 11), apEmployer, 80, 100)}, refusal},
        {{day(EncodeDate(2025, 3, 10), apZus, 80, 100)}, refusal},
        {{day(EncodeDate(2025, 3, 10), apEmployer, 100, 100)}, refusal},
        {{day(EncodeDate(2025, 3, 10), apEmployer, 80, 101)}, refusal},
        {{old[0], day(EncodeDate(2025, 4, 2), apEmployer, 80, 100)}, ""},  // outside every approved period
    };
    // Every case compares against the same old day. A new day in April falls only in the open
    // item's period, so it is allowed.
    for (const Case& c : cases)
        EXPECT_EQ(Refusal([&] {
                      TRulesProbe::CheckApprovedAbsenceDays({withoutPeriod, open, approved}, old, c.New);
                  }),
                  c.Expected);
}

TEST(PayrollAbsenceWrites, ChangeAffectsFromTheEarlierFirstDay) {
    TAbsence leave = TAbsence::Make(1, 1, akLeave, EncodeDate(2025, 3, 10), EncodeDate(2025, 3, 14));
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(leave, nullptr), EncodeDate(2025, 3, 10));
    TAbsence stored = leave;
    stored.DateFrom = EncodeDate(2025, 3, 3);
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(leave, &stored), EncodeDate(2025, 3, 3));
    stored.DateFrom = EncodeDate(2025, 3, 12);
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(leave, &stored), EncodeDate(2025, 3, 10));
    // A parental maternity absence, new or stored, moves back twelve months, clipped to the month's end.
    TAbsence parental = TAbsence::Make(1, 1, akMaternity, EncodeDate(2024, 2, 29), EncodeDate(2024, 6, 30));
    parental.MaternityLeave = mlParental;
    // 29.02.2024 less twelve months has no 29 February, so it becomes 28.02.2023. The same happens
    // when only the stored absence is parental.
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(parental, nullptr), EncodeDate(2023, 2, 28));
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(leave, &parental), EncodeDate(2023, 2, 28));
    parental.MaternityLeave = mlMaternity;
    // Ordinary maternity leave is not moved back.
    EXPECT_EQ(TRulesProbe::AbsenceChangeFrom(parental, nullptr), EncodeDate(2024, 2, 29));
}

// The builders form one process-wide set. Registering replaces the whole set, so a builder not
// given stays empty, and registering an empty set clears every builder. This leaves the state
// empty for later tests. The first check expects that no earlier test left a Bonus builder
// registered.
TEST(PayrollGrantBuilders, TheSlotIsEmptyUntilFilledAndReplacedWhole) {
    EXPECT_FALSE(TPayrollRepository::GrantBuilders().Bonus);
    TPayrollGrantBuilders builders;
    builders.HolidayBenefit = [](TPayrollRepository&, const TPayrollItem&, const TEmploymentContract&, bool) {
        return std::vector<TPayComponent>{TPayComponent::Make(pckHolidayBenefit, Zl(500))};
    };
    TPayrollRepository::RegisterGrantBuilders(builders);
    EXPECT_TRUE(TPayrollRepository::GrantBuilders().HolidayBenefit);
    EXPECT_FALSE(TPayrollRepository::GrantBuilders().SocialBenefit);
    TPayrollRepository::RegisterGrantBuilders({});
    EXPECT_FALSE(TPayrollRepository::GrantBuilders().HolidayBenefit);
}
