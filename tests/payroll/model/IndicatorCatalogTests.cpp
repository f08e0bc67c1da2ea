/*
 * Checks the indicator catalogue and the functions built on it. These cover the full list of
 * definitions and its grouping, normalisation of codes and values, display text per unit,
 * validation of a value with its messages, choosing the value valid on a day, and mapping value
 * sources to stored codes. Values come from the shared support's Value and dates from its D.
 * Several tests preset their output argument with stale data, so a miss is shown to reset it
 * rather than leave it as it was. Messages and texts are compared in full, so any change of
 * wording or number format fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/Format.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicators.h"

namespace {

// Every field of every definition, in order: a row that drifts changes the hash. The expected value was
// computed from the published catalogue by a separate script.
TEST(IndicatorCatalog, WholeCatalogueInOrder) {
    const auto& definitions = IndicatorDefinitions();
    // The group test below must add up to this same count.
    ASSERT_EQ(definitions.size(), 101u);
    std::string rows;
    // Each row joins code, group number, name, unit number, legal basis and optional flag with
    // '|', one line per definition. The hash therefore covers the order of the rows as well as
    // their content.
    for (const auto& d : definitions)
        rows += Format("%s|%d|%s|%d|%s|%d\n", d.Code, int(d.Group), d.Name, int(d.UnitKind), d.LegalBasis,
                       d.Optional ? 1 : 0);
    EXPECT_EQ(Fnv1a(rows), 0x5f40f31cf4f974dbull);
    // The first and last codes pin both ends of the order on their own, apart from the hash.
    EXPECT_EQ(definitions.front().Code, "KM_SAMOCHOD_DO_900");
    EXPECT_EQ(definitions.back().Code, "ZFSS_PODSTAWA");

    std::string optional;
    // Each optional code is followed by one space, in catalogue order, so the expected text ends
    // with a trailing space.
    for (const auto& d : definitions)
        if (d.Optional) optional += d.Code + " ";
    EXPECT_EQ(optional,
              "PIT_SKALA_PROG_2 PIT_SKALA_STAWKA_3 PIT_SKALA_PROG_3 PIT_SKALA_STAWKA_4 "
              "CIT_STAWKA_PODWYZSZONA ");
}

// sizes is indexed by the group value itself, so the loop relies on the groups being numbered from
// 0 in catalogue order. One position is advanced across all groups. This proves each group is a
// contiguous run of the catalogue and that together the groups cover all 101 rows.
TEST(IndicatorCatalog, GroupsKeepCatalogueOrder) {
    const size_t sizes[] = {4, 3, 7, 13, 12, 6, 4, 33, 7, 5, 2, 5};
    size_t position = 0;
    for (int g = igMileageRates; g <= igAverageWage; ++g) {
        const auto group = IndicatorDefinitionsOfGroup(static_cast<TIndicatorGroup>(g));
        ASSERT_EQ(group.size(), sizes[g]) << g;
        for (const auto& d : group) EXPECT_EQ(d.Code, IndicatorDefinitions()[position++].Code);
    }
    EXPECT_EQ(position, 101u);
}

// Normalisation drops every space, tab and line break wherever it stands, then upper-cases the
// rest. So "ZUS_ EMERYTALNA" matches, but "PIT SKALA PROG" becomes PITSKALAPROG, which no
// definition has. Lookup normalises its argument the same way.
TEST(IndicatorCatalog, CodeNormalisationAndLookup) {
    struct Case {
        const char* code;
        const char* normalized;
        const char* found;  // nullptr: not in the catalogue
    } cases[] = {
        {" zus_emerytalna", "ZUS_EMERYTALNA", "ZUS_EMERYTALNA"},
        {"ZUS_ EMERYTALNA", "ZUS_EMERYTALNA", "ZUS_EMERYTALNA"},
        {"\tpit_skala_prog\r\n", "PIT_SKALA_PROG", "PIT_SKALA_PROG"},
        {"PIT SKALA PROG", "PITSKALAPROG", nullptr},
        {"PIT_SKALA_PROG_4", "PIT_SKALA_PROG_4", nullptr},
        {"   ", "", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NormalizeIndicatorCode(c.code), c.normalized);
        // Preset with stale fields. On a miss the lookup must clear the whole definition: empty
        // code, empty name, Optional false.
        TIndicatorDefinition definition;
        definition.Name = "stale";
        definition.Optional = true;
        EXPECT_EQ(FindIndicatorDefinition(c.code, definition), c.found != nullptr);
        EXPECT_EQ(definition.Code, c.found ? c.found : "");
        if (!c.found) {
            EXPECT_EQ(definition.Name, "");
            EXPECT_FALSE(definition.Optional);
        }
    }
    TIndicatorDefinition definition;
    // A lower-case code still finds its definition and fills the name, group and unit.
    ASSERT_TRUE(FindIndicatorDefinition("minimalne_wynagrodzenie", definition));
    EXPECT_EQ(definition.Name, "Minimalne wynagrodzenie miesięczne");
    EXPECT_EQ(definition.Group, igMinimumWage);
    EXPECT_EQ(definition.UnitKind, iuAmount);
}

// Only four fields change: the code is normalised as above, the valid-from date is cut to
// midnight, and both free texts are trimmed of spaces and tabs at each end. The id, amount, source
// and entry time, including its time of day, pass through as they were.
TEST(IndicatorCatalog, ValueNormalisationTouchesOnlyCodeDayAndTexts) {
    TIndicatorValue value = Value(" zus_ emerytalna ", D(2025, 3, 1) + 0.75, "19.52");
    value.Id = 7;
    value.Source = isManual;
    value.LegalAct = "  Ustawa \t";
    value.EnteredBy = " jan ";
    value.EnteredAt = D(2025, 2, 1) + 0.5;
    const TIndicatorValue n = NormalizeIndicatorValue(value);
    EXPECT_EQ(n.Code, "ZUS_EMERYTALNA");
    EXPECT_EQ(n.ValidFrom, D(2025, 3, 1));
    EXPECT_EQ(n.LegalAct, "Ustawa");
    EXPECT_EQ(n.EnteredBy, "jan");
    EXPECT_EQ(n.Id, 7);
    EXPECT_EQ(n.Value, Money::Parse("19.52"));
    EXPECT_EQ(n.Source, isManual);
    EXPECT_EQ(n.EnteredAt, value.EnteredAt);
}

// Amounts and kilometres group thousands with spaces; percents do not, as "1234,50%" shows.
// Amounts, percents and rates per km show at least two decimals. Amounts and rates keep any
// further decimals given, and kilometres show decimals only when present. The last four checks
// format each unit's maximum as IndicatorMaxValue gives it.
TEST(IndicatorCatalog, DisplayTextPerUnit) {
    struct Case {
        TIndicatorUnit unit;
        const char* amount;
        const char* text;
    } cases[] = {
        {iuAmount, "4500", "4 500,00 zł"},
        {iuAmount, "12.3456", "12,3456 zł"},
        {iuAmount, "1234567.5", "1 234 567,50 zł"},
        {iuAmount, "0.001", "0,001 zł"},
        {iuPercent, "19.52", "19,52%"},
        {iuPercent, "9", "9,00%"},
        {iuPercent, "1234.5", "1234,50%"},
        {iuRatePerKm, "0.89", "0,89 zł/km"},
        {iuRatePerKm, "0.8915", "0,8915 zł/km"},
        {iuKilometers, "3000", "3 000 km"},
        {iuKilometers, "12.25", "12,25 km"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatIndicatorValue(c.unit, Money::Parse(c.amount)), c.text);
    EXPECT_EQ(FormatIndicatorValue(iuAmount, IndicatorMaxValue(iuAmount)), "100 000 000,00 zł");
    EXPECT_EQ(FormatIndicatorValue(iuPercent, IndicatorMaxValue(iuPercent)), "100,00%");
    EXPECT_EQ(FormatIndicatorValue(iuRatePerKm, IndicatorMaxValue(iuRatePerKm)), "100,00 zł/km");
    EXPECT_EQ(FormatIndicatorValue(iuKilometers, IndicatorMaxValue(iuKilometers)), "100 000 km");
}

// A known code is formatted by its unit and described with its definition name. An unknown code
// has no unit, so its value gets thousands grouping and two decimals with no suffix, and the
// description falls back to the raw code. The date is written year-month-day.
TEST(IndicatorCatalog, ValueTextAndDescription) {
    const TIndicatorValue pension = Value("zus_emerytalna", D(2025, 1, 1), "19.52");
    EXPECT_EQ(IndicatorValueText(pension), "19,52%");
    EXPECT_EQ(IndicatorValueDescription(pension), "Składka emerytalna: 19,52% od 2025-01-01");
    const TIndicatorValue unknown = Value("XYZ", D(2026, 7, 9), "1234.5");
    EXPECT_EQ(IndicatorValueText(unknown), "1 234,50");
    EXPECT_EQ(IndicatorValueDescription(unknown), "XYZ: 1 234,50 od 2026-07-09");
}

// The cases follow the order of the checks. An empty code comes first, then an unknown code, which
// is reported even though its date and amount would also fail. Next comes the valid-from range,
// inclusive at both ends, then the amount above zero, then the unit's maximum, where 100 passes
// and 100.0001 does not.
TEST(IndicatorCatalog, ValidationChecksInOrder) {
    auto value = [](const char* code, TDate from, const char* amount) { return Value(code, from, amount); };
    const TDate day = D(2025, 1, 1);
    const std::string longAct(200, 'a'), longUser(100, 'u');
    struct Case {
        TIndicatorValue value;
        const char* message;  // empty: valid
    } cases[] = {
        {value("", day, "1"), "Wybierz wskaźnik."},
        {value("ABC", 0, "0"), "Nieznany wskaźnik \"ABC\"."},
        {value("ZUS_EMERYTALNA", D(1989, 12, 31), "0"),
         "Podaj datę, od której obowiązuje wartość (1990-01-01 - 2099-12-31)."},
        {value("ZUS_EMERYTALNA", D(2100, 1, 1), "1"),
         "Podaj datę, od której obowiązuje wartość (1990-01-01 - 2099-12-31)."},
        {value("ZUS_EMERYTALNA", D(1990, 1, 1), "1"), ""},
        {value("ZUS_EMERYTALNA", D(2099, 12, 31), "1"), ""},
        {value("ZUS_EMERYTALNA", day, "0"),
         "Wartość wskaźnika \"Składka emerytalna\" musi być większa od zera."},
        {value("ZUS_EMERYTALNA", day, "-5"),
         "Wartość wskaźnika \"Składka emerytalna\" musi być większa od zera."},
        {value("ZUS_EMERYTALNA", day, "100"), ""},
        {value("ZUS_EMERYTALNA", day, "100.0001"),
         "Wartość wskaźnika \"Składka emerytalna\" nie może przekraczać 100,00%."},
        {value("MINIMALNE_WYNAGRODZENIE", day, "100000000"), ""},
        {value("MINIMALNE_WYNAGRODZENIE", day, "100000000.0001"),
         "Wartość wskaźnika \"Minimalne wynagrodzenie miesięczne\" nie może przekraczać 100 000 000,00 zł."},
        {value("KM_MOTOCYKL", day, "100.01"),
         "Wartość wskaźnika \"Motocykl\" nie może przekraczać 100,00 zł/km."},
        {value("LIMIT_KM_DO_100K", day, "100001"),
         "Wartość wskaźnika \"Gmina lub miasto do 100 000 mieszkańców\" nie może przekraczać 100 000 km."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Preset, so a valid value is shown to clear the message to empty.
        std::string message = "stale";
        EXPECT_EQ(ValidateIndicatorValue(c.value, message), *c.message == 0);
        EXPECT_EQ(message, c.message);
    }

    // Text limits count characters rather than bytes: 199 letters plus one multi-byte letter still
    // passes, and one more letter fails. The user name is tested with the legal act back at its
    // 200-character maximum, so only the name is over its limit.
    TIndicatorValue texts = value("ZUS_EMERYTALNA", day, "1");
    texts.LegalAct = longAct;
    texts.EnteredBy = longUser;
    std::string message;
    EXPECT_TRUE(ValidateIndicatorValue(texts, message));
    texts.LegalAct = std::string(199, 'a') + "ą";  // 200 characters, 201 bytes
    EXPECT_TRUE(ValidateIndicatorValue(texts, message));
    texts.LegalAct += "a";
    EXPECT_FALSE(ValidateIndicatorValue(texts, message));
    EXPECT_EQ(message, "Akt prawny może mieć najwyżej 200 znaków.");
    texts.LegalAct = longAct;
    texts.EnteredBy += "u";
    EXPECT_FALSE(ValidateIndicatorValue(texts, message));
    EXPECT_EQ(message, "Nazwa użytkownika może mieć najwyżej 100 znaków.");
}

TEST(IndicatorCatalog, DateLimitsAreTheFirstAndLastDay) {
    EXPECT_EQ(MinIndicatorDate, D(1990, 1, 1));
    EXPECT_EQ(MaxIndicatorDate, D(2099, 12, 31));
}

// The value valid on a day is the one with the latest valid-from on or before that day. Codes are
// compared after normalisation. Of two values for the same day, the one earlier in the list is
// taken, so 9999 never wins. For example, the last moment of 2024 finds nothing, and any day of
// 2025 finds 5203.80.
TEST(IndicatorCatalog, ValueValidOnADay) {
    TIndicatorValues values = {
        Value("ZUS_PODSTAWA", D(2026, 1, 1), "5652"),
        Value("zus_podstawa", D(2025, 1, 1) + 0.5, "5203.80"),  // time of day and case do not matter
        Value("MINIMALNE_WYNAGRODZENIE", D(2025, 6, 1), "1"),
        Value("ZUS_PODSTAWA", D(2026, 1, 1), "9999"),  // same day as the first: the earlier one wins
    };
    struct Case {
        TDateTime day;
        const char* expected;  // nullptr: nothing valid
    } cases[] = {
        {D(2024, 12, 31) + 0.99, nullptr}, {D(2025, 1, 1), "5203.80"}, {D(2025, 12, 31), "5203.80"},
        {D(2026, 1, 1) + 0.2, "5652"},     {D(2030, 1, 1), "5652"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeText(c.day));
        // Preset with a stale code and amount. A miss must reset found to an empty code and a zero
        // amount.
        TIndicatorValue found = Value("stale", 1, "1");
        EXPECT_EQ(FindValueValidAt(values, " zus_podstawa", c.day, found), c.expected != nullptr);
        EXPECT_EQ(found.Value, c.expected ? Money::Parse(c.expected) : Money());
        if (!c.expected) {
            EXPECT_EQ(found.Code, "");
        }
    }
    TIndicatorValue found;
    // An unknown code and an empty list both miss.
    EXPECT_FALSE(FindValueValidAt(values, "ZUS_RENTOWA", D(2030, 1, 1), found));
    EXPECT_FALSE(FindValueValidAt({}, "ZUS_PODSTAWA", D(2030, 1, 1), found));
}

// Sources are stored as 1 for the catalogue and 2 for manual entries. Any other code, including 0
// and negatives, throws EIndicatorError naming that code. ADD_FAILURE flags a code that does not
// throw.
TEST(IndicatorCatalog, SourceCodes) {
    EXPECT_EQ(IndicatorSourceCode(isCatalog), 1);
    EXPECT_EQ(IndicatorSourceCode(isManual), 2);
    EXPECT_EQ(IndicatorSourceFromCode(1), isCatalog);
    EXPECT_EQ(IndicatorSourceFromCode(2), isManual);
    for (int code : {0, 3, -1}) {
        try {
            IndicatorSourceFromCode(code);
            ADD_FAILURE() << code;
        } catch (const EIndicatorError& e) {
            EXPECT_EQ(e.Message(), Format("Nieznane źródło wartości wskaźnika (kod %d).", code));
        }
    }
}

}  // namespace
