/*
 * Tests the built-in indicator catalogue from BuiltInIndicatorValues. The whole list is
 * fingerprinted by hashing one text row per entry, and every entry is checked against the
 * validation and definition rules. Derived interest entries are spot-checked, the tax-arrears
 * derivation is exercised on its own, and each call is shown to return an independent list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/Format.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicatorDefaults.h"

namespace {

// Code, day, amount (in ten-thousandths) and legal act of every entry, in order: the expected hash was
// computed from the published tables, the derived interest entries included, by a separate script.
TEST(BuiltInIndicatorValues, WholeListInOrder) {
    // Builds one row per entry from code, day text, raw units and legal act. The FNV-1a hash of
    // all rows then fails on any change in order, count, amount or act text.
    const TIndicatorValues values = BuiltInIndicatorValues();
    ASSERT_EQ(values.size(), 185u);
    std::string rows;
    for (const auto& v : values)
        rows += Format("%s|%s|%d|%s\n", v.Code, IndicatorDateText(v.ValidFrom), v.Value.Units(), v.LegalAct);
    EXPECT_EQ(Fnv1a(rows), 0xdbe3c324a66565aeull);

    // Pins where the groups of entries begin and end, so a shifted block shows up even when the
    // hash alone fails.
    EXPECT_EQ(values[54].Code, "ZASILEK_KWOTA_WOLNA_EGZEKUCJA");
    EXPECT_EQ(values[55].Code, "ODSETKI_USTAWOWE");
    EXPECT_EQ(values[118].Code, "ODSETKI_PODATKOWE_PODWYZSZONE");
    EXPECT_EQ(values[119].Code, "ODSETKI_PODATKOWE_PROG");
    EXPECT_EQ(values[184].Code, "ZFSS_PODSTAWA");
}

// Built-in entries must carry no id, no entry user or time and the catalogue source. Their codes
// must already be normalised and their days must have no time part.
TEST(BuiltInIndicatorValues, EveryEntryIsAValidCatalogueValueOnItsOwnDay) {
    std::set<std::string> keys, codes;
    for (const auto& v : BuiltInIndicatorValues()) {
        SCOPED_TRACE(IndicatorValueDescription(v));
        std::string message;
        EXPECT_TRUE(ValidateIndicatorValue(v, message)) << message;
        EXPECT_EQ(v.Id, 0);
        EXPECT_EQ(v.Source, isCatalog);
        EXPECT_EQ(v.EnteredBy, "");
        EXPECT_EQ(v.EnteredAt, 0);
        EXPECT_EQ(v.Code, NormalizeIndicatorCode(v.Code));
        EXPECT_EQ(v.ValidFrom, DateOf(v.ValidFrom));
        // set::insert reports false on a repeat, so each code may appear only once per day.
        EXPECT_TRUE(keys.insert(v.Code + IndicatorDateText(v.ValidFrom)).second);
        codes.insert(v.Code);
    }
    EXPECT_EQ(codes.size(), 96u);
    // A definition is optional exactly when no built-in value exists for its code.
    for (const auto& d : IndicatorDefinitions()) EXPECT_EQ(codes.count(d.Code) == 0, d.Optional) << d.Code;
}

// The expected amounts sit at fixed offsets from the rate quoted in the act text. A reference rate
// of 5.75 gives 9.25 and 11.25, and twice those gives 18.5 and 22.5. A lombard rate of 6.25 gives
// 14.5 (twice plus 2), half of that, 7.25, and one and a half times it, 21.75.
TEST(BuiltInIndicatorValues, DerivedInterestEntries) {
    TIndicatorValue found;
    const TIndicatorValues values = BuiltInIndicatorValues();
    struct Case {
        const char* code;
        TDate day;
        const char* amount;
        const char* act;
    } cases[] = {
        {"ODSETKI_USTAWOWE", D(2025, 1, 1), "9.25", "Stopa referencyjna NBP 5,75%"},
        {"ODSETKI_ZA_OPOZNIENIE", D(2025, 1, 1), "11.25", "Stopa referencyjna NBP 5,75%"},
        {"ODSETKI_MAKSYMALNE", D(2025, 1, 1), "18.5", "Stopa referencyjna NBP 5,75%"},
        {"ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE", D(2025, 1, 1), "22.5", "Stopa referencyjna NBP 5,75%"},
        {"ODSETKI_USTAWOWE", D(2026, 3, 5), "7.25", "M.P. 2026 poz. 367; Stopa referencyjna NBP 3,75%"},
        {"ODSETKI_HANDLOWE", D(2026, 7, 1), "13.75", "M.P. 2026 poz. 642; Stopa referencyjna NBP 3,75%"},
        {"ODSETKI_HANDLOWE_LECZNICZE", D(2025, 7, 1), "13.25", "Stopa referencyjna NBP 5,25%"},
        {"ODSETKI_PODATKOWE", D(2025, 1, 1), "14.5", "Stopa lombardowa NBP 6,25%"},
        {"ODSETKI_PODATKOWE_OBNIZONE", D(2025, 1, 1), "7.25", "Stopa lombardowa NBP 6,25%"},
        {"ODSETKI_PODATKOWE_PODWYZSZONE", D(2025, 1, 1), "21.75", "Stopa lombardowa NBP 6,25%"},
        {"ODSETKI_PODATKOWE_PODWYZSZONE", D(2026, 3, 5), "15.75",
         "M.P. 2026 poz. 269; Stopa lombardowa NBP 4,25%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(FindValueValidAt(values, c.code, c.day, found));
        EXPECT_EQ(found.ValidFrom, c.day);
        EXPECT_EQ(found.Value, Money::Parse(c.amount));
        EXPECT_EQ(found.LegalAct, c.act);
    }
}

// The basic tax-arrears rate is twice the lombard rate plus 2, but never below 8. Lombard 3 gives
// 8, lombard 1.5 would give 5 and is raised to 8, and lombard 3.01 gives 8.02, with 4.01 (half)
// and 12.03 (one and a half times).
TEST(BuiltInIndicatorValues, TaxArrearsRateNeverBelowEight) {
    struct Case {
        const char* lombard;
        const char* basic;
        const char* reduced;
        const char* increased;
    } cases[] = {{"3", "8", "4", "12"}, {"1.5", "8", "4", "12"}, {"3.01", "8.02", "4.01", "12.03"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lombard);
        TIndicatorValues values;
        // An empty act prefix leaves only the rate text, which is formatted with two decimals.
        AddTaxArrearsInterest(values, D(2030, 1, 1), Money::Parse(c.lombard), "");
        // Exactly three entries, in the order basic, reduced, increased.
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0].Value, Money::Parse(c.basic));
        EXPECT_EQ(values[1].Value, Money::Parse(c.reduced));
        EXPECT_EQ(values[2].Value, Money::Parse(c.increased));
        EXPECT_EQ(values[2].LegalAct,
                  "Stopa lombardowa NBP " + FormatCurr("0.00", Money::Parse(c.lombard)) + "%");
    }
}

// Editing and shrinking the first result must not touch a later call's list.
TEST(BuiltInIndicatorValues, EveryCallGivesAFreshList) {
    TIndicatorValues first = BuiltInIndicatorValues();
    first[0].Value = Money(99);
    first.pop_back();
    const TIndicatorValues second = BuiltInIndicatorValues();
    EXPECT_EQ(second.size(), 185u);
    EXPECT_EQ(second[0].Value, Money::Parse("0.89"));
}

}  // namespace
