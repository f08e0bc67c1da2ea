/*
 * Tests TPayrollItem apart from the preparation. Make copies data from the list and the contract
 * and adds an automatic basic pay. ClearResults empties the computed amounts and keeps the inputs.
 * The sum methods add up insurance and retirement-plan parts, and IsFullMonth checks the period.
 * Also tested are the vector helpers for items and ValidatePayrollItem, whose rules report the
 * first failing field and message. MarchList and Contract give a list with id 31 for March 2026
 * and a half-time contract with id 12 for person 7.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "payroll/model/uPayrollItem.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}

TPayroll MarchList() {
    TPayroll p = TPayroll::Make(2, 2026, 3);
    p.Id = 31;
    p.Number = "LP/03/2026";
    p.Status = prsApproved;
    p.AccidentRate = Zl("1.67");
    return p;
}

// An end of 0 leaves the contract open, so its period runs to the end of the list's month.
TEmploymentContract Contract(TDate start, TDate end = 0) {
    TEmploymentContract c = TEmploymentContract::Make(2, 7, start);
    c.Id = 12;
    c.Number = "UP/7";
    c.PersonName = "Nowak Anna";
    c.EndDate = end;
    c.WorkTimeNumerator = 1;
    c.WorkTimeDenominator = 2;
    return c;
}

TEST(PayrollItem, MakeCopiesTheListAndContractAndAddsTheAutomaticBasicPay) {
    // The contract starts on 10 March, so the period is 10–31 March. The payment date is the
    // month's last day, and the basic pay starts at 0 with every flag set.
    const TPayrollItem item = TPayrollItem::Make(MarchList(), Contract(D(2026, 3, 10)));
    EXPECT_EQ(item.Id, 0);
    EXPECT_EQ(item.PayrollId, 31);
    EXPECT_EQ(item.CompanyId, 2);
    EXPECT_EQ(item.PayrollNumber, "LP/03/2026");
    EXPECT_EQ(item.Year, 2026);
    EXPECT_EQ(item.Month, 3);
    EXPECT_EQ(item.PaymentDate, D(2026, 3, 31));
    EXPECT_EQ(item.PayrollStatus, prsApproved);
    EXPECT_EQ(item.AccidentRate, Zl("1.67"));
    EXPECT_EQ(item.ContractId, 12);
    EXPECT_EQ(item.PersonId, 7);
    EXPECT_EQ(item.ContractNumber, "UP/7");
    EXPECT_EQ(item.PersonName, "Nowak Anna");
    EXPECT_EQ(item.WorkTimeNumerator, 1);
    EXPECT_EQ(item.WorkTimeDenominator, 2);
    EXPECT_EQ(item.PeriodFrom, D(2026, 3, 10));
    EXPECT_EQ(item.PeriodTo, D(2026, 3, 31));
    ASSERT_EQ(item.Components.size(), 1u);
    const TPayComponent& basic = item.Components[0];
    EXPECT_EQ(basic.Kind, pckBasic);
    EXPECT_EQ(basic.Name, "Wynagrodzenie zasadnicze");
    EXPECT_EQ(basic.Amount, Money());
    EXPECT_TRUE(basic.Auto && basic.Fixed && basic.Zus && basic.Pit && basic.SicknessBase);
    EXPECT_EQ(item.Gross, Money());
    EXPECT_EQ(item.MonthHours, Money());
    EXPECT_TRUE(item.Deductions.empty());

    // A contract that ended in February covers no day of March, so both period dates are 0.
    const TPayrollItem ended = TPayrollItem::Make(MarchList(), Contract(D(2025, 9, 1), D(2026, 2, 28)));
    EXPECT_EQ(ended.PeriodFrom, 0);
    EXPECT_EQ(ended.PeriodTo, 0);
}

TEST(PayrollItem, ClearResultsKeepsInputsAndEmptiesResults) {
    TPayrollItem item = TPayrollItem::Make(MarchList(), Contract(D(2026, 1, 1)));
    item.Id = 5;
    item.MonthHours = Money(168);
    item.WorkHours = Money(80);
    item.ManualHours = true;
    item.RequiredDays = 21;
    item.BenefitDays = 3;
    item.JustifiedDeduction = Zl("100");
    item.Overtime50 = Money(4);
    item.NightHours = Money(6);
    item.Gross = Zl("5000");
    item.ParentalMinimum = Zl("1000");
    item.ParentalMinimumBenefit = Zl("900");
    item.ParentalOtherBenefit = Zl("50");
    item.Notes = "uwagi";
    item.Components[0].Amount = Zl("5000");

    item.InsuranceCode = "011000";
    item.Relief = brSenior;
    int n = 0;  // a distinct amount in every result
    for (Money* m : {&item.PensionBase,
                     &item.SocialBase,
                     &item.HealthBase,
                     &item.PensionInsured,
                     &item.PensionPayer,
                     &item.DisabilityInsured,
                     &item.DisabilityPayer,
                     &item.Sickness,
                     &item.Accident,
                     &item.LaborFund,
                     &item.Fgsp,
                     &item.Fep,
                     &item.HealthFull,
                     &item.Health,
                     &item.TaxRevenue,
                     &item.ExemptRevenue,
                     &item.DeductedSocial,
                     &item.Costs,
                     &item.CopyrightCosts,
                     &item.Income,
                     &item.TaxBase,
                     &item.TaxBaseHigh,
                     &item.Pit2Reduction,
                     &item.Tax,
                     &item.Benefit,
                     &item.BenefitTax,
                     &item.Maternity,
                     &item.MaternityExempt,
                     &item.MaternityTax,
                     &item.MaternityPensionBase,
                     &item.MaternityPension,
                     &item.MaternityDisability,
                     &item.ParentalTopUp,
                     &item.PpkBase,
                     &item.PpkEmployee,
                     &item.PpkEmployeeExtra,
                     &item.PpkEmployer,
                     &item.PpkEmployerExtra,
                     &item.PpkIncome,
                     &item.SocialBenefits,
                     &item.SocialExempt,
                     &item.NoPayout,
                     &item.FreeAmount,
                     &item.DeductionTotal,
                     &item.Net})
        *m = Money(++n);
    // Adds one deduction so that the test can check ClearResults empties the Deductions list.
    AddItemDeduction(item.Deductions, {0, 5, 1, dkAlimony, Zl("10"), "x"});
    // Kept as a copy to compare the input fields that must survive ClearResults.
    const TPayrollItem before = item;

    item.ClearResults();
    EXPECT_EQ(item.InsuranceCode, "");
    EXPECT_EQ(item.Relief, brNone);
    EXPECT_TRUE(item.Deductions.empty());
    EXPECT_EQ(item.Tax, Money());
    EXPECT_EQ(item.Net, Money());
    EXPECT_EQ(item.DeductionTotal, Money());
    EXPECT_EQ(item.PensionBase, Money());
    EXPECT_EQ(item.ParentalTopUp, Money());
    EXPECT_EQ(item.PpkBase, Money());
    // Both totals are sums of cleared parts, so they fall to 0 as well.
    EXPECT_EQ(item.ZusTotal(), Money());
    EXPECT_EQ(item.PpkTotal(), Money());
    // Every amount set above but the kept ones is 0 again.
    for (Money TPayrollItem::*m :
         {&TPayrollItem::HealthFull, &TPayrollItem::ExemptRevenue, &TPayrollItem::Costs,
          &TPayrollItem::Income, &TPayrollItem::TaxBaseHigh, &TPayrollItem::Pit2Reduction,
          &TPayrollItem::Benefit, &TPayrollItem::BenefitTax, &TPayrollItem::MaternityPension,
          &TPayrollItem::PpkIncome, &TPayrollItem::SocialBenefits, &TPayrollItem::SocialExempt,
          &TPayrollItem::NoPayout, &TPayrollItem::FreeAmount, &TPayrollItem::TaxRevenue,
          &TPayrollItem::DeductedSocial})
        EXPECT_EQ(item.*m, Money());

    // The Id, the list and person data, the hours and day counts, the overtime, the justified
    // deduction, Gross, the parental amounts, the notes and the components are inputs and are
    // kept.
    EXPECT_EQ(item.Id, 5);
    EXPECT_EQ(item.PayrollId, before.PayrollId);
    EXPECT_EQ(item.PersonName, before.PersonName);
    EXPECT_EQ(item.MonthHours, Money(168));
    EXPECT_EQ(item.WorkHours, Money(80));
    EXPECT_TRUE(item.ManualHours);
    EXPECT_EQ(item.RequiredDays, 21);
    EXPECT_EQ(item.BenefitDays, 3);
    EXPECT_EQ(item.JustifiedDeduction, Zl("100"));
    EXPECT_EQ(item.Overtime50, Money(4));
    EXPECT_EQ(item.NightHours, Money(6));
    EXPECT_EQ(item.Gross, Zl("5000"));
    EXPECT_EQ(item.ParentalMinimum, Zl("1000"));
    EXPECT_EQ(item.ParentalMinimumBenefit, Zl("900"));
    EXPECT_EQ(item.ParentalOtherBenefit, Zl("50"));
    EXPECT_EQ(item.Notes, "uwagi");
    ASSERT_EQ(item.Components.size(), 1u);
    EXPECT_EQ(item.Components[0].Amount, Zl("5000"));
}

TEST(PayrollItem, Totals) {
    TPayrollItem item;
    item.PensionInsured = Zl("97.60");
    item.DisabilityInsured = Zl("15.00");
    item.Sickness = Zl("24.50");
    item.PensionPayer = Zl("97.60");
    item.DisabilityPayer = Zl("65.00");
    item.Accident = Zl("16.70");
    item.Health = Zl("77.66");
    item.LaborFund = Zl("24.50");
    item.Fgsp = Zl("1.00");
    item.Fep = Zl("0.50");
    item.HealthFull = Zl("999");  // not part of the total
    item.PpkEmployee = Zl("20");
    item.PpkEmployeeExtra = Zl("5");
    item.PpkEmployer = Zl("15");
    item.PpkEmployerExtra = Zl("2.5");
    item.Net = Zl("3000");
    item.DeductionTotal = Zl("250");
    item.Year = 2026;
    item.Month = 3;
    // The insured part is 97.60 + 15.00 + 24.50 = 137.10. The payer part is 97.60 + 65.00 + 16.70
    // = 179.30. The ZUS total adds both, plus Health 77.66, 24.50, 1.00 and 0.50, to reach 420.06,
    // without HealthFull.
    EXPECT_EQ(item.InsuredSocial(), Zl("137.10"));
    EXPECT_EQ(item.PayerSocial(), Zl("179.30"));
    EXPECT_EQ(item.ZusTotal(), Zl("420.06"));
    EXPECT_EQ(item.PpkEmployeeTotal(), Zl("25"));
    EXPECT_EQ(item.PpkEmployerTotal(), Zl("17.5"));
    EXPECT_EQ(item.PpkTotal(), Zl("42.5"));
    // Net plus DeductionTotal gives 3000 + 250 = 3250. YearMonth is Year × 100 + Month, so 202603.
    EXPECT_EQ(item.NetBeforeDeductions(), Zl("3250"));
    EXPECT_EQ(item.YearMonth(), 202603);
}

TEST(PayrollItem, IsFullMonth) {
    struct Case {
        const char* name;
        int year, month;
        TDate from, to;
        bool full;
    } cases[] = {
        {"1-30 April", 2026, 4, D(2026, 4, 1), D(2026, 4, 30), true},
        {"2-30 April", 2026, 4, D(2026, 4, 2), D(2026, 4, 30), false},
        {"1-29 April", 2026, 4, D(2026, 4, 1), D(2026, 4, 29), false},
        {"February of a leap year", 2028, 2, D(2028, 2, 1), D(2028, 2, 29), true},
        {"another month's days", 2026, 5, D(2026, 4, 1), D(2026, 4, 30), false},
        {"no year", 0, 4, D(2026, 4, 1), D(2026, 4, 30), false},
        {"no month", 2026, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPayrollItem item;
        item.Year = c.year;
        item.Month = c.month;
        item.PeriodFrom = c.from;
        item.PeriodTo = c.to;
        EXPECT_EQ(item.IsFullMonth(), c.full);
    }
}

TEST(PayrollItemArrays, AddIndexAndDelete) {
    std::vector<TPayrollItem> items;
    EXPECT_EQ(PayrollItemCount(items), 0);
    TPayrollItem item;
    for (int id : {3, 8}) {
        item.Id = id;
        AddPayrollItem(items, item);
    }
    EXPECT_EQ(PayrollItemCount(items), 2);
    EXPECT_EQ(IndexOfPayrollItem(items, 8), 1);
    EXPECT_EQ(IndexOfPayrollItem(items, 4), -1);
    // An index outside 0..count−1 throws ERangeError with the valid range in its message and
    // leaves the array unchanged.
    EXPECT_THAT([&] { DeletePayrollItem(items, 2); },
                ThrowsMessage<ERangeError>(StrEq("Indeks 2 poza zakresem tablicy (0..1).")));
    EXPECT_THAT([&] { DeletePayrollItem(items, -1); },
                ThrowsMessage<ERangeError>(StrEq("Indeks -1 poza zakresem tablicy (0..1).")));
    EXPECT_EQ(PayrollItemCount(items), 2);
    // Deleting index 0 moves the item with Id 8 to the front.
    DeletePayrollItem(items, 0);
    ASSERT_EQ(PayrollItemCount(items), 1);
    EXPECT_EQ(items[0].Id, 8);
}

TEST(PayrollItemValidation, FirstFailingRuleWins) {
    auto valid = [] {
        TPayrollItem item = TPayrollItem::Make(MarchList(), Contract(D(2026, 1, 1)));
        item.Components[0].Amount = Zl("5000");
        return item;
    };
    // Components made this way are not automatic, so a 0 amount counts as typed in.
    auto manual = [](TPayComponentKind kind, const char* amount) {
        return TPayComponent::Make(kind, Zl(amount));
    };
    const std::string overtime400 = "Godziny nadliczbowe i nocne w miesiącu: najwyżej 400.";
    const std::string negativeHours = "Godziny nadliczbowe i nocne nie mogą być ujemne.";
    struct Case {
        const char* name;
        std::function<void(TPayrollItem&)> change;
        TPayrollField field;
        std::string message;
    } cases[] = {
        {"valid", [](TPayrollItem&) {}, pfNone, ""},
        {"the new item with its basic pay of 0", [](auto& i) { i.Components[0].Amount = Money(); }, pfNone,
         ""},
        {"no list", [](auto& i) { i.PayrollId = 0; }, pfNone, "Pozycja wymaga zapisanej listy płac."},
        {"no contract", [](auto& i) { i.ContractId = 0; }, pfNone, "Pozycja wymaga umowy o pracę."},
        {"negative hours", [](auto& i) { i.WorkHours = Zl("-1"); }, pfHours,
         "Liczba godzin nie może być ujemna."},
        {"night hours 400.0000", [](auto& i) { i.NightHours = Zl("400.0000"); }, pfNone, ""},
        {"night hours 400.0001", [](auto& i) { i.NightHours = Zl("400.0001"); }, pfOvertime, overtime400},
        {"overtime 100 % above 400", [](auto& i) { i.Overtime100 = Money(401); }, pfOvertime, overtime400},
        {"overtime 50 % negative before another above 400",
         [](auto& i) {
             // Both limits are broken, but the negative hours are reported, so the sign check
             // comes before the 400-hour limit.
             i.NightHours = Money(500);
             i.Overtime50 = Zl("-0.5");
         },
         pfOvertime, negativeHours},
        {"a component without a name", [](auto& i) { i.Components[0].Name = " "; }, pfComponentName,
         "Podaj nazwę składnika wynagrodzenia."},
        {"a manual component of 0",
         [&](auto& i) {
             AddPayComponent(i.Components, manual(pckBonus, "100"));
             AddPayComponent(i.Components, manual(pckAward, "0"));
         },
         pfComponentAmount, "Podaj kwotę składnika."},
        {"two automatic basic pays", [](auto& i) { AddPayComponent(i.Components, i.Components[0]); },
         pfComponentAmount, "Wynagrodzenie zasadnicze z umowy może być tylko jedno."},
        {"a basic pay typed in beside the automatic one",
         [&](auto& i) {
             TPayComponent typed = manual(pckBasic, "100");
             typed.Auto = false;
             AddPayComponent(i.Components, typed);
         },
         pfNone, ""},
        {"a larger negative correction",
         [&](auto& i) {
             // 5000.00 − 5000.01 = −0.01 makes the sum negative. A correction to exactly 0 passes
             // in the next case.
             i.Components[0].Auto = false;
             AddPayComponent(i.Components, manual(pckOther, "-5000.01"));
         },
         pfComponentAmount, "Suma składników wynagrodzenia nie może być ujemna."},
        {"a correction to exactly 0",
         [&](auto& i) { AddPayComponent(i.Components, manual(pckOther, "-5000")); }, pfNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh valid item with a basic pay of 5000.00. Valid must be true
        // exactly when the expected message is empty.
        TPayrollItem item = valid();
        c.change(item);
        const TPayrollValidationResult r = ValidatePayrollItem(item);
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

}  // namespace
