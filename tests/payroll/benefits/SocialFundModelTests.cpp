/*
 * Covers the social-fund model layer without a store. It checks the numeric codes of the enums and
 * their texts, threshold sorting, and Normalized copies, which drop the time from dates, trim
 * texts and round money to the grosz. It also covers the array helpers and one Validate function
 * per record. Each record has a builder with valid values; each validation test changes one field
 * through a small lambda, and ExpectCases requires Valid, Message and Field to agree. Text limits
 * are measured in characters, not bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/benefits/uSocialFund.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}
// Gives exactly count characters, the last a two-byte one, so the string is count + 1 bytes long
// and a byte-counted limit would reject the boundary case; count must be at least 1.
std::string Chars(int count) {
    return std::string(count - 1, 'x') + "ś";  // one two-byte character: lengths count characters
}

// A valid fund year: Make fills the write-off from the base wage, and a head count is set.
TSocialFundYear FundYear() {
    TSocialFundYear f = TSocialFundYear::Make(1, 2025, Zl("7000.00"));
    f.Employees = Zl("12.50");
    return f;
}
TSocialFundEntry Entry() {
    TSocialFundEntry e;
    e.CompanyId = 1;
    e.Year = 2025;
    e.EntryDate = D(2025, 3, 10);
    e.Amount = Zl("100.00");
    return e;
}
// Only company and name are set; no thresholds by default, which validation accepts.
TSocialBenefitType BenefitType(std::vector<TSocialBenefitThreshold> thresholds = {}) {
    TSocialBenefitType t;
    t.CompanyId = 1;
    t.Name = "Wczasy pod gruszą";
    t.Thresholds = std::move(thresholds);
    return t;
}
TSocialIncomeStatement Statement() {
    TSocialIncomeStatement s;
    s.PersonId = 4;
    s.Year = 2025;
    s.FiledOn = D(2025, 2, 1);
    s.IncomePerPerson = Zl("1800.00");
    s.FamilySize = 3;
    return s;
}
TSocialBenefitGrant Grant() {
    TSocialBenefitGrant g;
    g.BenefitTypeId = 2;
    g.PersonId = 4;
    g.GrantDate = D(2025, 6, 2);
    g.PayYear = 2025;
    g.PayMonth = 6;
    g.Amount = Zl("500.00");
    return g;
}
TSocialPreviousExemption Previous() {
    TSocialPreviousExemption p;
    p.PersonId = 4;
    p.Year = 2025;
    p.Amount = Zl("250.00");
    return p;
}

// Each enum is stored as its ordinal plus one. Decoding any other code throws ESocialFundError
// naming that code, for example 0 and 5 for the four forms.
TEST(SocialFundCodes, StoreOrdinalPlusOneAndRefuseOtherCodes) {
    const TSocialBenefitForm forms[] = {sbfCash, sbfFundTransfer, sbfInKind, sbfVoucher};
    for (int code = 1; code <= 4; ++code) {
        EXPECT_EQ(SocialBenefitFormFromCode(code), forms[code - 1]);
        EXPECT_EQ(SocialBenefitFormCode(forms[code - 1]), code);
    }
    EXPECT_EQ(SocialNoStatementRuleCode(snsNoRight), 2);
    EXPECT_EQ(SocialNoStatementRuleFromCode(1), snsLowestAmount);
    EXPECT_EQ(SocialFundEntryKindCode(sfeExpense), 3);
    EXPECT_EQ(SocialFundEntryKindFromCode(2), sfeIncome);

    struct Case {
        std::function<void()> decode;
        const char* message;
    } cases[] = {
        {[] { SocialBenefitFormFromCode(0); }, "Nieznana forma świadczenia z ZFŚS: 0."},
        {[] { SocialBenefitFormFromCode(5); }, "Nieznana forma świadczenia z ZFŚS: 5."},
        {[] { SocialNoStatementRuleFromCode(3); }, "Nieznana zasada dla osoby bez oświadczenia: 3."},
        {[] { SocialFundEntryKindFromCode(0); }, "Nieznany rodzaj zapisu funduszu: 0."},
        {[] { SocialFundEntryKindFromCode(4); }, "Nieznany rodzaj zapisu funduszu: 4."},
    };
    for (const Case& c : cases) EXPECT_THAT(c.decode, ThrowsMessage<ESocialFundError>(StrEq(c.message)));
}

// Among the four named forms, only cash is paid with wages and only the voucher is not exempt from
// social contributions.
TEST(SocialFundCodes, FormTextsAndPredicates) {
    struct Case {
        TSocialBenefitForm form;
        const char* text;
        bool paidWithWages;
        bool socialExempt;
    } cases[] = {
        {sbfCash, "pieniężne - z wynagrodzeniem", true, true},
        {sbfFundTransfer, "pieniężne - przelewem z rachunku funduszu", false, true},
        {sbfInKind, "rzeczowe", false, true},
        {sbfVoucher, "bon / karta podarunkowa", false, false},
        {static_cast<TSocialBenefitForm>(9), "bon / karta podarunkowa", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocialBenefitFormText(c.form), c.text);
        EXPECT_EQ(SocialBenefitFormPaidWithWages(c.form), c.paidWithWages) << c.text;
        EXPECT_EQ(SocialBenefitFormSocialExempt(c.form), c.socialExempt) << c.text;
    }
}

// Bounded thresholds are sorted ascending and the zero bound, meaning no upper limit, goes last;
// each amount travels with its bound.
TEST(SocialBenefitThresholds, BoundsAscendingAndTheUnboundedOneLast) {
    const std::vector<TSocialBenefitThreshold> sorted = TSocialBenefitThresholdArrayHelper::Sorted(
        {{Money(), Zl("100.00")}, {Zl("2000.00"), Zl("300.00")}, {Zl("1000.00"), Zl("500.00")}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].IncomeTo, Zl("1000.00"));
    EXPECT_EQ(sorted[0].Amount, Zl("500.00"));
    EXPECT_EQ(sorted[1].IncomeTo, Zl("2000.00"));
    EXPECT_EQ(sorted[2].IncomeTo, Money());
    EXPECT_EQ(sorted[2].Amount, Zl("100.00"));
}

// Normalized drops the time of day, trims spaces, tabs and newlines, and rounds money half away
// from zero to two decimals, for example -10.005 to -10.01 and 999.995 to 1000.00.
TEST(SocialFundNormalization, CutsDaysTrimsTextsAndRoundsToTheGrosz) {
    TSocialFundYear f = FundYear();
    f.OpeningBalance = Zl("-10.005");
    f.Employees = Zl("3.333");
    f.Notes = "  uwaga \t";
    const TSocialFundYear nf = f.Normalized();
    EXPECT_EQ(nf.OpeningBalance, Zl("-10.01"));
    EXPECT_EQ(nf.Employees, Zl("3.33"));
    EXPECT_EQ(nf.Notes, "uwaga");

    TSocialFundEntry e = Entry();
    e.EntryDate = D(2025, 3, 10) + 0.75;
    e.Amount = Zl("1.2345");
    e.Description = " przelew ";
    const TSocialFundEntry ne = e.Normalized();
    EXPECT_EQ(ne.EntryDate, D(2025, 3, 10));
    EXPECT_EQ(ne.Amount, Zl("1.23"));
    EXPECT_EQ(ne.Description, "przelew");

    // Sorted first, then rounded: the order is the one of the raw bounds.
    TSocialBenefitType t =
        BenefitType({{Zl("2000.004"), Zl("1.005")}, {Money(), Zl("2")}, {Zl("999.999"), Zl("3")}});
    t.Name = " Zapomoga ";
    const TSocialBenefitType nt = t.Normalized();
    EXPECT_EQ(nt.Name, "Zapomoga");
    ASSERT_EQ(nt.Thresholds.size(), 3u);
    // 999.999 sorts below 2000.004 and only afterwards rounds to 1000.00.
    EXPECT_EQ(nt.Thresholds[0].IncomeTo, Zl("1000.00"));
    EXPECT_EQ(nt.Thresholds[1].IncomeTo, Zl("2000.00"));
    // The amount 1.005 stayed paired with its bound 2000.004 and rounds to 1.01.
    EXPECT_EQ(nt.Thresholds[1].Amount, Zl("1.01"));
    EXPECT_EQ(nt.Thresholds[2].IncomeTo, Money());

    TSocialIncomeStatement s = Statement();
    s.FiledOn = D(2025, 2, 1) + 0.5;
    s.IncomePerPerson = Zl("1800.005");
    EXPECT_EQ(s.Normalized().FiledOn, D(2025, 2, 1));
    EXPECT_EQ(s.Normalized().IncomePerPerson, Zl("1800.01"));

    TSocialBenefitGrant g = Grant();
    g.GrantDate = D(2025, 6, 2) + 0.1;
    // A newline alone trims to an empty note.
    g.Notes = "\n";
    EXPECT_EQ(g.Normalized().GrantDate, D(2025, 6, 2));
    EXPECT_EQ(g.Normalized().Notes, "");

    TSocialPreviousExemption p = Previous();
    p.Amount = Zl("999.995");
    EXPECT_EQ(p.Normalized().Amount, Zl("1000.00"));
}

// The add helpers append copies: changing g after the first add leaves the first element alone, so
// Id 9 sits at index 1. IndexOf returns -1 for an Id not present.
TEST(SocialFundArrays, AddCopiesAndIndexById) {
    std::vector<TSocialBenefitGrant> grants;
    TSocialBenefitGrant g = Grant();
    g.Id = 7;
    AddSocialBenefitGrant(grants, g);
    g.Id = 9;
    AddSocialBenefitGrant(grants, g);
    EXPECT_EQ(IndexOfSocialBenefitGrant(grants, 9), 1);
    EXPECT_EQ(IndexOfSocialBenefitGrant(grants, 8), -1);

    std::vector<TSocialFundEntry> entries;
    AddSocialFundEntry(entries, Entry());
    std::vector<TSocialBenefitThreshold> thresholds;
    AddSocialBenefitThreshold(thresholds, {Zl("1.00"), Zl("2.00")});
    EXPECT_EQ(entries.size() + thresholds.size(), 2u);
}

// An empty message means the record must be valid, and then the expected field is ignored.
struct ValidationCase {
    const char* what;
    std::function<TPayrollValidationResult()> validate;
    TPayrollField field;
    std::string message;  // empty: valid
};

void ExpectCases(const std::vector<ValidationCase>& cases) {
    for (const ValidationCase& c : cases) {
        const TPayrollValidationResult r = c.validate();
        EXPECT_EQ(r.Valid, c.message.empty()) << c.what;
        EXPECT_EQ(r.Message, c.message) << c.what;
        // A valid result must report pfNone whatever field the case names.
        EXPECT_EQ(r.Field, c.message.empty() ? pfNone : c.field) << c.what;
    }
}

// Shared message for every Notes field over 500 characters; it flags no field.
const std::string Notes500 = "Uwagi - najwyżej 500 znaków.";

// The year must fall in a range excluding 1999 and 2100. Increase and head count must not be
// negative, while the opening balance may be. A fund needs a write-off that stays above zero after
// rounding to the grosz unless CreatesFund is off.
TEST(SocialFundValidation, FundYear) {
    // Turns a change into a deferred validation, so each case starts from a fresh valid fund year.
    auto with = [](std::function<void(TSocialFundYear&)> change) {
        return [change] {
            TSocialFundYear f = FundYear();
            change(f);
            return ValidateSocialFundYear(f);
        };
    };
    ExpectCases({
        {"proposal", with([](TSocialFundYear&) {}), pfNone, ""},
        {"year 1999", with([](TSocialFundYear& f) { f.Year = 1999; }), pfMonth, "Podaj rok funduszu."},
        {"year 2100", with([](TSocialFundYear& f) { f.Year = 2100; }), pfMonth, "Podaj rok funduszu."},
        {"negative increase", with([](TSocialFundYear& f) { f.Increase = Zl("-0.01"); }), pfComponentAmount,
         "Kwoty i liczba etatów funduszu nie mogą być ujemne."},
        {"negative employees", with([](TSocialFundYear& f) { f.Employees = Zl("-1"); }), pfComponentAmount,
         "Kwoty i liczba etatów funduszu nie mogą być ujemne."},
        {"negative opening balance", with([](TSocialFundYear& f) { f.OpeningBalance = Zl("-500.00"); }),
         pfNone, ""},
        {"fund without write-off", with([](TSocialFundYear& f) { f.WriteOffPerEmployee = Money(); }),
         pfComponentAmount,
         "Podaj odpis podstawowy na pełny etat (37,5% przeciętnego wynagrodzenia - art. 5 ust. 2 ustawy o "
         "ZFŚS)."},
        {"write-off below the grosz", with([](TSocialFundYear& f) { f.WriteOffPerEmployee = Zl("0.004"); }),
         pfComponentAmount,
         "Podaj odpis podstawowy na pełny etat (37,5% przeciętnego wynagrodzenia - art. 5 ust. 2 ustawy o "
         "ZFŚS)."},
        {"no fund, no write-off", with([](TSocialFundYear& f) {
             f.CreatesFund = false;
             f.WriteOffPerEmployee = Money();
         }),
         pfNone, ""},
        {"notes 500", with([](TSocialFundYear& f) { f.Notes = Chars(500); }), pfNone, ""},
        {"notes 501", with([](TSocialFundYear& f) { f.Notes = Chars(501); }), pfNone, Notes500},
    });
}

// A date is required and must fall in the entry's Year, with the time of day ignored. The amount
// must not round to zero, and the description allows at most 200 characters.
TEST(SocialFundValidation, Entry) {
    auto with = [](std::function<void(TSocialFundEntry&)> change) {
        return [change] {
            TSocialFundEntry e = Entry();
            change(e);
            return ValidateSocialFundEntry(e);
        };
    };
    ExpectCases({
        {"entry", with([](TSocialFundEntry&) {}), pfNone, ""},
        {"no date", with([](TSocialFundEntry& e) { e.EntryDate = 0; }), pfDateFrom, "Podaj datę zapisu."},
        {"year before", with([](TSocialFundEntry& e) { e.EntryDate = D(2024, 12, 31); }), pfDateFrom,
         "Data zapisu musi być w roku funduszu 2025."},
        {"last evening of the year", with([](TSocialFundEntry& e) { e.EntryDate = D(2025, 12, 31) + 0.9; }),
         pfNone, ""},
        {"amount 0", with([](TSocialFundEntry& e) { e.Amount = Money(); }), pfComponentAmount,
         "Podaj kwotę zapisu."},
        {"amount below the grosz", with([](TSocialFundEntry& e) { e.Amount = Zl("0.004"); }),
         pfComponentAmount, "Podaj kwotę zapisu."},
        {"description 200", with([](TSocialFundEntry& e) { e.Description = Chars(200); }), pfNone, ""},
        {"description 201", with([](TSocialFundEntry& e) { e.Description = Chars(201); }), pfNone,
         "Opis - najwyżej 200 znaków."},
    });
}

// Thresholds may come in any order and carry a zero amount. Bounds are compared after rounding, so
// 1000.004 and 999.999 clash as duplicates, and only one zero bound is allowed.
TEST(SocialFundValidation, BenefitType) {
    auto type = [](
                    std::vector<TSocialBenefitThreshold> thresholds,
                    std::function<void(TSocialBenefitType&)> change = [](TSocialBenefitType&) {}) {
        return [thresholds, change] {
            TSocialBenefitType t = BenefitType(thresholds);
            change(t);
            return ValidateSocialBenefitType(t);
        };
    };
    ExpectCases({
        {"three thresholds", type({{Money(), Zl("100")}, {Zl("2000"), Zl("300")}, {Zl("1000"), Zl("500")}}),
         pfNone, ""},
        {"amount 0", type({{Zl("1000"), Money()}, {Money(), Zl("50")}}), pfNone, ""},
        {"no thresholds", type({}), pfNone, ""},
        {"blank name", type({}, [](TSocialBenefitType& t) { t.Name = "   "; }), pfComponentName,
         "Podaj nazwę rodzaju świadczenia."},
        {"name 100", type({}, [](TSocialBenefitType& t) { t.Name = Chars(100); }), pfNone, ""},
        {"name 101", type({}, [](TSocialBenefitType& t) { t.Name = Chars(101); }), pfComponentName,
         "Nazwa świadczenia - najwyżej 100 znaków."},
        {"negative bound", type({{Zl("-1"), Zl("10")}}), pfComponentAmount,
         "Dochód i kwota progu nie mogą być ujemne."},
        {"negative amount", type({{Money(), Zl("-10")}}), pfComponentAmount,
         "Dochód i kwota progu nie mogą być ujemne."},
        {"bound twice", type({{Zl("1000"), Zl("1")}, {Zl("1000"), Zl("2")}, {Money(), Zl("3")}}),
         pfComponentAmount, "Próg dochodu 1 000,00 zł występuje dwa razy."},
        {"bounds equal once rounded", type({{Zl("1000.004"), Zl("1")}, {Zl("999.999"), Zl("2")}}),
         pfComponentAmount, "Próg dochodu 1 000,00 zł występuje dwa razy."},
        {"two without a bound", type({{Money(), Zl("1")}, {Zl("500"), Zl("2")}, {Money(), Zl("3")}}),
         pfComponentAmount, "Próg bez górnej granicy dochodu może być tylko jeden."},
        {"notes 501", type({}, [](TSocialBenefitType& t) { t.Notes = Chars(501); }), pfNone, Notes500},
    });
}

// Person, year and filing day are required. Income per person may be zero but not negative, and
// family size must be 1 to 30.
TEST(SocialFundValidation, IncomeStatement) {
    auto with = [](std::function<void(TSocialIncomeStatement&)> change) {
        return [change] {
            TSocialIncomeStatement s = Statement();
            change(s);
            return ValidateSocialIncomeStatement(s);
        };
    };
    ExpectCases({
        {"statement", with([](TSocialIncomeStatement&) {}), pfNone, ""},
        {"income 0, family of 30", with([](TSocialIncomeStatement& s) {
             s.IncomePerPerson = Money();
             s.FamilySize = 30;
         }),
         pfNone, ""},
        {"no person", with([](TSocialIncomeStatement& s) { s.PersonId = 0; }), pfPerson,
         "Wybierz pracownika."},
        {"year 0", with([](TSocialIncomeStatement& s) { s.Year = 0; }), pfMonth,
         "Podaj rok, którego dotyczy oświadczenie."},
        {"not filed", with([](TSocialIncomeStatement& s) { s.FiledOn = 0; }), pfDateFrom,
         "Podaj dzień złożenia oświadczenia."},
        {"negative income", with([](TSocialIncomeStatement& s) { s.IncomePerPerson = Zl("-0.01"); }),
         pfComponentAmount, "Dochód na osobę nie może być ujemny."},
        {"family of 0", with([](TSocialIncomeStatement& s) { s.FamilySize = 0; }), pfNone,
         "Liczba osób w rodzinie - od 1 do 30."},
        {"family of 31", with([](TSocialIncomeStatement& s) { s.FamilySize = 31; }), pfNone,
         "Liczba osób w rodzinie - od 1 do 30."},
        {"notes 500", with([](TSocialIncomeStatement& s) { s.Notes = Chars(500); }), pfNone, ""},
        {"notes 501", with([](TSocialIncomeStatement& s) { s.Notes = Chars(501); }), pfNone, Notes500},
    });
}

// Type, person and grant day are required, the payroll month must be 1 to 12 in an accepted year,
// and the amount must not be zero.
TEST(SocialFundValidation, Grant) {
    auto with = [](std::function<void(TSocialBenefitGrant&)> change) {
        return [change] {
            TSocialBenefitGrant g = Grant();
            change(g);
            return ValidateSocialBenefitGrant(g);
        };
    };
    const std::string month = "Podaj miesiąc listy płac, na której świadczenie ma być rozliczone.";
    ExpectCases({
        {"grant", with([](TSocialBenefitGrant&) {}), pfNone, ""},
        {"no type", with([](TSocialBenefitGrant& g) { g.BenefitTypeId = 0; }), pfComponentName,
         "Wybierz rodzaj świadczenia."},
        {"no person", with([](TSocialBenefitGrant& g) { g.PersonId = 0; }), pfPerson, "Wybierz pracownika."},
        {"no date", with([](TSocialBenefitGrant& g) { g.GrantDate = 0; }), pfDateFrom,
         "Podaj dzień przyznania świadczenia."},
        {"month 13", with([](TSocialBenefitGrant& g) { g.PayMonth = 13; }), pfMonth, month},
        {"month 0", with([](TSocialBenefitGrant& g) { g.PayMonth = 0; }), pfMonth, month},
        {"year 2100", with([](TSocialBenefitGrant& g) { g.PayYear = 2100; }), pfMonth, month},
        {"amount 0", with([](TSocialBenefitGrant& g) { g.Amount = Money(); }), pfComponentAmount,
         "Podaj kwotę świadczenia."},
        {"notes 500", with([](TSocialBenefitGrant& g) { g.Notes = Chars(500); }), pfNone, ""},
        {"notes 501", with([](TSocialBenefitGrant& g) { g.Notes = Chars(501); }), pfNone, Notes500},
    });
}

// The amount used at a previous program must be positive and at most 1000.00 after rounding, so
// 1000.004 passes while 1000.01 fails.
TEST(SocialFundValidation, PreviousProgramExemption) {
    auto with = [](std::function<void(TSocialPreviousExemption&)> change) {
        return [change] {
            TSocialPreviousExemption p = Previous();
            change(p);
            return ValidateSocialPreviousExemption(p);
        };
    };
    ExpectCases({
        {"exactly the limit", with([](TSocialPreviousExemption& p) { p.Amount = Zl("1000.00"); }), pfNone,
         ""},
        {"above the limit", with([](TSocialPreviousExemption& p) { p.Amount = Zl("1000.01"); }),
         pfComponentAmount,
         "Zwolnienie świadczeń z ZFŚS w roku - najwyżej 1 000,00 zł (art. 21 ust. 1 pkt 67 ustawy o PIT)."},
        {"limit once rounded", with([](TSocialPreviousExemption& p) { p.Amount = Zl("1000.004"); }), pfNone,
         ""},
        {"no person", with([](TSocialPreviousExemption& p) { p.PersonId = 0; }), pfPerson,
         "Wybierz pracownika."},
        {"year 1999", with([](TSocialPreviousExemption& p) { p.Year = 1999; }), pfMonth,
         "Podaj rok podatkowy."},
        {"amount 0", with([](TSocialPreviousExemption& p) { p.Amount = Money(); }), pfComponentAmount,
         "Podaj kwotę zwolnienia wykorzystanego u poprzedniego programu."},
        {"negative amount", with([](TSocialPreviousExemption& p) { p.Amount = Zl("-5"); }), pfComponentAmount,
         "Podaj kwotę zwolnienia wykorzystanego u poprzedniego programu."},
        {"notes 501", with([](TSocialPreviousExemption& p) { p.Notes = Chars(501); }), pfNone, Notes500},
    });
}

}  // namespace
