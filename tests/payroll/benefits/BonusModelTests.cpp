/*
 * Checks the bonus model's plain functions, with no database: numeric codes and their refusals,
 * the absence-kinds bit mask, type predicates, and the normalization and validation of types and
 * grants, plus the vector helpers. Each validation table starts every case from a fresh valid
 * record, applies one change and compares the message and field of the first rule that fails.
 * Normalization tests show that trimming, cutting to whole days and rounding to cents happen on a
 * returned copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/benefits/uPayrollBonus.h"

namespace {

using testing::ThrowsMessage;
using testing::StrEq;

// TDate values can carry a fraction of a day, which the tests below add (0.5, 0.75, 0.99) to check
// how time is cut away or ignored.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
// Parsing from text lets tests give three or four decimals, to probe rounding to cents.
Money Zl(const char* text) {
    return Money::Parse(text);
}

// A sales-method type with a name, so that the name rule passes and only the thresholds and the
// field a case changes decide validity.
TBonusType SalesType(std::vector<TBonusThreshold> thresholds) {
    TBonusType t;
    t.Name = "Premia od sprzedaży";
    t.Method = bmSales;
    t.Thresholds = std::move(thresholds);
    return t;
}

// A valid grant for January 2024, paid in February 2024, with no amount. The "valid" table case
// expects it to pass unchanged.
TBonusGrant Grant() {
    TBonusGrant g;
    g.TypeId = 3;
    g.PersonId = 7;
    g.ForFrom = D(2024, 1, 1);
    g.ForTo = D(2024, 1, 31);
    g.PayYear = 2024;
    g.PayMonth = 2;
    return g;
}

// For example, bkDiscretionary is stored as 2, code 3 decodes to bmSales and bamProportional is
// stored as 1.
TEST(BonusCodes, StoreOrdinalPlusOneAndRefuseOtherCodes) {
    EXPECT_EQ(BonusKindCode(bkDiscretionary), 2);
    EXPECT_EQ(BonusMethodFromCode(3), bmSales);
    EXPECT_EQ(BonusSalesValueCode(bsvAmount), 2);
    EXPECT_EQ(BonusSalesModeFromCode(2), bsmTiered);
    EXPECT_EQ(BonusAbsenceModeCode(bamProportional), 1);

    struct Case {
        std::function<void()> decode;
        const char* message;
    } cases[] = {
        {[] { BonusKindFromCode(0); }, "Nieznany rodzaj premii: 0."},
        {[] { BonusMethodFromCode(4); }, "Nieznany sposób ustalenia premii: 4."},
        {[] { BonusSalesValueFromCode(3); }, "Nieznana wartość progów premii: 3."},
        {[] { BonusSalesModeFromCode(3); }, "Nieznany tryb progów premii: 3."},
        {[] { BonusAbsenceModeFromCode(-1); }, "Nieznany sposób obniżenia premii: -1."},
    };
    // StrEq compares the whole message, so the unknown code, including 0 and -1, must appear in it
    // exactly.
    for (const Case& c : cases) EXPECT_THAT(c.decode, ThrowsMessage<EPayrollError>(StrEq(c.message)));
}

TEST(BonusAbsenceKindsMask, BitPerKindCodeAndUnknownBitsIgnored) {
    // 33 is 1 + 32, one bit for each of the two kinds; an empty set encodes as 0.
    EXPECT_EQ(BonusAbsenceKindsCode({akSickness, akCare}), 33);
    EXPECT_EQ(BonusAbsenceKindsCode({}), 0);

    // Bit 25 belongs to no kind and is dropped on decode, so re-encoding gives 33 again.
    const TBonusAbsenceKinds decoded = BonusAbsenceKindsFromCode(33 | (1 << 25));
    EXPECT_EQ(decoded, (TBonusAbsenceKinds{akSickness, akCare}));
    EXPECT_EQ(BonusAbsenceKindsCode(decoded), 33);
    EXPECT_EQ(BonusAbsenceKindsFromCode(1 << 19), TBonusAbsenceKinds{akHealthLeave});

    // The benefit kinds are these eight, and ordinary leave is not among them.
    const TBonusAbsenceKinds benefit = BenefitAbsenceKinds();
    EXPECT_EQ(benefit, (TBonusAbsenceKinds{akSickness, akPregnancy, akCommute, akDonor, akWorkAccident, akCare,
                                           akMaternity, akRehabilitation}));
    EXPECT_FALSE(benefit.Contains(akLeave));
}

TEST(BonusTypePredicates, IncapacityAndSicknessBase) {
    TBonusType t;
    t.Zus = true;
    t.Period = bnpMonthly;
    // Care alone is a benefit absence, but it does not reduce the bonus for incapacity; adding a
    // work accident does.
    t.AbsenceKinds = {akCare};  // a benefit absence, but no incapacity
    EXPECT_FALSE(t.ReducedForIncapacity());
    EXPECT_FALSE(t.InSicknessBase());
    t.AbsenceKinds.Include(akWorkAccident);
    EXPECT_TRUE(t.ReducedForIncapacity());
    EXPECT_TRUE(t.InSicknessBase());
    // Even with Zus and an incapacity kind, a type with no period is out of the sickness base.
    t.Period = bnpNone;
    EXPECT_FALSE(t.InSicknessBase());

    TBonusType sales;
    sales.Method = bmSales;
    sales.Period = bnpQuarterly;
    sales.Zus = true;
    // The sales type has no absence kinds at all, yet it is in the base as long as Zus is set.
    EXPECT_TRUE(sales.InSicknessBase());
    sales.Zus = false;
    EXPECT_FALSE(sales.InSicknessBase());
}

// The thresholds are sorted by their unrounded limit (1000.001, 1000.004, 5000) and only then
// rounded. Both first limits become 1000 but keep that order, so value 2 stays ahead of 1.01.
// Halves round away from zero: 10.005 gives 10.01 and -0.005 gives -0.01. Forfeit days of 0 are
// raised to 1.
TEST(BonusTypeNormalization, SortsThenRoundsThresholdsAndRaisesForfeitDays) {
    TBonusType t = SalesType({{Zl("5000"), Zl("3")}, {Zl("1000.004"), Zl("1.005")}, {Zl("1000.001"), Zl("2")}});
    t.Name = "  Premia  ";
    t.Notes = " uwaga ";
    t.Value = Zl("10.005");
    t.MaxAmount = Zl("-0.005");
    t.ForfeitDays = 0;
    const TBonusType n = NormalizeBonusType(t);
    EXPECT_EQ(n.Name, "Premia");
    EXPECT_EQ(n.Notes, "uwaga");
    EXPECT_EQ(n.Value, Zl("10.01"));
    EXPECT_EQ(n.MaxAmount, Zl("-0.01"));
    EXPECT_EQ(n.ForfeitDays, 1);
    ASSERT_EQ(n.Thresholds.size(), 3u);
    EXPECT_EQ(n.Thresholds[0].SalesFrom, Zl("1000"));
    EXPECT_EQ(n.Thresholds[0].Value, Zl("2"));
    EXPECT_EQ(n.Thresholds[1].SalesFrom, Zl("1000"));
    EXPECT_EQ(n.Thresholds[1].Value, Zl("1.01"));
    EXPECT_EQ(n.Thresholds[2].SalesFrom, Zl("5000"));
    EXPECT_EQ(t.Thresholds[0].SalesFrom, Zl("5000"));  // the caller's record is left alone
}

TEST(BonusTypeValidation, FirstFailingRuleAnswers) {
    std::vector<TBonusThreshold> twenty, twentyOne;
    // The loop gives twenty limits, 0 to 19000, and one 20000; inserting the twenty in front makes
    // twentyOne hold 21 thresholds.
    for (int i = 0; i < 21; ++i) (i < 20 ? twenty : twentyOne).push_back({Money(i * 1000), Money(1)});
    twentyOne.insert(twentyOne.begin(), twenty.begin(), twenty.end());

    struct Case {
        const char* name;
        std::function<void(TBonusType&)> change;
        TPayrollField field;
        // The empty message marks a case that must be valid.
        const char* message;  // empty: valid
    } cases[] = {
        {"valid sales type", [](TBonusType&) {}, pfNone, ""},
        {"blank name", [](TBonusType& t) { t.Name = "   "; }, pfComponentName, "Podaj nazwę rodzaju premii."},
        {"name of 100 after trimming", [](TBonusType& t) { t.Name = " " + std::string(99, 'a') + "ą "; }, pfNone,
         ""},
        {"name of 101", [](TBonusType& t) { t.Name = std::string(100, 'a') + "ą"; }, pfComponentName,
         "Nazwa premii - najwyżej 100 znaków."},
        {"negative value", [](TBonusType& t) { t.Value = Zl("-0.01"); }, pfComponentAmount,
         "Kwota albo procent premii nie może być ujemny."},
        {"percent 1000",
         [](TBonusType& t) {
             t.Method = bmPercent;
             t.Value = Money(1000);
         },
         pfNone, ""},
        {"percent 1000.01",
         [](TBonusType& t) {
             t.Method = bmPercent;
             t.Value = Zl("1000.01");
         },
         pfComponentAmount, "Procent premii - najwyżej 1000."},
        {"amount 5000 without thresholds",
         [](TBonusType& t) {
             t.Method = bmAmount;
             t.Value = Money(5000);
             t.Thresholds.clear();
             t.MaxAmount = Money(-5);
         },
         pfNone, ""},
        {"no threshold", [](TBonusType& t) { t.Thresholds.clear(); }, pfComponentAmount,
         "Dodaj co najmniej jeden próg premii od sprzedaży."},
        {"twenty thresholds", [&](TBonusType& t) { t.Thresholds = twenty; }, pfNone, ""},
        {"twenty-one thresholds", [&](TBonusType& t) { t.Thresholds = twentyOne; }, pfComponentAmount,
         "Premia od sprzedaży - najwyżej 20 progów."},
        {"negative limit", [](TBonusType& t) { t.Thresholds[0].SalesFrom = Zl("-1"); }, pfComponentAmount,
         "Próg sprzedaży nie może być ujemny."},
        {"highest limit", [](TBonusType& t) { t.Thresholds[1].SalesFrom = Zl("999999999999.00"); }, pfNone, ""},
        {"limit past the highest", [](TBonusType& t) { t.Thresholds[1].SalesFrom = Zl("999999999999.01"); },
         pfComponentAmount, "Nieprawidłowy próg sprzedaży."},
        {"negative threshold value", [](TBonusType& t) { t.Thresholds[1].Value = Zl("-1"); }, pfComponentAmount,
         "Wartość progu premii nie może być ujemna."},
        {"amount thresholds of 2500",
         [](TBonusType& t) {
             t.SalesValue = bsvAmount;
             t.Thresholds[1].Value = Money(2500);
         },
         pfNone, ""},
        {"percent threshold of 2500", [](TBonusType& t) { t.Thresholds[1].Value = Money(2500); },
         pfComponentAmount, "Procent progu - najwyżej 1000."},
        {"limits equal after rounding",
         [](TBonusType& t) {
             t.Thresholds = {{Money(5000), Money(3)}, {Zl("1000.004"), Money(1)}, {Zl("1000.001"), Money(2)}};
         },
         pfComponentAmount, "Dwa progi od tej samej kwoty sprzedaży (1 000,00 zł)."},
        {"tiered amounts",
         [](TBonusType& t) {
             t.SalesMode = bsmTiered;
             t.SalesValue = bsvAmount;
         },
         pfComponentAmount, "Progi schodkowe - tylko z % sprzedaży."},
        {"negative cap", [](TBonusType& t) { t.MaxAmount = Zl("-0.01"); }, pfComponentAmount,
         "Najwyższa kwota premii nie może być ujemna."},
        {"forfeit at 366",
         [](TBonusType& t) {
             t.AbsenceKinds = {akSickness};
             t.AbsenceMode = bamForfeit;
             t.ForfeitDays = 366;
         },
         pfNone, ""},
        {"forfeit at 367",
         [](TBonusType& t) {
             t.AbsenceKinds = {akSickness};
             t.AbsenceMode = bamForfeit;
             t.ForfeitDays = 367;
         },
         pfNone, "Utrata premii - od 1 do 366 dni nieobecności."},
        {"367 days without kinds", [](TBonusType& t) { t.AbsenceMode = bamForfeit; t.ForfeitDays = 367; }, pfNone,
         ""},
        {"367 days, proportional",
         [](TBonusType& t) {
             t.AbsenceKinds = {akSickness};
             t.ForfeitDays = 367;
         },
         pfNone, ""},
        {"notes of 501", [](TBonusType& t) { t.Notes = std::string(501, 'x'); }, pfNone,
         "Uwagi - najwyżej 500 znaków."},
    };
    // Each case starts from a two-threshold percent sales type (0 and 10000), so only the one
    // change is tested. The case name is streamed so a failure shows which case broke.
    for (const Case& c : cases) {
        TBonusType t = SalesType({{Money(0), Money(1)}, {Money(10000), Money(2)}});
        c.change(t);
        const TPayrollValidationResult r = ValidateBonusType(t);
        // Valid is expected exactly when the case's message is empty.
        EXPECT_EQ(r.Valid, *c.message == 0) << c.name;
        EXPECT_EQ(r.Message, c.message) << c.name;
        EXPECT_EQ(r.Field, c.field) << c.name;
    }
}

TEST(BonusGrantValidation, FirstFailingRuleAnswers) {
    struct Case {
        const char* name;
        std::function<void(TBonusGrant&)> change;
        TPayrollField field;
        const char* message;
    } cases[] = {
        {"valid", [](TBonusGrant&) {}, pfNone, ""},
        {"no type", [](TBonusGrant& g) { g.TypeId = 0; }, pfComponentName, "Wybierz rodzaj premii."},
        {"no person", [](TBonusGrant& g) { g.PersonId = 0; }, pfPerson, "Wybierz pracownika."},
        {"no end", [](TBonusGrant& g) { g.ForTo = 0; }, pfDateFrom, "Podaj okres, za który przysługuje premia."},
        {"end before start", [](TBonusGrant& g) { g.ForTo = D(2023, 12, 31); }, pfDateTo,
         "Koniec okresu premii jest wcześniejszy niż początek."},
        {"same day, later hour", [](TBonusGrant& g) { g.ForFrom = D(2024, 1, 31) + 0.75; }, pfNone, ""},
        {"pay year 2099", [](TBonusGrant& g) { g.PayYear = 2099; }, pfNone, ""},
        {"pay year 2100", [](TBonusGrant& g) { g.PayYear = 2100; }, pfMonth,
         "Podaj miesiąc listy płac, na której premia ma być wypłacona."},
        {"pay month 0", [](TBonusGrant& g) { g.PayMonth = 0; }, pfMonth,
         "Podaj miesiąc listy płac, na której premia ma być wypłacona."},
        {"pay month 13", [](TBonusGrant& g) { g.PayMonth = 13; }, pfMonth,
         "Podaj miesiąc listy płac, na której premia ma być wypłacona."},
        {"negative amount", [](TBonusGrant& g) { g.Amount = Zl("-0.01"); }, pfComponentAmount,
         "Kwota premii nie może być ujemna."},
        {"amount rounding to 0", [](TBonusGrant& g) { g.Amount = Zl("-0.004"); }, pfNone, ""},
        {"negative sales", [](TBonusGrant& g) { g.Sales = Zl("-1"); }, pfComponentAmount,
         "Sprzedaż w premii nie może być ujemna."},
        {"sales past the highest", [](TBonusGrant& g) { g.Sales = Zl("999999999999.01"); }, pfComponentAmount,
         "Sprzedaż w premii nie może być ujemna."},
        {"notes of 500 after trimming", [](TBonusGrant& g) { g.Notes = std::string(500, 'x') + "  "; }, pfNone,
         ""},
        {"notes of 501", [](TBonusGrant& g) { g.Notes = std::string(501, 'x'); }, pfNone,
         "Uwagi - najwyżej 500 znaków."},
    };
    for (const Case& c : cases) {
        TBonusGrant g = Grant();
        c.change(g);
        const TPayrollValidationResult r = ValidateBonusGrant(g);
        EXPECT_EQ(r.Valid, *c.message == 0) << c.name;
        EXPECT_EQ(r.Message, c.message) << c.name;
        EXPECT_EQ(r.Field, c.field) << c.name;
    }
}

// Fractions of a day are cut, not rounded: 0.99 is dropped. 100.005 rounds half up to 100.01, and
// 2000.0049 goes straight to 2000, with no intermediate rounding that would carry it to 2000.01.
TEST(BonusGrantNormalization, CutsDaysTrimsNotesAndRoundsAmounts) {
    TBonusGrant g = Grant();
    g.ForFrom = D(2024, 1, 1) + 0.5;
    g.ForTo = D(2024, 1, 31) + 0.99;
    g.Notes = "  premia  ";
    g.Amount = Zl("100.005");
    g.Sales = Zl("2000.0049");
    const TBonusGrant n = g.Normalized();
    EXPECT_EQ(n.ForFrom, D(2024, 1, 1));
    EXPECT_EQ(n.ForTo, D(2024, 1, 31));
    EXPECT_EQ(n.Notes, "premia");
    EXPECT_EQ(n.Amount, Zl("100.01"));
    EXPECT_EQ(n.Sales, Zl("2000"));
}

// The helpers append in order and look up by Id, giving -1 when none matches. An unsaved grant
// with Id 0 is still found, at index 0.
TEST(BonusArrays, AppendAndFindById) {
    std::vector<TBonusType> types;
    TBonusType t;
    t.Id = 4;
    AddBonusType(types, t);
    t.Id = 9;
    AddBonusType(types, t);
    EXPECT_EQ(IndexOfBonusType(types, 9), 1);
    EXPECT_EQ(IndexOfBonusType(types, 5), -1);
    std::vector<TBonusGrant> grants;
    AddBonusGrant(grants, Grant());
    EXPECT_EQ(IndexOfBonusGrant(grants, 0), 0);
    EXPECT_EQ(IndexOfBonusGrant(grants, 1), -1);
}

}  // namespace
