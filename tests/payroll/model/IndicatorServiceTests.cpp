/*
 * Tests the indicator service built on the repository: catalogue updates from built-in values and
 * an optional server file, lookups by code and day, logged manual saves and deletes, group
 * listings, update summaries, rounding to grosz and an entrepreneur's ZUS contributions. The
 * fixture points the log at a file in the test database folder, registers the module and runs
 * CreateSchema. Each test therefore starts with the table and its eight seeded tax limits. NewLog
 * returns only what the log file received since its previous call, so each check sees just the
 * entries of the step before it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/Format.h"
#include "foundation/uLogger.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicatorDefaults.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"

namespace {

class IndicatorServiceTest : public ::testing::Test {
protected:
    // Database logging is turned off so that entries go only to the file NewLog reads; TearDown
    // restores the log settings for later tests.
    void SetUp() override {
        SetLogFolder(Db.Folder);
        SetLogToDatabase(false);
        RegisterIndicatorModuleOnce();
        Store.CreateSchema();  // the table and the eight tax limits
    }
    void TearDown() override { ResetLogSettings(); }

    // Raw delete, bypassing the repository, to start from an empty table.
    void RemoveAllValues() { Db.Connection.ExecSQL("DELETE FROM wskaznik_wartosc"); }

    // What the log received since the last call.
    std::string NewLog() {
        // Reads the whole file each time and remembers its size; std::min turns a file shorter
        // than what was seen into an empty result instead of an out-of-range substr.
        std::ifstream file(LogFileName(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string all = text.str();
        const std::string fresh = all.substr(std::min(FLogSeen, all.size()));
        FLogSeen = all.size();
        return fresh;
    }

    TIndicatorTestDb Db;
    TIndicatorRepository Store{&Db.Connection};
    // Declared after Store, so the service is built from a repository that already exists.
    TIndicatorService Service{&Store};

private:
    size_t FLogSeen = 0;
};

// A null repository is refused. By default there is no user and no server catalogue. Today drops
// the clock's time of day; with the clock cleared it uses the system date, and the check accepts
// either side of a midnight passed during the call.
TEST_F(IndicatorServiceTest, NeedsAStoreAndTellsToday) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TIndicatorService service(nullptr); }),
              "Usługa wskaźników wymaga repozytorium.");
    EXPECT_EQ(Service.Repository(), &Store);
    EXPECT_EQ(Service.CurrentUser(), "");
    EXPECT_FALSE(Service.ServerCatalog());
    Service.SetClock([] { return D(2026, 2, 3) + 0.9; });
    EXPECT_EQ(Service.Today(), D(2026, 2, 3));
    Service.SetClock(nullptr);
    const TDateTime before = ::Today(), today = Service.Today(), after = ::Today();  // midnight may pass
    EXPECT_TRUE(today == before || today == after) << today;
}

// With the eight tax limits stored, the update finds 177 missing built-in values and writes them
// all, leaving 8 + 177 = 185 rows, and logs the summary as information. A second run finds nothing
// missing and logs nothing.
TEST_F(IndicatorServiceTest, FreshStoreGetsTheMissingBuiltInValuesOnce) {
    ASSERT_EQ(Store.ValueCount(), 8);
    NewLog();
    TIndicatorUpdateResult result = Service.UpdateFromCatalog();
    EXPECT_TRUE(result.Executed);
    EXPECT_EQ(result.Missing, 177);
    EXPECT_EQ(result.Added, 177);
    EXPECT_EQ(result.Corrected, 0);
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(TIndicatorService::UpdateResultText(result), "Wskaźniki: zapisano nowych wartości 177.");
    EXPECT_NE(NewLog().find(" [INFORMACJA] Wskaźniki: zapisano nowych wartości 177.\r\n"), std::string::npos);
    EXPECT_EQ(Store.ValueCount(), 185);

    result = Service.UpdateFromCatalog();
    EXPECT_TRUE(result.Executed);
    EXPECT_EQ(result.Missing, 0);
    EXPECT_EQ(result.Added, 0);
    EXPECT_EQ(TIndicatorService::UpdateResultText(result), "Wskaźniki są aktualne.");
    EXPECT_EQ(NewLog(), "");
    EXPECT_TRUE(Service.MissingCatalogValues().empty());
}

// On an empty table the update writes all 185 built-in values, each with its built-in amount and
// act and the catalogue source.
TEST_F(IndicatorServiceTest, EmptyStoreGetsAllBuiltInValues) {
    RemoveAllValues();
    const TIndicatorUpdateResult result = Service.UpdateFromCatalog();
    EXPECT_EQ(result.Added, 185);
    for (const auto& builtIn : BuiltInIndicatorValues()) {
        TIndicatorValue read;
        ASSERT_TRUE(Store.FindValue(builtIn.Code, builtIn.ValidFrom, read)) << builtIn.Code;
        EXPECT_EQ(read.Value, builtIn.Value) << builtIn.Code;
        EXPECT_EQ(read.LegalAct, builtIn.LegalAct) << builtIn.Code;
        EXPECT_EQ(read.Source, isCatalog);
    }
}

// On success TryGetValue matches the code without regard to case, fills the value and clears the
// error. On failure it clears the value's code and sets the same text GetValue raises. A known
// code with no row, such as the second tax threshold, fails with the missing-value message.
TEST_F(IndicatorServiceTest, LookupsByCodeAndDay) {
    Service.UpdateFromCatalog();
    TIndicatorValue value;
    std::string error = "stale";
    ASSERT_TRUE(Service.TryGetValue("zus_emerytalna", D(2025, 6, 1), value, error));
    EXPECT_EQ(value.Code, "ZUS_EMERYTALNA");
    EXPECT_EQ(value.Value, Money::Parse("19.52"));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2026, 12, 31)), Money(4806));
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2027, 1, 1)), Money(4950));

    const std::string missing =
        "Brak wartości wskaźnika \"Minimalne wynagrodzenie miesięczne\" obowiązującej w dniu 2024-05-01 - "
        "zaktualizuj wskaźniki lub wpisz wartość ręcznie.";
    EXPECT_FALSE(Service.TryGetValue("MINIMALNE_WYNAGRODZENIE", D(2024, 5, 1), value, error));
    EXPECT_EQ(error, missing);
    EXPECT_EQ(value.Code, "");
    EXPECT_EQ(ErrorOf([&] { Service.GetValue("minimalne_wynagrodzenie", D(2024, 5, 1)); }), missing);
    EXPECT_FALSE(Service.TryGetValue("PIT_SKALA_PROG_2", D(2026, 1, 1), value, error));
    EXPECT_EQ(
        error,
        "Brak wartości wskaźnika \"Skala podatkowa - drugi próg dochodu\" obowiązującej w dniu 2026-01-01 - "
        "zaktualizuj wskaźniki lub wpisz wartość ręcznie.");

    // An unknown code is answered without asking the database.
    Db.Connection.Disconnect();
    // With the connection closed, the unknown code still gets its own message, which quotes the
    // code exactly as given, blank included.
    EXPECT_FALSE(Service.TryGetValue(" xyz", D(2026, 1, 1), value, error));
    EXPECT_EQ(error, "Nieznany wskaźnik \" xyz\".");
    EXPECT_EQ(ErrorOf([&] { Service.GetValue("XYZ", D(2026, 1, 1)); }), "Nieznany wskaźnik \"XYZ\".");
}

// SaveManualValue replaces EnteredBy with the service's current user, marks the value manual,
// gives it an id and logs the save. From its day the manual 5000 holds, while the day before still
// gives the catalogue 4950.
TEST_F(IndicatorServiceTest, LaterManualValueWinsFromItsDay) {
    Service.UpdateFromCatalog();
    Service.SetCurrentUser("kadry");
    NewLog();
    TIndicatorValue manual = Value("MINIMALNE_WYNAGRODZENIE", D(2027, 7, 1), "5000", "Rozporządzenie");
    manual.EnteredBy = "someone else";
    Service.SaveManualValue(manual);
    EXPECT_GT(manual.Id, 0);
    EXPECT_EQ(manual.Source, isManual);
    EXPECT_EQ(manual.EnteredBy, "kadry");
    EXPECT_NE(NewLog().find(" [INFORMACJA] Wskaźniki: zapisano wartość ręczną - Minimalne wynagrodzenie "
                            "miesięczne: 5 000,00 zł od 2027-07-01\r\n"),
              std::string::npos);
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2027, 6, 30)), Money(4950));
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2027, 7, 1)), Money(5000));

    TIndicatorValue onCatalogDay = Value("MINIMALNE_WYNAGRODZENIE", D(2027, 1, 1), "5000");
    EXPECT_EQ(ErrorOf([&] { Service.SaveManualValue(onCatalogDay); }),
              "Wartość obowiązująca od 2027-01-01 jest już dostarczona przez ZEQ (Minimalne wynagrodzenie "
              "miesięczne: 4 950,00 zł od 2027-01-01) - nie można jej zastąpić wartością wpisaną ręcznie.");
    // A refused save leaves the id at 0 and writes no log entry.
    EXPECT_EQ(onCatalogDay.Id, 0);
    EXPECT_EQ(NewLog(), "");

    // Deleting logs the removed value and brings back the catalogue amount; a second delete of the
    // same id is refused and logs nothing.
    Service.DeleteManualValue(manual.Id);
    EXPECT_NE(NewLog().find(" [INFORMACJA] Wskaźniki: usunięto wartość ręczną - Minimalne wynagrodzenie "
                            "miesięczne: 5 000,00 zł od 2027-07-01\r\n"),
              std::string::npos);
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2027, 7, 1)), Money(4950));
    EXPECT_EQ(
        ErrorOf([&] { Service.DeleteManualValue(manual.Id); }),
        Format("Wartość wskaźnika o identyfikatorze %d nie istnieje - mogła zostać usunięta.", manual.Id));
    EXPECT_EQ(NewLog(), "");
}

// The group listing follows the catalogue order of codes, not the alphabet, with the newest first
// within a code; ZUS_RENTOWA is left out because it is outside this group. The valid listing keeps
// one row per code valid on the day and skips codes with none, so the preferential base appears
// only from its first day. A group with no stored rows lists nothing.
TEST_F(IndicatorServiceTest, GroupValuesInCatalogueOrder) {
    Store.SaveCatalogValues(
        {Value("ZUS_LIMIT_ROCZNY", D(2025, 1, 1), "260190"), Value("ZUS_PODSTAWA", D(2025, 1, 1), "5203.80"),
         Value("ZUS_PODSTAWA", D(2026, 1, 1), "5652"), Value("ZUS_RENTOWA", D(2025, 1, 1), "8"),
         Value("ZUS_PODSTAWA_PREFERENCYJNA", D(2026, 1, 1), "1441.80")});
    auto describe = [](const TIndicatorValues& values) {
        std::string text;
        for (const auto& v : values) text += v.Code + " " + IndicatorDateText(v.ValidFrom) + "; ";
        return text;
    };
    EXPECT_EQ(describe(Service.GetGroupValues(igZusBases)),
              "ZUS_PODSTAWA 2026-01-01; ZUS_PODSTAWA 2025-01-01; ZUS_PODSTAWA_PREFERENCYJNA 2026-01-01; "
              "ZUS_LIMIT_ROCZNY 2025-01-01; ");
    EXPECT_EQ(describe(Service.GetValidValues(igZusBases, D(2025, 6, 1))),
              "ZUS_PODSTAWA 2025-01-01; ZUS_LIMIT_ROCZNY 2025-01-01; ");
    EXPECT_EQ(
        describe(Service.GetValidValues(igZusBases, D(2026, 6, 1))),
        "ZUS_PODSTAWA 2026-01-01; ZUS_PODSTAWA_PREFERENCYJNA 2026-01-01; ZUS_LIMIT_ROCZNY 2025-01-01; ");
    EXPECT_EQ(describe(Service.GetGroupValues(igMileageRates)), "");
}

// The key is the code without regard to case plus the day, so b at 1.5 falls on B's key and adds
// nothing new. The base's second B is dropped, and the file's later D is ignored. With an empty
// file the base comes back whole, its repeated B included.
TEST(IndicatorCatalogMerge, FileValuesReplaceInPlaceAndNewOnesFollow) {
    const TIndicatorValues base = {Value("A", 1, "1"), Value("B", 1, "2"), Value("C", 1, "3"),
                                   Value("B", 1, "4")};
    const TIndicatorValues file = {Value("D", 1, "10"), Value("b", 1.5, "20"), Value("E", 1, "30"),
                                   Value("B", 1, "40"), Value("D", 1, "50")};
    std::string text;
    for (const auto& v : MergeCatalogValues(base, file)) text += v.Code + "=" + v.Value.ToPlainString() + " ";
    // B takes the file's last value of its key, once; D is new, its first occurrence follows.
    EXPECT_EQ(text, "A=1 B=40 C=3 D=10 E=30 ");
    EXPECT_EQ(MergeCatalogValues(base, {}).size(), 4u);
}

TEST_F(IndicatorServiceTest, CatalogueFileCorrectsAndExtendsStoredValues) {
    Service.UpdateFromCatalog();
    TIndicatorValue manual = Value("ZUS_FEP", D(2027, 1, 1), "1.6");
    // The manual ZUS_FEP row takes a day that the file also lists, so the file's value for that
    // day is neither added nor used as a correction.
    Service.SaveManualValue(manual);
    NewLog();
    TIndicatorCatalogFile file;
    file.Source = "https://zeq.example/wskazniki";
    file.Values = {
        Value("ZUS_FGSP", D(2025, 1, 1), "0.1",
              "  Ustawa o ochronie roszczeń pracowniczych "),  // blanks only
        Value("ZUS_FEP", D(2025, 1, 1), "1.5", "Ustawa o emeryturach pomostowych (tekst jedn.)"),  // new act
        Value("ZUS_CHOROBOWA", D(2025, 1, 1), "2.5",
              "Ustawa o systemie ubezpieczeń społecznych"),  // new value
        Value("ZUS_FEP", D(2027, 1, 1), "1.7", "a manual row of that day is not corrected"),
        Value("MINIMALNE_WYNAGRODZENIE", D(2028, 1, 1), "5100", "nowa płaca minimalna"),  // a new day
    };
    file.Warnings = {"wiersz 7 pominięty", "wiersz 9 pominięty"};
    Service.SetServerCatalog([&] { return file; });

    // The merged catalogue is the 185 built-in values plus the file's two new keys. Only the new
    // minimum-wage day is missing, as the manual row holds the other. The corrections are the
    // changed act and the changed amount; a difference in surrounding blanks does not count.
    EXPECT_EQ(Service.CatalogValues().size(), 187u);
    EXPECT_EQ(Service.MissingCatalogValues().size(), 1u);
    std::string corrections;
    for (const auto& v : Service.CatalogCorrections()) corrections += v.Code + " ";
    EXPECT_EQ(corrections, "ZUS_FEP ZUS_CHOROBOWA ");

    // The update writes the missing value and applies both corrections. The log gets the file's
    // warnings, under its source, and then the summary.
    const TIndicatorUpdateResult result = Service.UpdateFromCatalog();
    EXPECT_EQ(result.Missing, 1);
    EXPECT_EQ(result.Added, 1);
    EXPECT_EQ(result.Corrected, 2);
    const std::string log = NewLog();
    EXPECT_NE(
        log.find(" [OSTRZEŻENIE] Plik wskaźników ZEQ (https://zeq.example/wskazniki): wiersz 7 pominięty; "
                 "wiersz 9 pominięty\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(" [INFORMACJA] Wskaźniki: zapisano nowych wartości 1, poprawiono według danych ZEQ 2.\r\n"),
        std::string::npos)
        << log;
    // Afterwards the corrected and added values are in use, the manual row still wins on its day,
    // and no correction remains.
    EXPECT_EQ(Service.GetValue("ZUS_CHOROBOWA", D(2025, 2, 1)), Money::Parse("2.5"));
    EXPECT_EQ(Service.GetValue("ZUS_FEP", D(2027, 2, 1)), Money::Parse("1.6"));
    EXPECT_EQ(Service.GetValue("MINIMALNE_WYNAGRODZENIE", D(2028, 2, 1)), Money(5100));
    EXPECT_TRUE(Service.CatalogCorrections().empty());
}

// A file source that throws becomes an empty file with one warning. The update goes on with the
// built-in values only and logs the warning without a source.
TEST_F(IndicatorServiceTest, UnreadableCatalogueFileIsOnlyAWarning) {
    NewLog();
    Service.SetServerCatalog([]() -> TIndicatorCatalogFile { throw EIndicatorError("brak sieci"); });
    const TIndicatorCatalogFile file = Service.ServerValues();
    EXPECT_EQ(file.Source, "");
    EXPECT_TRUE(file.Values.empty());
    ASSERT_EQ(file.Warnings.size(), 1u);
    EXPECT_EQ(file.Warnings[0], "nie odczytano pliku wskaźników ZEQ: brak sieci");

    const TIndicatorUpdateResult result = Service.UpdateFromCatalog();
    EXPECT_EQ(result.Added, 177);
    EXPECT_EQ(result.Error, "");
    const std::string log = NewLog();
    EXPECT_NE(
        log.find(" [OSTRZEŻENIE] Plik wskaźników ZEQ: nie odczytano pliku wskaźników ZEQ: brak sieci\r\n"),
        std::string::npos)
        << log;
}

// A zero amount in the file fails the whole update: 177 built-in values plus 1 file value are
// missing and none is written. The error goes into the result, its text and the log as an error,
// instead of being raised.
TEST_F(IndicatorServiceTest, FailedUpdateIsReportedNotRaised) {
    NewLog();
    TIndicatorCatalogFile file;
    file.Values = {Value("ZUS_FGSP", D(2030, 1, 1), "0")};
    Service.SetServerCatalog([&] { return file; });
    const TIndicatorUpdateResult result = Service.UpdateFromCatalog();
    EXPECT_TRUE(result.Executed);
    EXPECT_EQ(result.Missing, 178);
    EXPECT_EQ(result.Added, 0);
    const std::string error =
        "Nieprawidłowa wartość wskaźnika ZUS_FGSP od 2030-01-01: Wartość wskaźnika \"Fundusz Gwarantowanych "
        "Świadczeń Pracowniczych\" musi być większa od zera.";
    EXPECT_EQ(result.Error, error);
    EXPECT_EQ(TIndicatorService::UpdateResultText(result), "Wskaźniki: " + error);
    EXPECT_NE(NewLog().find(" [BŁĄD] Aktualizacja wskaźników: " + error + "\r\n"), std::string::npos);
    EXPECT_EQ(Store.ValueCount(), 8);
}

// An error replaces the counts. When there are corrections, they are reported together with the
// new count, even if that count is 0.
TEST(IndicatorServiceTexts, UpdateSummary) {
    struct Case {
        int added, corrected;
        const char* error;
        const char* text;
    } cases[] = {
        {0, 0, "", "Wskaźniki są aktualne."},
        {3, 0, "", "Wskaźniki: zapisano nowych wartości 3."},
        {0, 2, "", "Wskaźniki: zapisano nowych wartości 0, poprawiono według danych ZEQ 2."},
        {5, 1, "", "Wskaźniki: zapisano nowych wartości 5, poprawiono według danych ZEQ 1."},
        {5, 1, "Brak bazy.", "Wskaźniki: Brak bazy."},
    };
    for (const auto& c : cases) {
        TIndicatorUpdateResult result;
        result.Added = c.added;
        result.Corrected = c.corrected;
        result.Error = c.error;
        EXPECT_EQ(TIndicatorService::UpdateResultText(result), c.text);
    }
}

// Halves are rounded away from zero at the second decimal: 1.005 gives 1.01 and -1.005 gives
// -1.01, while 1.0049 stays 1 and 99.9951 rounds up to 100.
TEST(IndicatorServiceTexts, RoundToGroszHalvesAwayFromZero) {
    struct Case {
        const char *value, *rounded;
    } cases[] = {{"1.005", "1.01"},   {"-1.005", "-1.01"}, {"1.0049", "1"},   {"0.005", "0.01"},
                 {"-0.005", "-0.01"}, {"0.0049", "0"},     {"-0.0049", "0"},  {"12.3456", "12.35"},
                 {"-7.1", "-7.1"},    {"0", "0"},          {"99.9951", "100"}};
    for (const auto& c : cases)
        EXPECT_EQ(TIndicatorService::RoundToGrosz(Money::Parse(c.value)), Money::Parse(c.rounded)) << c.value;
}

// Worked: the pension share is 19.52% of the 5203.80 base, 1015.78176, rounded to 1015.78; the 8%
// disability share gives 416.30. The preferential case uses the 1399.80 base and owes no
// labour-fund share, and without sickness insurance that share is 0. The result's date loses its
// time of day.
TEST_F(IndicatorServiceTest, ZusContributionsOfAnEntrepreneur) {
    Service.UpdateFromCatalog();
    struct Case {
        bool preferential, sickness;
        const char *base, *pension, *disability, *sicknessAmount, *accident, *laborFund;
    } cases[] = {
        {false, true, "5203.80", "1015.78", "416.30", "127.49", "86.90", "127.49"},
        {false, false, "5203.80", "1015.78", "416.30", "0", "86.90", "127.49"},
        {true, true, "1399.80", "273.24", "111.98", "34.30", "23.38", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const TZusContributions zus =
            Service.ComputeZusContributions(D(2025, 3, 10) + 0.5, c.preferential, c.sickness);
        EXPECT_EQ(zus.Date, D(2025, 3, 10));
        EXPECT_EQ(zus.Preferential, c.preferential);
        EXPECT_EQ(zus.WithSickness, c.sickness);
        EXPECT_EQ(zus.Base, Money::Parse(c.base));
        EXPECT_EQ(zus.Pension, Money::Parse(c.pension));
        EXPECT_EQ(zus.Disability, Money::Parse(c.disability));
        EXPECT_EQ(zus.Sickness, Money::Parse(c.sicknessAmount));
        EXPECT_EQ(zus.Accident, Money::Parse(c.accident));
        EXPECT_EQ(zus.LaborFund, Money::Parse(c.laborFund));
    }
    // Before the first base row exists, the computation raises the base indicator's missing-value
    // message.
    EXPECT_EQ(ErrorOf([&] { Service.ComputeZusContributions(D(2024, 12, 31), false, true); }),
              "Brak wartości wskaźnika \"Najniższa podstawa składek przedsiębiorcy (60% prognozowanego "
              "przeciętnego "
              "wynagrodzenia)\" obowiązującej w dniu 2024-12-31 - zaktualizuj wskaźniki lub wpisz wartość "
              "ręcznie.");
}

TEST_F(IndicatorServiceTest, ZusContributionsReadOnlyTheRatesTheyNeed) {
    // No sickness or labour-fund rates at all: neither is asked for when it does not apply.
    Store.SaveCatalogValues({Value("ZUS_PODSTAWA_PREFERENCYJNA", D(2025, 1, 1), "1399.80"),
                             Value("ZUS_EMERYTALNA", D(2025, 1, 1), "19.52"),
                             Value("ZUS_RENTOWA", D(2025, 1, 1), "8"),
                             Value("ZUS_WYPADKOWA", D(2025, 1, 1), "1.67"),
                             Value("MINIMALNE_WYNAGRODZENIE", D(2025, 1, 1), "4666")});
    // Preferential without sickness reads neither absent rate, so both shares come out 0; the
    // pension share is 19.52% of 1399.80, which is 273.24 after rounding.
    const TZusContributions zus = Service.ComputeZusContributions(D(2025, 6, 1), true, false);
    EXPECT_EQ(zus.Sickness, Money());
    EXPECT_EQ(zus.LaborFund, Money());
    EXPECT_EQ(zus.Pension, Money::Parse("273.24"));
    // Asking for sickness now needs the absent rate, so the error names the sickness contribution.
    EXPECT_NE(ErrorOf([&] {
                  Service.ComputeZusContributions(D(2025, 6, 1), true, true);
              }).find("Składka chorobowa"),
              std::string::npos);
}

}  // namespace
