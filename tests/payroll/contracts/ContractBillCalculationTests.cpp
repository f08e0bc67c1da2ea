/*
 * Checks the contract-bill calculation against hand-worked figures under the built-in 2025 rates.
 * Each table row starts from TCase, a plain mandate of 1000.00, changes a few inputs and runs
 * CalculateContractBill on its own copy. The result is compared as one line of text that lists
 * every computed field not at its cleared value, so a stray value in any field fails the row.
 * Further tests call the insurance-title choice, the title codes and the minimum-hourly-rate
 * warnings directly, with no database.
 */
#include "payroll/contracts/uContractBillCalc.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Parses decimal text, so every amount below is written as it would be typed.
Money M(const char* text) {
    return Money::Parse(text);
}

// The built-in indicator values valid in 2025.
TContractRates Rates2025() {
    TContractRates r;
    r.Date = EncodeDate(2025, 3, 10);
    r.PensionPayer = M("9.76");          // ZUS_EMERYTALNA_PLATNIK
    r.PensionInsured = M("9.76");        // ZUS_EMERYTALNA_UBEZPIECZONY
    r.DisabilityPayer = M("6.5");        // ZUS_RENTOWA_PLATNIK
    r.DisabilityInsured = M("1.5");      // ZUS_RENTOWA_UBEZPIECZONY
    r.Sickness = M("2.45");              // ZUS_CHOROBOWA
    r.Accident = M("1.67");              // ZUS_WYPADKOWA
    r.LaborFund = M("2.45");             // ZUS_FP_FS
    r.Fgsp = M("0.1");                   // ZUS_FGSP
    r.Health = M("9");                   // ZUS_ZDROWOTNA
    // The month threshold that the FP and health-only rows sit on: a month of exactly 4666 reaches
    // it, 4665.99 does not.
    r.MinimumWage = M("4666");           // MINIMALNE_WYNAGRODZENIE
    r.MinimumHourlyRate = M("30.50");    // MINIMALNA_STAWKA_GODZINOWA
    r.AnnualPensionLimit = M("260190");  // ZUS_LIMIT_ROCZNY
    r.TaxRate = M("12");                 // PIT_SKALA_STAWKA_1
    // A twelfth of 3600 is 300, more than the 85.20 tax of the plain mandate, so the PIT-2 row
    // wipes out that tax.
    r.AnnualReducingAmount = M("3600");  // PIT_KWOTA_ZMNIEJSZAJACA
    r.StandardCostPercent = M("20");     // KUP_ZLECENIE_DZIELO
    r.CopyrightCostPercent = M("50");    // KUP_PRAWA_AUTORSKIE
    r.CopyrightCostLimit = M("120000");  // KUP_PRAWA_AUTORSKIE_LIMIT
    r.ReliefLimit = M("85528");          // PIT_ULGI_LIMIT
    r.LumpSumRate = M("12");             // PIT_RYCZALT_UMOWY
    // A specific-work bill of exactly 200 falls under the lump sum, as one row checks.
    r.LumpSumThreshold = M("200");       // PIT_RYCZALT_UMOWY_PROG
    return r;
}

// One bill with everything the calculation reads: a mandate of 1000.00 paid 10 March 2025 to a man born
// 1 January 1990 with no statement, the only bill of his month.
struct TCase {
    TContractBill Bill;
    TCivilContract Contract;
    TContractPerson Person;
    TPersonStatement Statement;
    TContractCalcContext Context;
    TContractRates Rates = Rates2025();

    TCase() {
        Contract.Kind = ckMandate;
        Contract.Amount = M("1000");
        Person.Pesel = "90010112356";
        Person.BirthDate = EncodeDate(1990, 1, 1);
        Bill.Gross = M("1000");
        Bill.PaymentDate = EncodeDate(2025, 3, 10);
        // The person's gross for the bill's month, this bill included; equal to the gross here, so
        // the bill is the month's only one.
        Context.MonthGross = M("1000");
    }
    // Returning *this lets a row's setup chain calls, e.g. SpecificWork().Pay("200").
    TCase& SpecificWork() {
        Contract.Kind = ckSpecificWork;
        return *this;
    }
    TCase& Pay(const char* amount) {
        // Sets all three together so that the month thresholds, the lump-sum test and the bill
        // agree; changing only the gross would leave the month at 1000.
        Contract.Amount = Bill.Gross = Context.MonthGross = M(amount);
        return *this;
    }
};

// Every computed field that is not at its cleared value, in field order: a wrong value anywhere shows.
std::string Computed(const TContractBill& b) {
    std::ostringstream out;
    auto money = [&out](const char* name, Money value) {
        // Money() is the cleared value, so zero amounts are left out and an expected string names
        // only what the case produces.
        if (value != Money()) out << name << "=" << value.ToPlainString() << " ";
    };
    // The enum fields are printed as their codes, and only when they differ from ciNone,
    // ctmAdvance and brNone.
    if (b.Insurance != ciNone) out << "Insurance=" << ContractInsuranceCode(b.Insurance) << " ";
    if (!b.InsuranceCode.empty()) out << "Code=" << b.InsuranceCode << " ";
    money("PensionBase", b.PensionBase);
    money("SocialBase", b.SocialBase);
    money("HealthBase", b.HealthBase);
    money("PensionInsured", b.PensionInsured);
    money("PensionPayer", b.PensionPayer);
    money("DisabilityInsured", b.DisabilityInsured);
    money("DisabilityPayer", b.DisabilityPayer);
    money("Sickness", b.Sickness);
    money("Accident", b.Accident);
    money("LaborFund", b.LaborFund);
    money("Fgsp", b.Fgsp);
    money("Health", b.Health);
    if (b.TaxMode != ctmAdvance) out << "TaxMode=" << ContractTaxModeCode(b.TaxMode) << " ";
    money("Exempt", b.ExemptRevenue);
    if (b.Relief != brNone) out << "Relief=" << BillReliefCode(b.Relief) << " ";
    money("DeductedSocial", b.DeductedSocial);
    money("Costs", b.Costs);
    money("CopyrightCosts", b.CopyrightCosts);
    money("TaxBase", b.TaxBase);
    money("Pit2", b.Pit2Reduction);
    money("Tax", b.Tax);
    money("PpkBase", b.PpkBase);
    money("PpkEmployee", b.PpkEmployee);
    money("PpkEmployeeExtra", b.PpkEmployeeExtra);
    money("PpkEmployer", b.PpkEmployer);
    money("PpkEmployerExtra", b.PpkEmployerExtra);
    money("PpkIncome", b.PpkIncome);
    money("DeductionTotal", b.DeductionTotal);
    money("Net", b.Net);
    std::string text = out.str();
    // Drops the trailing space; a fully cleared bill gives an empty string, which the gross-of-0
    // rows expect.
    if (!text.empty()) text.pop_back();
    return text;
}

// Takes the case by value, so the calculation's writes on one row never reach another.
std::string Calculate(TCase c) {
    CalculateContractBill(c.Bill, c.Contract, c.Person, c.Statement, c.Context, c.Rates);
    return Computed(c.Bill);
}

// The plain mandate of TCase: obligatory insurance, no FP (the month is below the minimum wage).
const std::string MandateSocial =
    "Insurance=2 Code=041100 PensionBase=1000 SocialBase=1000 HealthBase=887.4 PensionInsured=97.6 "
    "PensionPayer=97.6 DisabilityInsured=15 DisabilityPayer=65 Accident=16.7";

TEST(CalculateContractBill, TheFiguresOfOneTable) {
    struct Row {
        const char* name;
        std::function<void(TCase&)> setUp;
        // For the partly used pension cap only 260190 − 259690 = 500 is pension base: 48.80 a
        // side, disability 7.50 and 32.50, health base 943.70, health 84.93, costs 188.74, tax
        // base 755, tax 90.60 → 91.
        std::string expected;
    };
    // The plain mandate worked through: pension 9.76 % of 1000 = 97.60 a side, disability 15 and
    // 65, accident 16.70, FGŚP 1; health base 1000 − 97.60 − 15 = 887.40, health 9 % = 79.866 →
    // 79.87; costs 20 % of 887.40 = 177.48; tax base 1000 − 112.60 − 177.48 = 709.92 → 710; tax 12
    // % = 85.20 → 85; net 1000 − 112.60 − 79.87 − 85 = 722.53, the payer's parts not deducted.
    const Row rows[] = {
        {"mandate, no statement", [](TCase&) {},
         MandateSocial +
             " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 Tax=85 Net=722.53"},
        {"PIT-2 of a twelfth", [](TCase& c) { c.Statement.Pit2 = p2Twelfth; },
         MandateSocial +
             " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 Pit2=85.2 Net=807.53"},
        {"second bill of the month: the PIT-2 left over",
         [](TCase& c) {
             // The twelfth is 300 but the reduction stops at the computed 85.20, so the tax
             // becomes 0 and the net rises by 85.
             c.Statement.Pit2 = p2Twelfth;
             // Earlier bills of the month used 250 of the 300, leaving 50: 85.20 − 50 = 35.20 →
             // 35.
             c.Context.MonthPit2Before = M("250");
         },
         MandateSocial + " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 Pit2=50 Tax=35 "
                         "Net=772.53"},
        {"specific work", [](TCase& c) { c.SpecificWork(); }, "Costs=200 TaxBase=800 Tax=96 Net=904"},
        {"specific work, all copyright", [](TCase& c) { c.SpecificWork().Contract.CopyrightPercent = 100; },
         "Costs=500 CopyrightCosts=500 TaxBase=500 Tax=60 Net=940"},
        {"copyright costs over the yearly limit",
         [](TCase& c) {
             c.SpecificWork().Contract.CopyrightPercent = 60;
             c.Context.YearCopyrightCostsBefore = M("119900");
         },
         "Costs=180 CopyrightCosts=100 TaxBase=820 Tax=98 Net=902"},  // 300 capped to 100, 20 % of 400
        {"specific work of the lump-sum threshold", [](TCase& c) { c.SpecificWork().Pay("200"); },
         "TaxMode=2 TaxBase=200 Tax=24 Net=176"},
        {"an hourly contract is never taxed at the lump sum",
         [](TCase& c) {
             // Paid by the hour, the 200 is taxed as an advance although it sits on the threshold:
             // costs 40, base 160, tax 19.20 → 19.
             c.SpecificWork().Pay("200").Contract.PayKind = cpkHourly;
             c.Contract.HourlyRate = M("50");
         },
         "Costs=40 TaxBase=160 Tax=19 Net=181"},
        {"pension cap used up", [](TCase& c) { c.Context.YearPensionBaseBefore = M("260190"); },
         "Insurance=2 Code=041100 SocialBase=1000 HealthBase=1000 Accident=16.7 Fgsp=1 Health=90 Costs=200 "
         "TaxBase=800 Tax=96 Net=814"},
        {"pension cap partly used", [](TCase& c) { c.Context.YearPensionBaseBefore = M("259690"); },
         "Insurance=2 Code=041100 PensionBase=500 SocialBase=1000 HealthBase=943.7 PensionInsured=48.8 "
         "PensionPayer=48.8 DisabilityInsured=7.5 DisabilityPayer=32.5 Accident=16.7 Fgsp=1 Health=84.93 "
         "DeductedSocial=56.3 Costs=188.74 TaxBase=755 Tax=91 Net=767.77"},
        {"standard business at exactly the minimum wage",
         [](TCase& c) {
             // The month reaches the minimum wage, so FP of 2.45 % of 1000 = 24.50 joins the plain
             // mandate's figures.
             c.Statement.Business = pbStandard;
             c.Context.MonthGross = M("4666");
         },
         MandateSocial + " LaborFund=24.5 Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 "
                         "Tax=85 Net=722.53"},
        {"standard business one grosz below",
         [](TCase& c) {
             // One grosz below, the bill is health-only: health base the whole 1000, health 90,
             // costs 200, base 800, tax 96, net 1000 − 90 − 96 = 814.
             c.Statement.Business = pbStandard;
             c.Context.MonthGross = M("4665.99");
         },
         "Insurance=1 Code=041100 HealthBase=1000 Health=90 Costs=200 TaxBase=800 Tax=96 Net=814"},
        {"one grosz below with voluntary social insurance: no accident, FP or FGŚP",
         [](TCase& c) {
             c.Statement.Business = pbStandard;
             // Voluntary social brings back pension and disability under title 3, yet no accident,
             // FP or FGŚP appear.
             c.Statement.VoluntarySocial = true;
             c.Context.MonthGross = M("4665.99");
         },
         "Insurance=3 Code=041100 PensionBase=1000 SocialBase=1000 HealthBase=887.4 PensionInsured=97.6 "
         "PensionPayer=97.6 DisabilityInsured=15 DisabilityPayer=65 Health=79.87 DeductedSocial=112.6 "
         "Costs=177.48 TaxBase=710 Tax=85 Net=722.53"},
        {"voluntary sickness at the payer's premises, with pension right and disability",
         [](TCase& c) {
             // Against the voluntary row above, sickness of 24.50 and accident appear; insured
             // social 97.60 + 15 + 24.50 = 137.10, health base 862.90, health 77.66, costs 172.58,
             // base 690.32 → 690, tax 82.80 → 83.
             c.Statement.EmployedMinWage = true;
             c.Statement.VoluntarySocial = true;
             c.Statement.VoluntarySickness = true;
             // The pension right and disability fill the last two digits of the code, as the
             // title-code test checks.
             c.Statement.PensionRight = prDisability;
             c.Statement.Disability = ddSevere;
             c.Contract.AtPayerPremises = true;
         },
         "Insurance=3 Code=041123 PensionBase=1000 SocialBase=1000 HealthBase=862.9 PensionInsured=97.6 "
         "PensionPayer=97.6 DisabilityInsured=15 DisabilityPayer=65 Sickness=24.5 Accident=16.7 Health=77.66 "
         "DeductedSocial=137.1 Costs=172.58 TaxBase=690 Tax=83 Net=702.24"},
        {"employee of the payer: own code, sickness, FP on the month with the employment base",
         [](TCase& c) {
             // The payer's own employee gets the employee code and sickness; the month for FP is
             // 1000 + 4000 = 5000, over 4666.
             c.Context.EmployedByPayer = true;
             c.Context.MonthEmploymentBase = M("4000");
         },
         "Insurance=2 Code=011000 PensionBase=1000 SocialBase=1000 HealthBase=862.9 PensionInsured=97.6 "
         "PensionPayer=97.6 DisabilityInsured=15 DisabilityPayer=65 Sickness=24.5 Accident=16.7 "
         "LaborFund=24.5 "
         "Fgsp=1 Health=77.66 DeductedSocial=137.1 Costs=172.58 TaxBase=690 Tax=83 Net=702.24"},
        {"a woman past 55: no FP or FGŚP",
         [](TCase& c) {
             // Born 1 March 1970, she is 55 on the payment day; her month of 5000 would otherwise
             // bring FP, yet neither FP nor FGŚP appear.
             c.Person.Pesel = "70030100027";
             c.Person.BirthDate = EncodeDate(1970, 3, 1);
             c.Context.MonthGross = M("5000");
         },
         MandateSocial + " Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 Tax=85 Net=722.53"},
        {"youth relief covers the whole revenue",
         [](TCase& c) { c.Person.BirthDate = EncodeDate(2000, 3, 10); },
         MandateSocial + " Fgsp=1 Health=79.87 TaxMode=3 Exempt=1000 Relief=1 Net=807.53"},
        {"youth relief over the remaining limit",
         [](TCase& c) {
             // Born 10 March 2000, 25 on the payment day. Only 85528 − 85028 = 500 of the limit is
             // left: 500 exempt, the other 500 taxed with half the social, 56.30; costs 20 % of
             // 443.70 = 88.74; base 354.96 → 355; tax 42.60 → 43.
             c.Person.BirthDate = EncodeDate(2000, 3, 10);
             c.Context.YearExemptBefore = M("85028");
         },
         MandateSocial +
             " Fgsp=1 Health=79.87 Exempt=500 Relief=1 DeductedSocial=56.3 Costs=88.74 TaxBase=355 "
             "Tax=43 Net=764.53"},
        {"relief limit used up: no relief although the person qualifies",
         [](TCase& c) {
             c.Person.BirthDate = EncodeDate(2000, 3, 10);
             // The limit is reached exactly, so the whole bill is taxed as the plain mandate.
             c.Context.YearExemptBefore = M("85528");
         },
         MandateSocial +
             " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=177.48 TaxBase=710 Tax=85 Net=722.53"},
        {"youth relief waived, senior relief instead",
         [](TCase& c) {
             c.Person.BirthDate = EncodeDate(2000, 3, 10);
             // With the youth relief waived, the statement's senior relief exempts the whole 1000
             // instead.
             c.Statement.YouthReliefWaived = true;
             c.Statement.Relief = trSenior;
         },
         MandateSocial + " Fgsp=1 Health=79.87 TaxMode=3 Exempt=1000 Relief=4 Net=807.53"},
        {"student under 26: no insurance, youth relief",
         [](TCase& c) {
             c.Person.BirthDate = EncodeDate(2000, 3, 10);
             // A student under 26 is not insured and owes no tax here, so the net equals the
             // gross.
             c.Statement.Student = true;
         },
         "TaxMode=3 Exempt=1000 Relief=1 Net=1000"},
        {"student on the 26th birthday: insured again, youth relief still",
         [](TCase& c) {
             // The bill is paid on the 26th birthday: the student exemption from insurance is over
             // while the youth relief still applies.
             c.Person.BirthDate = EncodeDate(1999, 3, 10);
             c.Statement.Student = true;
         },
         MandateSocial + " Fgsp=1 Health=79.87 TaxMode=3 Exempt=1000 Relief=1 Net=807.53"},
        {"PPK 0.5 % at 1.2 times the minimum wage",
         [](TCase& c) {
             // 1.2 × 4666 = 5599.20, and 4599.20 + 1000 is exactly that, so the reduced 0.5 % = 5
             // holds. The employer's 15 is income of this month: costs 20 % of 902.40 = 180.48,
             // base 1015 − 112.60 − 180.48 = 721.92 → 722, tax 86.64 → 87; the net also loses the
             // employee's 5.
             c.Context.PpkActive = true;
             c.Context.PpkEmployeeBasic = M("0.5");
             c.Context.PpkEmployerBasic = M("1.5");
             c.Context.PpkIncomeSameMonth = true;
             c.Context.MonthPpkBaseOther = M("4599.20");
         },
         MandateSocial +
             " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=180.48 TaxBase=722 Tax=87 PpkBase=1000 "
             "PpkEmployee=5 PpkEmployer=15 PpkIncome=15 Net=715.53"},
        {"PPK 0.5 % one grosz above: the basic 2 %",
         [](TCase& c) {
             c.Context.PpkActive = true;
             c.Context.PpkEmployeeBasic = M("0.5");
             c.Context.PpkEmployerBasic = M("1.5");
             c.Context.PpkIncomeSameMonth = true;
             // At 5599.21 the month is over the limit, so the employee's 0.5 % gives way to the
             // basic 2 % = 20.
             c.Context.MonthPpkBaseOther = M("4599.21");
         },
         MandateSocial +
             " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=180.48 TaxBase=722 Tax=87 PpkBase=1000 "
             "PpkEmployee=20 PpkEmployer=15 PpkIncome=15 Net=700.53"},
        {"PPK extras, the payer's previous month taxed now, copyright not on the PPK income",
         [](TCase& c) {
             c.Context.PpkActive = true;
             c.Context.PpkEmployeeBasic = M("2");
             c.Context.PpkEmployeeExtra = M("1");
             c.Context.PpkEmployerBasic = M("1.5");
             c.Context.PpkEmployerExtra = M("0.5");
             // The taxed PPK income is this 40, not this bill's 15 + 5: base 1040 − 112.60 −
             // 318.59 = 608.81 → 609, tax 73.08 → 73, and the net also loses 20 + 10.
             c.Context.PpkEmployerIncome = M("40");
             c.Contract.CopyrightPercent = 50;
         },
         // A = 927.40; copyright 443.70 (half of 887.40), its costs 221.85; standard 20 % of 483.70.
         MandateSocial + " Fgsp=1 Health=79.87 DeductedSocial=112.6 Costs=318.59 CopyrightCosts=221.85 "
                         "TaxBase=609 Tax=73 PpkBase=1000 PpkEmployee=20 PpkEmployeeExtra=10 PpkEmployer=15 "
                         "PpkEmployerExtra=5 PpkIncome=40 Net=704.53"},
        {"PPK only with obligatory insurance",
         [](TCase& c) {
             // Specific work carries no insurance, so an active PPK adds nothing.
             c.SpecificWork().Context.PpkActive = true;
             c.Context.PpkEmployeeBasic = M("2");
         },
         "Costs=200 TaxBase=800 Tax=96 Net=904"},
        {"gross of 0: a cleared bill", [](TCase& c) { c.Bill.Gross = Money(); }, ""},
        {"negative gross: a cleared bill", [](TCase& c) { c.Bill.Gross = M("-10"); }, ""},
    };
    // SCOPED_TRACE puts the row's name on any failure, and each row starts from a fresh TCase.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TCase c;
        row.setUp(c);
        EXPECT_EQ(Calculate(c), row.expected);
    }
}

TEST(CalculateContractBill, TheMandateTotalsAndWhatStaysAsHandedIn) {
    TCase c;
    c.Bill.Id = 5;
    c.Bill.Number = "R/1/2025";
    c.Bill.Gross = M("1000.004");  // taken to the grosz, but not rewritten
    c.Bill.Status = cbsApproved;
    c.Bill.Tax = M("999");  // stale results are cleared first
    // A deduction line and its total are set before the call; with no lines given to the
    // calculation, both end up empty.
    AddBillDeduction(c.Bill.Deductions, {1, 1, M("50"), ""});
    c.Bill.DeductionTotal = M("50");
    CalculateContractBill(c.Bill, c.Contract, c.Person, c.Statement, c.Context, c.Rates);
    // Both sides of the contributions and health: 97.60 + 97.60 + 15 + 65 + 16.70 + 1 + 79.87 =
    // 372.77.
    EXPECT_EQ(c.Bill.ContributionsTotal(), M("372.77"));
    EXPECT_EQ(c.Bill.Net, M("722.53"));
    EXPECT_EQ(c.Bill.Tax, M("85"));
    EXPECT_TRUE(c.Bill.Deductions.empty());
    EXPECT_EQ(c.Bill.DeductionTotal, Money());
    // The calculation rounds the gross for its own use but leaves the field, the id, the number
    // and the status as handed in.
    EXPECT_EQ(c.Bill.Gross, M("1000.004"));
    EXPECT_EQ(c.Bill.Id, 5);
    EXPECT_EQ(c.Bill.Number, "R/1/2025");
    EXPECT_EQ(c.Bill.Status, cbsApproved);
}

TEST(ContractInsuranceTitle, StudentsAndThoseInsuredElsewhere) {
    const TContractRates rates = Rates2025();
    TContractPerson person;
    person.BirthDate = EncodeDate(2000, 3, 10);
    TPersonStatement s;
    const TDate day = EncodeDate(2025, 6, 1);
    // Specific work is never insured, even at 5000.
    EXPECT_EQ(ContractInsuranceTitle(ckSpecificWork, person, s, day, M("5000"), rates), ciNone);
    EXPECT_EQ(ContractInsuranceTitle(ckMandate, person, s, day, M("1"), rates), ciObligatory);
    s.Student = true;
    // On 1 June 2025 the student born 10 March 2000 is 25, so no insurance.
    EXPECT_EQ(ContractInsuranceTitle(ckMandate, person, s, day, M("1"), rates), ciNone);
    // 10 March 2026 is the 26th birthday, and the title is obligatory again.
    EXPECT_EQ(ContractInsuranceTitle(ckMandate, person, s, EncodeDate(2026, 3, 10), M("1"), rates),
              ciObligatory);
    s.Student = false;
    s.OtherMandateMinWage = true;
    // Another mandate reaching the minimum wage leaves only health insurance.
    EXPECT_EQ(ContractInsuranceTitle(ckMandate, person, s, day, M("1"), rates), ciHealthOnly);
    s.OtherMandateMinWage = false;
    s.Business = pbStartRelief;
    // A business under start relief does not release the mandate from social insurance, even at
    // 1.00.
    EXPECT_EQ(ContractInsuranceTitle(ckMandate, person, s, day, M("1"), rates), ciObligatory);
}

TEST(ContractTitleCodes, TheTitleThenThePensionAndDisabilityDigits) {
    TPersonStatement s;
    // With an empty statement the mandate and employee codes end in 00.
    EXPECT_EQ(MandateTitleCode(s), "041100");
    EXPECT_EQ(EmployeeTitleCode(s), "011000");
    // Both codes take the same last two digits from the pension right and the disability degree.
    s.PensionRight = prRetirement;
    s.Disability = ddModerate;
    EXPECT_EQ(MandateTitleCode(s), "041112");
    EXPECT_EQ(EmployeeTitleCode(s), "011012");
}

TEST(ContractRateWarnings, BelowTheMinimumHourlyRateAndMissingHours) {
    // The expected messages are compared as whole texts, amounts formatted with a decimal comma.
    const std::string rateText =
        "Stawka 20,00 zł za godzinę jest niższa niż minimalna stawka godzinowa (30,50 zł).";
    const std::string payText =
        "Wynagrodzenie za godzinę (25,00 zł) jest niższe niż minimalna stawka godzinowa "
        "(30,50 zł).";
    const std::string hoursText =
        "Nie podano liczby godzin - przy umowie zlecenia płatnik prowadzi ewidencję godzin (chyba że "
        "wykonawca sam "
        "decyduje o miejscu i czasie pracy i otrzymuje wyłącznie prowizję).";
    using Texts = std::vector<std::string>;
    struct Row {
        const char* name;
        TContractKind kind;
        TContractPayKind payKind;
        const char* hourlyRate;
        const char* hours;
        const char* gross;
        Texts expected;
    };
    // A fixed amount is checked as gross over hours: 250 / 10 = 25.00 warns, 305 / 10 = 30.50
    // passes, 91.49 / 3 = 30.4966 warns though shown as 30,50. With 0 hours only the missing-hours
    // text is given, and an hourly 31 still warns when 250 over 10 hours pays 25. Specific work
    // gets no warning.
    const Row rows[] = {
        {"hourly rate 20.00", ckMandate, cpkHourly, "20", "10", "200", {rateText}},
        {"hourly rate 20.00 without hours", ckMandate, cpkHourly, "20", "0", "200", {rateText, hoursText}},
        {"fixed amount, 10 h, 250.00", ckMandate, cpkAmount, "0", "10", "250", {payText}},
        {"fixed amount, 0 h", ckMandate, cpkAmount, "0", "0", "250", {hoursText}},
        {"fixed amount at exactly the minimum", ckMandate, cpkAmount, "0", "10", "305", {}},
        {"a hair below the minimum",
         ckMandate,
         cpkAmount,
         "0",
         "3",
         "91.49",  // 30.4966... shown as 30,50 zł
         {"Wynagrodzenie za godzinę (30,50 zł) jest niższe niż minimalna stawka godzinowa (30,50 zł)."}},
        {"a good hourly rate with a low bill", ckMandate, cpkHourly, "31", "10", "250", {payText}},
        {"specific work", ckSpecificWork, cpkHourly, "20", "0", "200", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TCivilContract contract;
        contract.Kind = row.kind;
        contract.PayKind = row.payKind;
        contract.HourlyRate = M(row.hourlyRate);
        TContractBill bill;
        // Zero hours stands for hours not given.
        bill.Hours = M(row.hours);
        bill.Gross = M(row.gross);
        EXPECT_EQ(ContractRateWarnings(bill, contract, Rates2025()), row.expected);
    }
    TContractRates noMinimum = Rates2025();
    // A cleared minimum hourly rate turns the check off, so even 1.00 an hour warns of nothing.
    noMinimum.MinimumHourlyRate = Money();
    TCivilContract hourly;
    hourly.PayKind = cpkHourly;
    hourly.HourlyRate = M("1");
    TContractBill bill;
    bill.Hours = M("10");
    bill.Gross = M("10");
    EXPECT_TRUE(ContractRateWarnings(bill, hourly, noMinimum).empty());
}

}  // namespace
