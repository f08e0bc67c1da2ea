/*
 * Tests the deduction rules: kind and scope codes, normalizing and validating a deduction title,
 * and splitting a net payment into deductions for wages, bills and benefits. Each test builds
 * titles with small helpers and compares the amounts taken as "id:amount" strings. A
 * TDeductionMonth carries the net and per-kind deductions of earlier items of the month into the
 * limits of the next item. Validation reports the first failing rule together with the field it
 * belongs to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/model/uPayrollItem.h"
#include "payroll/model/uWageDeductions.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Whole-day dates; tests add fractions to them to model a time of day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}

// Every title belongs to person 7 and starts on 1 January 2026. A debt or monthly amount of "0"
// means no cap: enforcement with both at 0 still takes its full limit.
TDeductionTitle Title(int id, TDeductionKind kind, const char* debt = "0", const char* monthly = "0") {
    TDeductionTitle t;
    t.Id = id;
    t.PersonId = 7;
    t.Kind = kind;
    t.DateFrom = D(2026, 1, 1);
    t.Debt = Zl(debt);
    t.MonthlyAmount = Zl(monthly);
    return t;
}

// before is what was already deducted against the title's debt, and inMonth is what was already
// taken this month against its monthly amount.
TDeductionRequest Request(const TDeductionTitle& title, const char* before = "0", const char* inMonth = "0") {
    return {title, Zl(before), Zl(inMonth)};
}

// "id:amount" per deduction, in the order taken.
std::vector<std::string> Taken(const std::vector<TItemDeduction>& deductions) {
    std::vector<std::string> out;
    for (const auto& d : deductions)
        out.push_back(std::to_string(d.TitleId) + ":" + d.Amount.ToPlainString());
    return out;
}

// freeOf3500 is the free percent applied to 3500. For example, 75% for an advance gives 2625, and
// 0% for alimony leaves nothing protected.
TEST(DeductionKinds, CodesTextsFreeAmountsAndGroups) {
    struct Case {
        TDeductionKind kind;
        int code;
        const char* text;
        int freePercent;
        const char* freeOf3500;
        bool enforcement, voluntary, creditor;
    } cases[] = {
        {dkAlimony, 1, "Egzekucja świadczeń alimentacyjnych", 0, "0", true, false, true},
        {dkEnforcement, 2, "Egzekucja innych należności", 100, "3500", true, false, true},
        {dkAdvance, 3, "Zaliczka pieniężna", 75, "2625", false, false, false},
        {dkPenalty, 4, "Kara porządkowa (pieniężna)", 90, "3150", false, false, false},
        {dkVoluntaryEmployer, 5, "Potrącenie dobrowolne na rzecz pracodawcy", 100, "3500", false, true,
         false},
        {dkVoluntaryOther, 6, "Potrącenie dobrowolne na rzecz innego podmiotu", 80, "2800", false, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeductionKindCode(c.kind), c.code);
        EXPECT_EQ(DeductionKindFromCode(c.code), c.kind);
        EXPECT_EQ(DeductionKindText(c.kind), c.text);
        EXPECT_EQ(DeductionFreePercent(c.kind), Money(c.freePercent));
        EXPECT_EQ(DeductionFreeAmount(c.kind, Zl("3500")), Zl(c.freeOf3500));
        EXPECT_EQ(IsEnforcementDeduction(c.kind), c.enforcement);
        EXPECT_EQ(IsVoluntaryDeduction(c.kind), c.voluntary);
        EXPECT_EQ(IsCreditorDeduction(c.kind), c.creditor);
    }
    // 3510.01×75% = 2632.5075, kept to the grosz as 2632.51.
    EXPECT_EQ(DeductionFreeAmount(dkAdvance, Zl("3510.01")), Zl("2632.51"));  // to the grosz
    // Unknown kind codes throw, unlike scope codes below.
    for (int code : {0, 7})
        EXPECT_THAT(
            [code] { DeductionKindFromCode(code); },
            ThrowsMessage<EPayrollError>(StrEq("Nieznany rodzaj potrącenia: " + std::to_string(code) + ".")));
}

TEST(DeductionScopes, CodesTextsAndCoverage) {
    struct Case {
        TDeductionScope scope;
        int code;
        const char* text;
        bool wages, contracts;
    } cases[] = {{dsWages, 1, "Wynagrodzenie za pracę", true, false},
                 {dsContracts, 2, "Umowy zlecenia i o dzieło", false, true},
                 {dsBoth, 3, "Wynagrodzenie i umowy zlecenia", true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(DeductionScopeCode(c.scope), c.code);
        EXPECT_EQ(DeductionScopeFromCode(c.code), c.scope);
        EXPECT_EQ(DeductionScopeText(c.scope), c.text);
        EXPECT_EQ(DeductionScopeCoversWages(c.scope), c.wages);
        EXPECT_EQ(DeductionScopeCoversContracts(c.scope), c.contracts);
    }
    // An unknown scope code, including negative ones, falls back to wages instead of throwing.
    for (int code : {0, 4, 9, -1}) EXPECT_EQ(DeductionScopeFromCode(code), dsWages) << code;
}

// Normalizing collapses inner whitespace in the creditor, address and reference. The account keeps
// digits only. Notes are only trimmed, so their double space survives. Dates lose their time of
// day. Money is rounded to the grosz: 1000.005 becomes 1000.01 and 250.0049 becomes 250.
TEST(DeductionTitle, NormalizedActiveOnAndText) {
    TDeductionTitle t = Title(3, dkEnforcement, "1000.005", "250.0049");
    t.Creditor = "  Komornik   Sądowy  Jan Nowak ";
    t.Address1 = " ul.  Długa 1 ";
    t.Address2 = "\t00-001   Warszawa";
    t.Reference = " KM   12/26 ";
    t.Account = " 61 1090 1014 0000 0712 1981 2874 ";
    t.Notes = "  dwa  spacje ";
    t.ServedDate = D(2025, 12, 20) + 0.5;
    t.DateFrom = D(2026, 1, 10) + 0.5;
    t.DateTo = D(2026, 6, 30) + 0.75;

    const TDeductionTitle n = t.Normalized();
    EXPECT_EQ(n.Creditor, "Komornik Sądowy Jan Nowak");
    EXPECT_EQ(n.Address1, "ul. Długa 1");
    EXPECT_EQ(n.Address2, "00-001 Warszawa");
    EXPECT_EQ(n.Reference, "KM 12/26");
    EXPECT_EQ(n.Account, "61109010140000071219812874");
    EXPECT_EQ(n.Notes, "dwa  spacje");
    EXPECT_EQ(n.ServedDate, D(2025, 12, 20));
    EXPECT_EQ(n.DateFrom, D(2026, 1, 10));
    EXPECT_EQ(n.DateTo, D(2026, 6, 30));
    EXPECT_EQ(n.Debt, Zl("1000.01"));
    EXPECT_EQ(n.MonthlyAmount, Zl("250"));
    // The text is the kind text, then " - creditor", then the reference in parentheses.
    EXPECT_EQ(n.Text(), "Egzekucja innych należności - Komornik Sądowy Jan Nowak (KM 12/26)");

    // Both ends of the range count whole days, so any time on the last day is still active. A last
    // day of 0 leaves the title open-ended, but a first day of 0 makes it never active.
    EXPECT_FALSE(n.ActiveOn(D(2026, 1, 9) + 0.9));
    EXPECT_TRUE(n.ActiveOn(D(2026, 1, 10)));
    EXPECT_TRUE(n.ActiveOn(D(2026, 6, 30) + 0.9));
    EXPECT_FALSE(n.ActiveOn(D(2026, 7, 1)));
    TDeductionTitle open = n;
    open.DateTo = 0;
    EXPECT_TRUE(open.ActiveOn(D(2040, 1, 1)));
    open.DateFrom = 0;
    EXPECT_FALSE(open.ActiveOn(D(2040, 1, 1)));

    // With no creditor there is no dash, and a reference alone is still appended in parentheses.
    EXPECT_EQ(Title(1, dkAdvance).Text(), "Zaliczka pieniężna");
    TDeductionTitle referenceOnly = Title(1, dkAlimony);
    referenceOnly.Reference = "KMP 5/26";
    EXPECT_EQ(referenceOnly.Text(), "Egzekucja świadczeń alimentacyjnych (KMP 5/26)");
}

TEST(WageDeductions, LimitsFreeAmountsCapsAndOrder) {
    TDeductionMonth none;
    // NetBefore is the item's net before deductions; Deducted holds the amount already taken per
    // kind this month.
    TDeductionMonth earlierItem;  // a first item of the month: net 3000.00 before deductions, 1800.00 alimony
    earlierItem.NetBefore = Zl("3000");
    earlierItem.Deducted[dkAlimony] = Zl("1800");
    TDeductionMonth richEarlierItem;
    richEarlierItem.NetBefore = Zl("10000");

    auto ordered = [](int id, TDeductionKind kind, int order, TDate from) {
        TDeductionTitle t = Title(id, kind);
        t.Order = order;
        t.DateFrom = from;
        return t;
    };
    auto capped = [](TDeductionTitle t, const char* monthly) {
        t.MonthlyAmount = Zl(monthly);
        return t;
    };
    // netMinimumWage is the base the kind's free percent is applied to. 0 turns the protected
    // amount off, leaving only the fractional limits.
    struct Case {
        const char* name;
        const char* net;
        TDeductionMonth month;
        const char* netMinimumWage;
        std::vector<TDeductionRequest> requests;
        std::vector<std::string> taken;
    } cases[] = {
        {"alimony takes three fifths", "5000", none, "3500", {Request(Title(1, dkAlimony))}, {"1:3000"}},
        {"other enforcement gets nothing after that",
         "5000",
         none,
         "0",
         {Request(Title(2, dkEnforcement)), Request(Title(1, dkAlimony))},
         {"1:3000"}},
        {"other enforcement stops at the free amount",
         "5000",
         none,
         "3500",
         {Request(Title(2, dkEnforcement))},
         {"2:1500"}},
        {"other enforcement takes a half without a free amount",
         "5000",
         none,
         "0",
         {Request(Title(2, dkEnforcement))},
         {"2:2500"}},
        {"an advance takes the rest of its debt",
         "5000",
         none,
         "3500",
         {Request(Title(3, dkAdvance, "800"), "600")},
         {"3:200"}},
        {"a monthly amount used up gives nothing",
         "5000",
         none,
         "0",
         {Request(Title(2, dkEnforcement, "0", "300"), "0", "300")},
         {}},
        {"a monthly amount partly used",
         "5000",
         none,
         "0",
         {Request(Title(2, dkEnforcement, "5000", "300"), "4900", "120")},
         {"2:100"}},
        {"advances share the half with other enforcement",
         "5000",
         none,
         "0",
         {Request(Title(2, dkEnforcement, "0", "2000")), Request(Title(3, dkAdvance, "1000"))},
         {"2:2000", "3:500"}},
        {"a second item of the month counts the first",
         "2000",
         earlierItem,
         "0",
         {Request(Title(1, dkAlimony))},
         {"1:1200"}},
        {"a fine after alimony of 1000.00 on 4000.00",
         "4000",
         none,
         "3000",
         {Request(Title(4, dkPenalty, "1000")), Request(Title(1, dkAlimony, "0", "1000"))},
         {"1:1000", "4:300"}},
        {"the fine's 90 % free amount bites first",
         "4000",
         none,
         "3200",
         {Request(Title(4, dkPenalty, "1000")), Request(Title(1, dkAlimony, "0", "1000"))},
         {"1:1000", "4:120"}},
        {"voluntary titles stop at the free amount and their caps",
         "5000",
         none,
         "3500",
         {Request(Title(6, dkVoluntaryOther, "500")), Request(Title(5, dkVoluntaryEmployer, "0", "2000"))},
         {"5:1500", "6:500"}},
        {"the voluntary title for others keeps 80 %",
         "5000",
         none,
         "3500",
         {Request(Title(6, dkVoluntaryOther, "5000"))},
         {"6:2200"}},
        {"no payment gives more than its own net",
         "100",
         richEarlierItem,
         "0",
         {Request(Title(1, dkAlimony))},
         {"1:100"}},
        {"the lower order first",
         "5000",
         none,
         "0",
         {Request(ordered(8, dkEnforcement, 2, D(2026, 1, 1))),
          Request(ordered(9, dkEnforcement, 1, D(2026, 2, 1)))},
         {"9:2500"}},
        {"then the earlier first day",
         "5000",
         none,
         "0",
         {Request(ordered(8, dkEnforcement, 1, D(2026, 2, 1))),
          Request(ordered(9, dkEnforcement, 1, D(2026, 1, 1)))},
         {"9:2500"}},
        {"then the lower id",
         "5000",
         none,
         "0",
         {Request(ordered(9, dkEnforcement, 1, D(2026, 1, 1))),
          Request(ordered(8, dkEnforcement, 1, D(2026, 1, 1)))},
         {"8:2500"}},
        {"equal keys keep the given order",
         "5000",
         none,
         "0",
         {Request(capped(ordered(8, dkEnforcement, 1, D(2026, 1, 1)), "1000")),
          Request(ordered(8, dkEnforcement, 1, D(2026, 1, 1)))},
         {"8:1000", "8:1500"}},
        {"the net is counted in grosze, halves to even",
         "1000.045",
         none,
         "0",
         {Request(Title(1, dkAlimony))},
         {"1:600.02"}},
        {"no net pay", "0", none, "0", {Request(Title(1, dkAlimony))}, {}},
        {"negative net pay", "-10", none, "0", {Request(Title(1, dkAlimony))}, {}},
        {"no requests", "5000", none, "0", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Taken(ComputeItemDeductions(Zl(c.net), c.month, Zl(c.netMinimumWage), c.requests)),
                  c.taken);
    }
}

// A line's description is the title's Text(), and TitleId and Kind come from the title. Id and
// ItemId stay 0 in the computed lines.
TEST(WageDeductions, LinesCarryKindAndTitleText) {
    TDeductionTitle alimony = Title(11, dkAlimony);
    alimony.Creditor = "Komornik";
    alimony.Reference = "KMP 1/26";
    const auto taken = ComputeItemDeductions(Zl("1000"), {}, Zl("0"), {Request(alimony)});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Id, 0);
    EXPECT_EQ(taken[0].ItemId, 0);
    EXPECT_EQ(taken[0].TitleId, 11);
    EXPECT_EQ(taken[0].Kind, dkAlimony);
    EXPECT_EQ(taken[0].Amount, Zl("600"));
    EXPECT_EQ(taken[0].Description, "Egzekucja świadczeń alimentacyjnych - Komornik (KMP 1/26)");
}

// Bills deduct only alimony and other enforcement; voluntary titles and advances are skipped. With
// the flag false nothing is protected, so enforcement takes the rest of the 1000 net after
// alimony's 400. With the flag true the wage rules apply: the 2500 half less 400 is 2100, and
// 5000−400−3500 is 1100, so 1100 is taken.
TEST(BillDeductions, OnlyEnforcementEitherUnprotectedOrLikeWages) {
    const std::vector<TDeductionRequest> requests = {
        Request(Title(5, dkVoluntaryEmployer, "300")),
        Request(Title(2, dkEnforcement)),
        Request(Title(1, dkAlimony, "0", "400")),
        Request(Title(3, dkAdvance, "300")),
    };
    EXPECT_EQ(Taken(ComputeBillDeductions(Zl("1000"), false, {}, Zl("3500"), {requests[0], requests[2]})),
              (std::vector<std::string>{"1:400"}));
    EXPECT_EQ(Taken(ComputeBillDeductions(Zl("1000"), false, {}, Zl("3500"), requests)),
              (std::vector<std::string>{"1:400", "2:600"}));
    EXPECT_EQ(Taken(ComputeBillDeductions(Zl("5000"), true, {}, Zl("3500"), requests)),
              (std::vector<std::string>{"1:400", "2:1100"}));
    // A zero net gives nothing, and a list with only non-enforcement kinds gives nothing even when
    // the net is positive.
    EXPECT_TRUE(ComputeBillDeductions(Zl("0"), false, {}, Zl("0"), requests).empty());
    EXPECT_TRUE(ComputeBillDeductions(Zl("1000"), false, {}, Zl("0"), {requests[0], requests[3]}).empty());
}

// Benefit limits are fractions of the gross, and free amounts are pro-rated by days over 30.
// Enforcement: the free amount is 600×10/30=200, so 1200−200=1000 of the net is available, but the
// limit is capped at 375 of the 1500 gross. The advance is ignored, and the description gains " -
// z zasiłku".
TEST(BenefitDeductions, GrossLimitsAndProRatedFreeAmounts) {
    TDeductionTitle enforcement = Title(2, dkEnforcement);
    enforcement.Creditor = "Komornik";
    const std::vector<TDeductionRequest> enforcementOnly = {Request(enforcement),
                                                            Request(Title(3, dkAdvance, "50"))};
    const auto taken =
        ComputeBenefitDeductions(Zl("1200"), Zl("1500"), 10, Zl("500"), Zl("600"), enforcementOnly);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Amount, Zl("375"));
    EXPECT_EQ(taken[0].Kind, dkEnforcement);
    EXPECT_EQ(taken[0].Description, "Egzekucja innych należności - Komornik - z zasiłku");

    struct Case {
        const char* name;
        const char* net;
        const char* gross;
        int days;
        const char* freeAlimony;
        const char* freeEnforcement;
        std::vector<TDeductionRequest> requests;
        std::vector<std::string> taken;
    } cases[] = {
        {"alimony first, up to 60 % of gross",
         "1200",
         "1500",
         10,
         "500",
         "600",
         {Request(Title(2, dkEnforcement)), Request(Title(1, dkAlimony))},
         {"1:900"}},
        {"the free amount leaves less than the limit",
         "1000",
         "1500",
         30,
         "500",
         "600",
         {Request(Title(1, dkAlimony))},
         {"1:500"}},
        {"31 days keep the whole free amount",
         "800",
         "1500",
         31,
         "500",
         "600",
         {Request(Title(2, dkEnforcement))},
         {"2:200"}},
        {"pro-rated to the grosz",
         "1000",
         "4000",
         10,
         "500",
         "500",
         {Request(Title(1, dkAlimony, "0", "2000"))},
         {"1:833.33"}},
        {"a title's cap",
         "1200",
         "1500",
         10,
         "500",
         "600",
         {Request(Title(2, dkEnforcement, "100"))},
         {"2:100"}},
        {"no free amount for alimony: nothing",
         "1200",
         "1500",
         10,
         "0",
         "600",
         {Request(Title(2, dkEnforcement))},
         {}},
        {"no benefit days: nothing", "1200", "1500", 0, "500", "600", {Request(Title(1, dkAlimony))}, {}},
        {"no gross: nothing", "1200", "0", 10, "500", "600", {Request(Title(1, dkAlimony))}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Taken(ComputeBenefitDeductions(Zl(c.net), Zl(c.gross), c.days, Zl(c.freeAlimony),
                                                 Zl(c.freeEnforcement), c.requests)),
                  c.taken);
    }
}

// NetBefore adds back the deductions: 2000+1300=3300 per item, 6600 for two. Deducted sums each
// kind across items, and kinds never seen read as 0.
TEST(DeductionMonth, AddItemSumsNetBeforeDeductionsAndKinds) {
    TPayrollItem item;
    item.Net = Zl("2000");
    item.DeductionTotal = Zl("1300");
    AddItemDeduction(item.Deductions, {0, 1, 4, dkAlimony, Zl("1000"), "a"});
    AddItemDeduction(item.Deductions, {0, 1, 5, dkPenalty, Zl("300"), "b"});
    TDeductionMonth month;
    month.AddItem(item);
    month.AddItem(item);
    EXPECT_EQ(month.NetBefore, Zl("6600"));
    EXPECT_EQ(month.Deducted[dkAlimony], Zl("2000"));
    EXPECT_EQ(month.Deducted[dkPenalty], Zl("600"));
    EXPECT_EQ(month.Deducted[dkEnforcement], Zl("0"));

    EXPECT_EQ(ItemDeductionCount(item.Deductions), 2);
    EXPECT_EQ(ItemDeductionsTotal(item.Deductions), Zl("1300"));
    EXPECT_EQ(DeductedForTitle(item.Deductions, 5), Zl("300"));
    EXPECT_EQ(DeductedForTitle(item.Deductions, 9), Zl("0"));
    std::vector<TDeductionTitle> titles;
    AddDeductionTitle(titles, Title(1, dkAdvance));
    EXPECT_EQ(DeductionTitleCount(titles), 1);
}

// Each case changes one thing in a title that otherwise passes, and expects the first failing
// rule's field and message; Valid is true only when the message is empty. Some rules report pfNone
// with a message, such as the notes length and the scope rule.
TEST(DeductionTitleValidation, FirstFailingRuleWins) {
    const std::string scopeMessage =
        "Z wynagrodzenia z umów zlecenia i o dzieło potrąca się tylko egzekucję alimentów i innych "
        "należności "
        "(zajęcie komornicze) - zmień zakres na „Wynagrodzenie za pracę”.";
    const std::string voluntaryMessage =
        "Potrącenie dobrowolne - podaj kwotę z pisemnej zgody pracownika (zadłużenie albo kwotę miesięczną; "
        "art. "
        "91 § 1 KP).";
    // An enforcement title that passes every rule.
    auto valid = [] {
        TDeductionTitle t = Title(0, dkEnforcement);
        t.Creditor = "Komornik Sądowy";
        t.Reference = "KM 12/26";
        return t;
    };
    // Clears creditor and reference, so a non-enforcement kind is judged only by its own rules.
    auto kind = [](TDeductionTitle& t, TDeductionKind k) {
        t.Kind = k;
        t.Creditor.clear();
        t.Reference.clear();
    };
    // Lengths are counted in characters: 34 ASCII letters plus "ł" make 35 characters, although
    // they take more bytes.
    const std::string x140(140, 'x');
    const std::string polish35 = std::string(34, 'x') + "ł";
    struct Case {
        const char* name;
        std::function<void(TDeductionTitle&)> change;
        TPayrollField field;
        std::string message;
    } cases[] = {
        {"valid", [](TDeductionTitle&) {}, pfNone, ""},
        {"no person", [](auto& t) { t.PersonId = 0; }, pfPerson, "Wybierz pracownika."},
        {"no first day", [](auto& t) { t.DateFrom = 0; }, pfDateFrom,
         "Podaj dzień, od którego potrąca się należność (dzień wypłaty wynagrodzenia)."},
        {"last day before the first", [](auto& t) { t.DateTo = D(2025, 12, 31); }, pfDateTo,
         "Dzień „do” jest wcześniejszy niż dzień „od”."},
        {"last day on the first", [](auto& t) { t.DateTo = D(2026, 1, 1) + 0.3; }, pfNone, ""},
        {"negative debt", [](auto& t) { t.Debt = Zl("-0.01"); }, pfDebt,
         "Kwota zadłużenia nie może być ujemna."},
        {"a debt below half a grosz rounds to 0", [](auto& t) { t.Debt = Zl("-0.0049"); }, pfNone, ""},
        {"negative monthly amount", [](auto& t) { t.MonthlyAmount = Zl("-5"); }, pfMonthlyAmount,
         "Kwota miesięczna nie może być ujemna."},
        {"no creditor", [](auto& t) { t.Creditor = "  "; }, pfCreditor,
         "Podaj wierzyciela albo komornika (odbiorcę przelewu)."},
        {"no reference", [](auto& t) { t.Reference = ""; }, pfReference,
         "Podaj sygnaturę sprawy egzekucyjnej (zajęcie wynagrodzenia)."},
        {"alimony from contracts",
         [](auto& t) {
             t.Kind = dkAlimony;
             t.Scope = dsContracts;
         },
         pfNone, ""},
        {"enforcement from both", [](auto& t) { t.Scope = dsBoth; }, pfNone, ""},
        {"an advance from both",
         [&](auto& t) {
             kind(t, dkAdvance);
             t.Debt = Zl("500");
             t.Scope = dsBoth;
         },
         pfNone, scopeMessage},
        {"an advance without its amount", [&](auto& t) { kind(t, dkAdvance); }, pfDebt,
         "Podaj kwotę zaliczki do potrącenia."},
        {"an advance with a monthly amount only",
         [&](auto& t) {
             kind(t, dkAdvance);
             t.MonthlyAmount = Zl("100");
         },
         pfDebt, "Podaj kwotę zaliczki do potrącenia."},
        {"a fine without its amount", [&](auto& t) { kind(t, dkPenalty); }, pfDebt,
         "Podaj kwotę kary pieniężnej."},
        {"a fine with its amount",
         [&](auto& t) {
             kind(t, dkPenalty);
             t.Debt = Zl("100");
         },
         pfNone, ""},
        {"voluntary for the employer without amounts", [&](auto& t) { kind(t, dkVoluntaryEmployer); },
         pfMonthlyAmount, voluntaryMessage},
        {"voluntary for the employer, monthly",
         [&](auto& t) {
             kind(t, dkVoluntaryEmployer);
             t.MonthlyAmount = Zl("50");
         },
         pfNone, ""},
        {"voluntary for others needs a creditor",
         [&](auto& t) {
             kind(t, dkVoluntaryOther);
             t.Debt = Zl("50");
         },
         pfCreditor, "Podaj wierzyciela albo komornika (odbiorcę przelewu)."},
        {"valid account with spaces", [](auto& t) { t.Account = "61 1090 1014 0000 0712 1981 2874"; }, pfNone,
         ""},
        {"account with a wrong check", [](auto& t) { t.Account = "62109010140000071219812874"; }, pfAccount,
         "Numer rachunku: 26 cyfr (NRB) z poprawną liczbą kontrolną."},
        {"creditor of 140", [&](auto& t) { t.Creditor = x140; }, pfNone, ""},
        {"creditor of 141", [&](auto& t) { t.Creditor = x140 + "ą"; }, pfCreditor,
         "Wierzyciel - najwyżej 140 znaków."},
        {"address of 35", [&](auto& t) { t.Address1 = t.Address2 = polish35; }, pfNone, ""},
        {"second address line of 36", [&](auto& t) { t.Address2 = polish35 + "y"; }, pfCreditor,
         "Adres - wiersz najwyżej 35 znaków (przelew)."},
        {"reference of 101", [](auto& t) { t.Reference = std::string(101, 'K'); }, pfReference,
         "Sygnatura - najwyżej 100 znaków."},
        {"notes of 501", [](auto& t) { t.Notes = std::string(501, 'n'); }, pfNone,
         "Uwagi - najwyżej 500 znaków."},
        {"notes of 500 after trimming", [](auto& t) { t.Notes = " " + std::string(500, 'n') + " "; }, pfNone,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDeductionTitle t = valid();
        c.change(t);
        const TPayrollValidationResult r = ValidateDeductionTitle(t);
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

}  // namespace
