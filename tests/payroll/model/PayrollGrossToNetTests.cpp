/*
 * Gross-to-net tests for one payroll item: a March 2025 list paid for a single contract of a
 * person born in 1985, calculated against 2025 rates that are read once from the indicator store.
 * TRun bundles the contract, person, statement, calculation context and rates; each call copies
 * the item and runs Calculate on it, so a test can change one input and run again. The expected
 * figures check contributions, costs, tax, health, PPK, reliefs, benefits and deductions, and
 * several comments trace how the numbers come out. The last test covers the warnings raised for an
 * item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uLogger.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/model/uPayrollCalc.h"

namespace {

// Amounts are written as decimal text, such as "585.60", so the expected values read like the
// figures on a pay slip.
Money M(const char* text) {
    return Money::Parse(text);
}

// The built-in indicator values of 2025 as the indicator store gives them, read once.
const TPayrollRates& Rates2025() {
    // A function-local static builds the rates once per test run, so every test reads the same
    // values and the catalog is loaded only once.
    static const TPayrollRates rates = [] {
        TIndicatorTestDb db;
        // Logging is pointed at the test folder and kept out of the database before the module is
        // used, then reset after the rates are read.
        SetLogFolder(db.Folder);
        SetLogToDatabase(false);
        RegisterIndicatorModuleOnce();
        TIndicatorRepository store(&db.Connection);
        // The schema has to exist before UpdateFromCatalog can fill the store.
        store.CreateSchema();
        TIndicatorService service(&store);
        service.UpdateFromCatalog();
        TIndicatorPayrollRates provider([&] { return &service; });
        // The rates are copied out as a value, so they stay usable after the test database and the
        // service go out of scope.
        const TPayrollRates result = provider.RatesOn(D(2025, 3, 1));
        ResetLogSettings();
        return result;
    }();
    return rates;
}

// The contract's Id and person 7 match the ids used by Person, Statement and Title, so all the
// test inputs refer to one employee.
TEmploymentContract Contract() {
    TEmploymentContract c = TEmploymentContract::Make(1, 7, D(2020, 1, 1));
    c.Id = 5;
    c.MonthlySalary = M("6000");
    return c;
}

TContractPerson Person(TDate birth = D(1985, 5, 10)) {
    TContractPerson p;
    p.Id = 7;
    p.BirthDate = birth;
    return p;
}

// The statement chooses the one-twelfth PIT-2 reduction, which gives the 300 reduction seen in the
// results below.
TPersonStatement Statement() {
    TPersonStatement s;
    s.PersonId = 7;
    s.Pit2 = p2Twelfth;
    return s;
}

// March 2025, paid on the 31st, with the given components in place of the basic pay.
TPayrollItem Item(std::vector<TPayComponent> components) {
    TPayroll list = TPayroll::Make(1, 2025, 3);
    list.Id = 3;
    TPayrollItem item = TPayrollItem::Make(list, Contract());
    // 168 hours in both fields makes the item cover the whole month; tests shorten PeriodHours to
    // model a part month.
    item.MonthHours = item.PeriodHours = Money(168);
    item.Components = std::move(components);
    return item;
}

TPayrollItem Basic(const char* amount) {
    return Item({TPayComponent::Make(pckBasic, M(amount))});
}

struct TRun {
    TEmploymentContract Contract = ::Contract();
    TContractPerson Person = ::Person();
    TPersonStatement Statement = ::Statement();
    TPayrollCalcContext Context;
    TPayrollRates Rates = Rates2025();

    // The item is taken by value, so each run works on its own copy; the same rates object is
    // passed for both rate parameters.
    TPayrollItem operator()(TPayrollItem item) const {
        item.Calculate(Contract, Person, Statement, Context, Rates, Rates);
        return item;
    }
};

// A monthly amount of "0" is the default; tests that need a cap on the title pass one explicitly.
TDeductionRequest Title(int id, TDeductionKind kind, const char* monthly = "0") {
    TDeductionRequest r;
    r.Title.Id = id;
    r.Title.PersonId = 7;
    r.Title.Kind = kind;
    r.Title.Creditor = "Komornik";
    r.Title.Reference = "KM 1/25";
    r.Title.DateFrom = D(2025, 1, 1);
    r.Title.MonthlyAmount = M(monthly);
    return r;
}

TEST(PayrollGrossToNet, StandardMonthlySalary) {
    const TPayrollItem item = TRun()(Basic("6000"));
    EXPECT_EQ(item.Gross, M("6000"));
    EXPECT_EQ(item.InsuranceCode, "011000");
    EXPECT_EQ(item.PensionBase, M("6000"));
    EXPECT_EQ(item.SocialBase, M("6000"));
    EXPECT_EQ(item.PensionInsured, M("585.60"));
    EXPECT_EQ(item.PensionPayer, M("585.60"));
    EXPECT_EQ(item.DisabilityInsured, M("90"));
    EXPECT_EQ(item.DisabilityPayer, M("390"));
    EXPECT_EQ(item.Sickness, M("147"));
    EXPECT_EQ(item.Accident, M("100.20"));
    EXPECT_EQ(item.LaborFund, M("147"));
    EXPECT_EQ(item.Fgsp, M("6"));
    EXPECT_EQ(item.Fep, Money());
    EXPECT_EQ(item.HealthBase, M("5177.40"));
    EXPECT_EQ(item.HealthFull, M("465.97"));
    EXPECT_EQ(item.Health, M("465.97"));
    EXPECT_EQ(item.TaxRevenue, M("6000"));
    EXPECT_EQ(item.DeductedSocial, M("822.60"));
    EXPECT_EQ(item.Costs, M("250"));
    EXPECT_EQ(item.Income, M("5750"));
    // Income 5750 less 822.60 is 4927.40, which rounds to 4927; 12 % of it is 591.24, and less the
    // 300 reduction that gives a tax of 291.
    EXPECT_EQ(item.TaxBase, M("4927"));
    EXPECT_EQ(item.TaxBaseHigh, Money());
    EXPECT_EQ(item.Pit2Reduction, M("300"));
    EXPECT_EQ(item.Tax, M("291"));
    // 6000 - 822.60 - 465.97 - 291 = 4420.43.
    EXPECT_EQ(item.Net, M("4420.43"));
    EXPECT_EQ(item.Relief, brNone);
    EXPECT_EQ(item.PpkEmployee, Money());
    EXPECT_EQ(item.FreeAmount, Money());  // no deduction titles
}

TEST(PayrollGrossToNet, RecalculatingGivesTheSameResults) {
    TRun run;
    TPayrollItem item = run(Basic("6000"));
    const Money net = item.Net;
    // A wrong tax and a leftover deduction are planted, so the second run has to recompute
    // everything and clear the deductions, not build on earlier results.
    item.Tax = M("1");
    item.Deductions.push_back({});
    item = run(item);
    EXPECT_EQ(item.Net, net);
    EXPECT_TRUE(item.Deductions.empty());
}

TEST(PayrollGrossToNet, YearFiguresCapPensionBaseAndMoveTheTaxScale) {
    TRun run;
    // Only 5000 of the year's pension base is left, so the pension and disability bases are capped
    // there: 9.76 % gives 488 and 1.5 % gives 75, while sickness uses the full 10000.
    run.Context.YearPensionBaseBefore = run.Rates.AnnualPensionLimit - Money(5000);
    run.Context.YearTaxBaseBefore = M("119000");
    run.Context.MonthPit2Before = M("100");
    const TPayrollItem item = run(Basic("10000"));
    EXPECT_EQ(item.PensionBase, M("5000"));
    EXPECT_EQ(item.SocialBase, M("10000"));
    EXPECT_EQ(item.PensionInsured, M("488"));
    EXPECT_EQ(item.Sickness, M("245"));
    // Income 9750.00 less 488.00 + 75.00 + 245.00: 8942 of which 7942 above the threshold.
    EXPECT_EQ(item.TaxBase, M("8942"));
    EXPECT_EQ(item.TaxBaseHigh, M("7942"));
    // 100 of the reduction was already used this month, which leaves 200 of the 300.
    EXPECT_EQ(item.Pit2Reduction, M("200"));
    EXPECT_EQ(item.Tax, M("2461"));  // 120.00 + 2541.44 - 200.00
}

TEST(PayrollGrossToNet, SickPayOutsideSocialInsuranceStillPaysHealth) {
    TRun run;
    run.Context.Ppk.Active = true;
    run.Context.Ppk.EmployeeBasic = M("2");
    run.Context.Ppk.EmployerBasic = M("1.5");
    const TPayrollItem item = run(Item({TPayComponent::Make(pckSickPay, M("800"))}));
    EXPECT_EQ(item.SocialBase, Money());
    EXPECT_EQ(item.PensionInsured + item.Sickness + item.LaborFund + item.Fgsp, Money());
    // With PPK active, sick pay outside the social base still produces no PPK amounts.
    EXPECT_EQ(item.PpkEmployee + item.PpkEmployer, Money());
    EXPECT_EQ(item.HealthBase, M("800"));
    EXPECT_EQ(item.HealthFull, M("72"));
    EXPECT_EQ(item.Tax, Money());        // 550 × 12 % is below the PIT-2 reduction
    EXPECT_EQ(item.Health, M("49.74"));  // the 2021 advance on 550: 93.50 less 43.76
}

TEST(PayrollGrossToNet, LabourFundScalesAPartMonthToTheWholeMonth) {
    // From 17.03.2025: 88 of 168 hours. 2444.09 scales to 4665.99, below the minimum wage of 4666.00.
    struct TCase {
        const char* Basic;
        const char* Other;
        bool Due;
    };
    for (const TCase& k :
         {TCase{"2444.09", "0", false}, TCase{"2444.10", "0", true}, TCase{"2000", "2700", true}}) {
        TRun run;
        // Social base from the person's other work in the month adds to this contract's pay when
        // the labour-fund threshold is tested, so 2000 with 2700 from elsewhere is enough.
        run.Context.MonthZusBaseOther = M(k.Other);
        TPayrollItem item = Basic(k.Basic);
        item.PeriodFrom = D(2025, 3, 17);
        item.PeriodHours = Money(88);
        item = run(item);
        EXPECT_EQ(item.LaborFund > Money(), k.Due) << k.Basic;
        // FGSP is charged in every case, including the one where the labour fund is not.
        EXPECT_GT(item.Fgsp, Money());
    }
    // The exemptions: by the repository, or by age (a man of 65 with his PESEL).
    TRun run;
    // The context's exemption removes both funds on the same 6000 that is charged above.
    run.Context.FundsExempt = true;
    EXPECT_EQ(run(Basic("6000")).LaborFund + run(Basic("6000")).Fgsp, Money());
    run.Context.FundsExempt = false;
    run.Person = Person(D(1960, 1, 15));
    run.Person.Pesel = "60011512351";
    const TPayrollItem aged = run(Basic("6000"));
    EXPECT_EQ(aged.LaborFund + aged.Fgsp, Money());
    EXPECT_EQ(aged.Fep, Money());
}

TEST(PayrollGrossToNet, BridgingPensionOnlyInSpecialConditionsAndFromBirthIn1949) {
    TRun run;
    run.Contract.SpecialConditions = true;
    EXPECT_EQ(run(Basic("6000")).Fep, M("90"));
    // A zero birth date still leaves FEP charged, at 1.5 % of 6000.
    run.Person = Person(0);
    EXPECT_EQ(run(Basic("6000")).Fep, M("90"));
    // A person born before 1949 pays no FEP even under special conditions.
    run.Person = Person(D(1948, 12, 31));
    EXPECT_EQ(run(Basic("6000")).Fep, Money());
    // The list's own accident rate replaces the month's.
    TPayrollItem item = Basic("6000");
    // 0.93 % of 6000 = 55.80.
    item.AccidentRate = M("0.93");
    EXPECT_EQ(run(item).Accident, M("55.80"));
}

TEST(PayrollGrossToNet, PpkReducedRateHoldsUpToOnePointTwoMinimumWages) {
    TRun run;
    run.Context.Ppk.Active = true;
    run.Context.Ppk.EmployeeBasic = M("0.5");
    run.Context.Ppk.EmployeeExtra = M("1");
    run.Context.Ppk.EmployerBasic = M("1.5");
    run.Context.Ppk.EmployerExtra = M("0.5");
    run.Context.PpkIncomeSameMonth = true;
    TPayrollItem item = run(Basic("5599.20"));  // 1.2 × 4666.00
    EXPECT_EQ(item.PpkBase, M("5599.20"));
    // 0.5 % of 5599.20 is 27.996, which is 28, and the extra 1 % is 55.99.
    EXPECT_EQ(item.PpkEmployee, M("28"));
    EXPECT_EQ(item.PpkEmployeeExtra, M("55.99"));
    // 1.5 % gives 83.99 and the extra 0.5 % gives 28; their sum of 111.99 is taxed as income, so
    // revenue is 5599.20 + 111.99 = 5711.19.
    EXPECT_EQ(item.PpkEmployer, M("83.99"));
    EXPECT_EQ(item.PpkEmployerExtra, M("28"));
    EXPECT_EQ(item.PpkIncome, M("111.99"));
    EXPECT_EQ(item.TaxRevenue, M("5711.19"));
    // One grosz over the 1.2-minimum-wage limit switches to the 2 % basic rate: 5599.21 × 2 % =
    // 111.98.
    EXPECT_EQ(run(Basic("5599.21")).PpkEmployee, M("111.98"));
    // A PPK base from elsewhere in the month also counts toward the limit, so the same 5599.20
    // loses the reduced rate.
    run.Context.MonthPpkBaseOther = M("0.01");
    EXPECT_EQ(run(Basic("5599.20")).PpkEmployee, M("111.98"));

    // Taxed later: the income handed in by the repository counts instead.
    run.Context.PpkIncomeSameMonth = false;
    run.Context.PpkEmployerIncome = M("50");
    item = run(Basic("6000"));
    EXPECT_EQ(item.PpkIncome, M("50"));
    EXPECT_EQ(item.TaxRevenue, M("6050"));
    // Compared with the plain 6000 net, the PPK employee contributions are also taken, and the 50
    // of employer income adds 6 of tax.
    EXPECT_EQ(item.Net, M("4420.43") - item.PpkEmployeeTotal() - M("6"));  // 50 taxed at 12 %
}

TEST(PayrollGrossToNet, YouthReliefExemptsWagesWithoutCostsOrTax) {
    TRun run;
    run.Person = Person(D(2001, 1, 1));
    TPayrollItem item = run(Basic("3000"));
    // Social contributions are 13.71 % of 3000 = 411.30; health is 9 % of 2588.70 = 232.98, and
    // the net is 3000 - 411.30 - 232.98.
    EXPECT_EQ(item.ExemptRevenue, M("3000"));
    EXPECT_EQ(item.Relief, brYouth);
    EXPECT_EQ(item.Costs, Money());
    EXPECT_EQ(item.TaxBase, Money());
    EXPECT_EQ(item.Tax, Money());
    EXPECT_EQ(item.Health, M("232.98"));
    EXPECT_EQ(item.HealthFull, M("232.98"));
    EXPECT_EQ(item.Net, M("2355.72"));

    // The limit nearly used: the rest is taxed and only its share of contributions is deducted.
    run.Context.YearExemptBefore = M("84528");
    item = run(Basic("3000"));
    EXPECT_EQ(item.ExemptRevenue, M("1000"));
    EXPECT_EQ(item.DeductedSocial, M("274.20"));  // 411.30 × 2000 / 3000
    // 2000 - 250 - 274.20 = 1475.80, which rounds to 1476.
    EXPECT_EQ(item.TaxBase, M("1476"));

    // Waived, the statement's own relief applies.
    run.Context.YearExemptBefore = Money();
    // With the youth relief waived, the relief comes from the statement's own Relief, shown here
    // first with none and then with the family relief.
    run.Statement.YouthReliefWaived = true;
    EXPECT_EQ(run(Basic("3000")).Relief, brNone);
    run.Statement.Relief = trFamily;
    EXPECT_EQ(run(Basic("3000")).Relief, brFamily);
}

TEST(PayrollGrossToNet, HealthIsCappedByThe2021AdvanceOnlyWithTaxableRevenue) {
    EXPECT_EQ(HealthLimitByRules2021(Money(4927), Money(), p2Twelfth), M("793.83"));
    // 17 % of 4927 is 837.59 with no reduction; a twelfth of the reduction takes 43.76 off, giving
    // 793.83, and a twenty-fourth takes 21.88, giving 815.71.
    EXPECT_EQ(HealthLimitByRules2021(Money(4927), Money(), p2None), M("837.59"));
    EXPECT_EQ(HealthLimitByRules2021(Money(4927), Money(), p2TwentyFourth), M("815.71"));
    // A year base of 85528 before puts all 4927 on the 32 % step: 1576.64 - 43.76 = 1532.88.
    EXPECT_EQ(HealthLimitByRules2021(Money(4927), M("85528"), p2Twelfth), M("1532.88"));
    EXPECT_EQ(HealthLimitByRules2021(Money(1000), M("85028"), p2ThirtySixth),
              M("230.41"));  // 85 + 160 - 14.59
    // 17 % of 200 is 34, less than the 43.76 reduction, so the limit is zero rather than negative.
    EXPECT_EQ(HealthLimitByRules2021(Money(200), Money(), p2Twelfth), Money());

    // Authors' costs bring the tax base to 2339: its 2021 advance 353.87 is below 465.97.
    TRun run;
    run.Contract.CopyrightPercent = 100;
    TPayrollItem item = run(Basic("6000"));
    EXPECT_EQ(item.CopyrightCosts, M("2588.70"));
    EXPECT_EQ(item.Costs, M("2838.70"));
    EXPECT_EQ(item.TaxBase, M("2339"));
    EXPECT_EQ(item.Tax, Money());
    // 12 % of 2339 is 280.68, so the reduction is cut to the tax and no tax is left.
    EXPECT_EQ(item.Pit2Reduction, M("280.68"));
    EXPECT_EQ(item.HealthFull, M("465.97"));
    EXPECT_EQ(item.Health, M("353.87"));
    // Turning the 2021 limit off in the rates brings back the full 9 % health.
    run.Rates.HealthLimit2021 = false;
    EXPECT_EQ(run(Basic("6000")).Health, M("465.97"));
}

TEST(PayrollGrossToNet, CostsFollowTheMonthAndYearLimits) {
    TRun run;
    run.Contract.CostsKind = eckIncreased;
    // Increased costs are 300 a month; with 250 already used this month only 50 is left.
    EXPECT_EQ(run(Basic("6000")).Costs, M("300"));
    run.Context.MonthCostsBefore = M("250");
    EXPECT_EQ(run(Basic("6000")).Costs, M("50"));
    run.Context.MonthCostsBefore = Money();
    // With 4400 of a 4500 year limit used, only 100 more is allowed.
    run.Context.YearCostsLimit = M("4500");
    run.Context.YearStandardCostsBefore = M("4400");
    EXPECT_EQ(run(Basic("6000")).Costs, M("100"));
    // Never more than the taxed wages.
    run.Context = {};
    const TPayrollItem small = run(Basic("200"));
    EXPECT_EQ(small.Costs, M("200"));
    EXPECT_EQ(small.TaxBase, Money());
}

TEST(PayrollGrossToNet, SocialFundBenefitIsExemptUpToTheYearsLimit) {
    TRun run;
    run.Context.YearSocialExemptBefore = M("700");
    TPayComponent benefit = TPayComponent::Make(pckSocialBenefit, M("1500"));
    benefit.SocialExempt = true;
    TPayrollItem item = run(Item({TPayComponent::Make(pckBasic, M("6000")), benefit}));
    // 700 of the exempt limit is used and 1200 leaves nothing, so the limit is 1000 and 300 of the
    // 1500 is exempt.
    EXPECT_EQ(item.SocialExempt, M("300"));
    EXPECT_EQ(item.SocialBenefits, M("1500"));
    // Revenue is 6000 + 1500 - 300 = 7200, while the gross keeps the full 7500.
    EXPECT_EQ(item.TaxRevenue, M("7200"));
    EXPECT_EQ(item.Gross, M("7500"));
    run.Context.YearSocialExemptBefore = M("1200");
    EXPECT_EQ(run(item).SocialExempt, Money());
}

TEST(PayrollGrossToNet, MaternityBenefitIsToppedUpToTheMinimumOnce) {
    TRun run;
    TPayrollItem item = Item({TPayComponent::Make(pckMaternity, M("900"))});
    item.ParentalMinimum = M("1000");
    item.ParentalMinimumBenefit = M("900");
    item.ParentalOtherBenefit = M("30");
    item = run(item);
    EXPECT_EQ(item.Maternity, M("900"));
    // The top-up is 1000 - 900 - 30 = 70, and the net equals the gross because nothing is deducted
    // from these two parts.
    EXPECT_EQ(item.ParentalTopUp, M("70"));
    EXPECT_EQ(item.Gross, M("970"));
    EXPECT_EQ(item.Net, M("970"));
    EXPECT_EQ(item.MaternityPensionBase, M("970"));
    // 970 × 19.52 % = 189.34 and 970 × 8 % = 77.60.
    EXPECT_EQ(item.MaternityPension, M("189.34"));
    EXPECT_EQ(item.MaternityDisability, M("77.60"));
    ASSERT_EQ(item.Components.size(), 2u);
    EXPECT_EQ(item.Components[1].Kind, pckParentalTopUp);
    EXPECT_FALSE(item.Components[1].Pit || item.Components[1].Zus);
    // The second run replaces the calculated top-up instead of adding another, so the component
    // count stays at two.
    item = run(item);
    EXPECT_EQ(item.Components.size(), 2u);
    EXPECT_EQ(item.Net, M("970"));

    // The tax on the benefit's minimum part is made up too: 3600.00 taxed 132 zł, 3500.00 of it counted.
    item = Item({TPayComponent::Make(pckMaternity, M("3600"))});
    item.ParentalMinimum = M("4000");
    item.ParentalMinimumBenefit = M("3500");
    item = run(item);
    EXPECT_EQ(item.MaternityTax, M("132"));
    // The tax share of the counted part is 132 × 3500 / 3600 = 128.33.
    EXPECT_EQ(item.ParentalTopUp, M("628.33"));  // 4000 - (3500 - 128.33)
}

TEST(PayrollGrossToNet, BenefitsCarryTheirShareOfTheTax) {
    TRun run;
    TPayrollItem item =
        Item({TPayComponent::Make(pckBasic, M("6000")), TPayComponent::Make(pckBenefit, M("1500"))});
    item = run(item);
    EXPECT_EQ(item.Benefit, M("1500"));
    // Tax base 7500 - 822.60 - 250 = 6427.40, which rounds to 6427; 12 % less 300 gives 471.24,
    // that is 471.
    EXPECT_EQ(item.Tax, M("471"));
    EXPECT_EQ(item.BenefitTax, M("110"));  // 471 × 1500 / 6427.40
    EXPECT_EQ(item.Health, M("465.97"));
    // 7500 - 822.60 - 465.97 - 471 = 5740.43; health stays at its wage-only value.
    EXPECT_EQ(item.Net, M("5740.43"));
}

TEST(PayrollGrossToNet, DeductionsLeaveTheFreeAmountAndNeverTakeKeptPayments) {
    TRun run;
    run.Context.Deductions = {Title(1, dkVoluntaryEmployer, "100000")};
    TPayrollItem item = run(Basic("6000"));
    // The 100000 monthly amount is larger than any pay, so the deduction stops at the free amount:
    // 4420.43 - 3510.92 = 909.51.
    EXPECT_EQ(item.FreeAmount, M("3510.92"));
    EXPECT_EQ(item.DeductionTotal, M("909.51"));
    EXPECT_EQ(item.Net, M("3510.92"));

    // The holiday benefit stays whole; a trip refund is paid on top after the deductions.
    item =
        run(Item({TPayComponent::Make(pckBasic, M("6000")), TPayComponent::Make(pckHolidayBenefit, M("1500")),
                  TPayComponent::Make(pckTripRefund, M("200"))}));
    // The trip refund is not in the gross; it is added to the net after the deductions: 5740.43 -
    // 729.51 + 200 = 5210.92.
    EXPECT_EQ(item.Gross, M("7500"));
    EXPECT_EQ(item.DeductionTotal, M("729.51"));  // 5740.43 - 1500.00 - 3510.92
    EXPECT_EQ(item.Net, M("5210.92"));
    ASSERT_EQ(item.Deductions.size(), 1u);
    EXPECT_EQ(item.Deductions[0].TitleId, 1);
}

TEST(PayrollGrossToNet, BenefitDeductionsJoinTheTitlesWageLine) {
    TRun run;
    run.Context.Deductions = {Title(1, dkAlimony)};
    TPayrollItem item =
        Item({TPayComponent::Make(pckBasic, M("6000")), TPayComponent::Make(pckBenefit, M("1500"))});
    // The benefit has 15 days set alongside its amount.
    item.BenefitDays = 15;
    TPayrollItem done = run(item);
    // Wages: 3/5 of 5740.43 - 1390.00; benefit: 60 % of 1500.00.
    ASSERT_EQ(done.Deductions.size(), 1u);
    // 2610.25 from the wages and 900 from the benefit make one line of 3510.25, and 5740.43 -
    // 3510.25 = 2230.18.
    EXPECT_EQ(done.Deductions[0].Amount, M("3510.25"));
    EXPECT_EQ(done.Net, M("2230.18"));
    // The monthly amount counts what the wages took before the benefit's part.
    run.Context.Deductions = {Title(1, dkAlimony, "3000")};
    done = run(item);
    ASSERT_EQ(done.Deductions.size(), 1u);
    // The title's 3000 monthly amount caps the whole deduction.
    EXPECT_EQ(done.Deductions[0].Amount, M("3000"));
}

TEST(PayrollGrossToNet, FreeAmountIsTheNetOfAMinimumWage) {
    TRun run;
    const TPayrollItem item = Basic("6000");
    EXPECT_EQ(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 1, 1),
              M("3510.92"));
    // In these calls (1, 2) halves the amount, while a zero first argument keeps the whole amount
    // even with 2.
    EXPECT_EQ(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 1, 2),
              M("1755.46"));
    EXPECT_EQ(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 0, 2),
              M("3510.92"));
    // The month's figures do not count, the year's do.
    run.Context.MonthPit2Before = M("300");
    run.Context.MonthCostsBefore = M("250");
    EXPECT_EQ(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 1, 1),
              M("3510.92"));
    // A year tax base of 200000 before moves the minimum wage onto the higher scale, so its net,
    // and with it the free amount, drops.
    run.Context.YearTaxBaseBefore = M("200000");
    EXPECT_LT(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 1, 1),
              M("3510.92"));
    // With no minimum wage there is no free amount.
    run.Rates.MinimumWage = Money();
    EXPECT_EQ(item.ComputeFreeAmount(run.Contract, run.Person, run.Statement, run.Context, run.Rates, 1, 1),
              Money());
}

TEST(PayrollItemWarnings, AtMostOneWarning) {
    const TPayrollRates rates = Rates2025();
    TPayrollItem item = Basic("4000");
    item.WorkTimeNumerator = item.WorkTimeDenominator = 1;
    item.RequiredDays = item.WorkedDays = 21;
    EXPECT_EQ(
        PayrollItemWarnings(item, Contract(), {}, rates),
        std::vector<std::string>{
            "Wynagrodzenie (4 000,00 zł, bez nagród, nadgodzin, dyżurów i dodatku nocnego) jest niższe niż "
            "minimalne za ten okres przy etacie 1/1 (4 666,00 zł) - wymagane wyrównanie do minimalnego "
            "wynagrodzenia."});
    // Overtime does not make up the minimum; a bonus does. Half the period needs half of it.
    item.Components.push_back(TPayComponent::Make(pckOvertime, M("700")));
    // Basic 4000 and overtime 700 still count as 4000, so the warning stays; a bonus of 666 brings
    // the pay to exactly 4666.
    EXPECT_EQ(PayrollItemWarnings(item, Contract(), {}, rates).size(), 1u);
    item.Components.push_back(TPayComponent::Make(pckBonus, M("666")));
    EXPECT_TRUE(PayrollItemWarnings(item, Contract(), {}, rates).empty());
    item.Components = {TPayComponent::Make(pckBasic, M("2333"))};
    // 84 of 168 hours needs half the minimum, 2333, which the pay meets exactly.
    item.PeriodHours = Money(84);
    EXPECT_TRUE(PayrollItemWarnings(item, Contract(), {}, rates).empty());
    // A zero denominator in the work-time fraction suppresses the minimum-wage warning.
    item.WorkTimeDenominator = 0;
    EXPECT_TRUE(PayrollItemWarnings(item, Contract(), {}, rates).empty());

    // Absences: only an hourly contract is warned, and the minimum is not tested.
    item.WorkTimeDenominator = 1;
    item.Components = {TPayComponent::Make(pckBasic, M("100"))};
    item.WorkedDays = 20;
    // 20 of 21 days worked on a monthly contract gives no warning, even though 100 is far below
    // the minimum.
    EXPECT_TRUE(PayrollItemWarnings(item, Contract(), {}, rates).empty());
    TEmploymentContract hourly = Contract();
    hourly.PayKind = epkHourly;
    EXPECT_EQ(
        PayrollItemWarnings(item, hourly, {}, rates),
        std::vector<std::string>{"Stawka godzinowa: w miesiącu są nieobecności - sprawdź godziny pracy do "
                                 "zapłaty."});
    // With no period start the item covers no day of the month, and this warning replaces the
    // absence warning rather than being added to it.
    item.PeriodFrom = 0;
    EXPECT_EQ(
        PayrollItemWarnings(item, hourly, {}, rates),
        std::vector<std::string>{"Umowa o pracę nie obejmuje żadnego dnia miesiąca listy płac - pozycja bez "
                                 "wynagrodzenia z umowy."});
}

}  // namespace
