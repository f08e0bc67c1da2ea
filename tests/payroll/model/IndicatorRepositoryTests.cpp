/*
 * Exercises the indicator repository against a test database: provider checks and generated SQL,
 * schema migration and seeding, reading and writing value rows, and finding the value valid on a
 * given day. The fixture creates the version-1 table and pins the repository clock, so every entry
 * stamp the tests compare is that one instant. Rows reach the table either through the repository,
 * as catalogue batches and manual saves, or as raw SQL standing for another program. That lets
 * lookup tests plant day texts, Julian day numbers and unreadable cells. Holds are checked for
 * reading the rows once while still seeing the store's own writes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Format.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicatorDefaults.h"
#include "payroll/model/uIndicatorRepository.h"
#include "platform/db/StoredDateForms.h"

namespace {

// Fixture that gives each test a fresh indicator table and a repository on the same connection; Db
// is declared before Store, so the connection exists when the repository is built from it.
class IndicatorStore : public ::testing::Test {
protected:
    // The table comes straight from the version-1 step rather than CreateSchema, so no seeded tax
    // limits are present and value counts start at zero.
    void SetUp() override {
        CreateIndicatorTableV1(&Db.Connection);
        // The clock returns the same midday instant on every call; tests compare EnteredAt against
        // it, and some replace it just before a save to see the stamp move.
        Store.SetClock([] { return D(2026, 5, 4) + 0.5; });
    }

    // A stored catalogue value (zrodlo 1).
    int32_t Catalog(const char* code, TDate from, const char* amount) {
        // SaveCatalogValues reports only a count, so the new row's id is fetched back by code and
        // day.
        Store.SaveCatalogValues({Value(code, from, amount, "Ustawa")});
        TIndicatorValue found;
        EXPECT_TRUE(Store.FindValue(code, from, found));
        return found.Id;
    }

    // Saves a manual value and returns the copy SaveManual filled in, so callers get its new Id
    // and entry stamp.
    TIndicatorValue Manual(const char* code, TDate from, const char* amount) {
        TIndicatorValue value = Value(code, from, amount);
        Store.SaveManual(value);
        return value;
    }

    // Runs SQL straight on the connection, bypassing the repository; tests use it to plant rows in
    // forms another program might store and to change the table behind a hold's back.
    void ExecSql(const std::string& sql) {
        TUniQuery query(&Db.Connection);
        query.SetSQL(sql);
        query.ExecSQL();
    }

    TIndicatorTestDb Db;
    TIndicatorRepository Store{&Db.Connection};
};

// A null connection raises EArgumentNilException, and an unsupported provider is refused with its
// name in the message; table creation applies the same provider check.
TEST(IndicatorStoreSetUp, RefusesMissingConnectionAndOtherProviders) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TIndicatorRepository store(nullptr); }),
              "Repozytorium wskaźników wymaga połączenia z bazą danych.");
    TUniConnection other;
    other.SetProviderName("Oracle");
    EXPECT_EQ(ErrorOf([&] { TIndicatorRepository store(&other); }),
              "Wskaźniki są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle).");
    EXPECT_EQ(ErrorOf([&] { CreateIndicatorTableV1(&other); }),
              "Wskaźniki są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle).");

    struct Case {
        const char* provider;
        bool supported;
        TIndicatorSqlDialect dialect;
    } cases[] = {{"SQL Server", true, idSqlServer},
                 {"sql server", true, idSqlServer},
                 {"SQLite", true, idSQLite},
                 {"sqlite", true, idSQLite},
                 {"SQLServer", false, idSQLite}};
    // Provider names match without regard to case but otherwise letter for letter, so the spelling
    // without the blank is refused; refused names skip construction, so their dialect entry is
    // never compared.
    for (const auto& c : cases) {
        EXPECT_EQ(TIndicatorRepository::IsSupportedProvider(c.provider), c.supported) << c.provider;
        if (!c.supported) continue;
        TUniConnection connection;
        connection.SetProviderName(c.provider);
        EXPECT_EQ(TIndicatorRepository(&connection).Dialect(), c.dialect) << c.provider;
    }
}

// Only the SQL Server insert returns the new id, through its OUTPUT clause; the SQLite form has
// the same columns without it. The valid-at select filters only by code and a strict upper bound
// on data_od, with no ordering or limit, so choosing the row that holds is left to the code
// reading the result.
TEST(IndicatorStoreSetUp, SqlServerStatements) {
    TUniConnection server;
    server.SetProviderName("SQL Server");
    EXPECT_EQ(
        IndicatorCreateTableSql(&server),
        "CREATE TABLE wskaznik_wartosc (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, kod NVARCHAR(40) NOT "
        "NULL, data_od DATETIME2 NOT NULL, wartosc DECIMAL(18,4) NOT NULL, zrodlo SMALLINT NOT NULL, "
        "akt_prawny NVARCHAR(200), wprowadzil NVARCHAR(100), data_wprowadzenia DATETIME2 NOT NULL, "
        "CONSTRAINT uq_wskaznik_wartosc_kod_data UNIQUE (kod, data_od), CONSTRAINT "
        "ck_wskaznik_wartosc_wartosc CHECK (wartosc > 0), CONSTRAINT ck_wskaznik_wartosc_zrodlo CHECK "
        "(zrodlo BETWEEN 1 AND 2))");
    EXPECT_EQ(IndicatorSelectValidAtSql(idSqlServer),
              "SELECT id, kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia FROM "
              "wskaznik_wartosc WHERE kod = :kod AND data_od < :data_do");
    EXPECT_EQ(IndicatorInsertSql(idSqlServer),
              "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, "
              "data_wprowadzenia) OUTPUT INSERTED.id VALUES (:kod, :data_od, :wartosc, :zrodlo, :akt_prawny, "
              ":wprowadzil, :data_wprowadzenia)");
    EXPECT_EQ(IndicatorInsertSql(idSQLite),
              "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, "
              "data_wprowadzenia) VALUES (:kod, :data_od, :wartosc, :zrodlo, :akt_prawny, :wprowadzil, "
              ":data_wprowadzenia)");
}

// CreateSchema runs the module's registered steps: step 1 builds the table and step 2 inserts the
// eight tax limits listed below. The listing is code ascending and newest first within a code.
TEST(IndicatorSchema, MigratesAnEmptyFileOnce) {
    RegisterIndicatorModuleOnce();
    TIndicatorTestDb db;
    TIndicatorRepository store(&db.Connection);
    EXPECT_FALSE(store.SchemaExists());
    store.CreateSchema();
    EXPECT_TRUE(store.SchemaExists());
    EXPECT_EQ(db.Scalar("SELECT group_concat(wersja || ' ' || opis, '; ') FROM (SELECT wersja, opis FROM "
                        "wersja_bazy WHERE modul = 'Wskazniki' ORDER BY wersja)"),
              "1 Tabela wartości wskaźników; 2 Limity małego podatnika, ryczałtu i zwolnienia z VAT na lata "
              "2025-2026");
    std::string rows;
    for (const auto& v : store.GetValues())
        rows += v.Code + " " + IndicatorDateText(v.ValidFrom) + " " + v.Value.ToPlainString() + "; ";
    EXPECT_EQ(rows,
              "RYCZALT_KWARTALNY_LIMIT 2026-01-01 851720; RYCZALT_KWARTALNY_LIMIT 2025-01-01 856920; "
              "RYCZALT_LIMIT_PRZYCHODU 2026-01-01 8517200; RYCZALT_LIMIT_PRZYCHODU 2025-01-01 8569200; "
              "VAT_MALY_PODATNIK 2026-01-01 8517000; VAT_MALY_PODATNIK 2025-01-01 8569000; "
              "VAT_ZWOLNIENIE_PODMIOTOWE 2026-01-01 240000; VAT_ZWOLNIENIE_PODMIOTOWE 2025-01-01 200000; ");

    // Recorded steps never run again, even when their rows are gone.
    db.Connection.ExecSQL("DELETE FROM wskaznik_wartosc WHERE kod = 'VAT_MALY_PODATNIK'");
    // After deleting the two rows of one code, migrating again on the same repository and on a new
    // one after a reconnect leaves 8 - 2 = 6 rows, so step 2 is not replayed.
    store.CreateSchema();
    db.Connection.Disconnect();  // forgets that the module was found up to date
    db.Connection.Connect();
    TIndicatorRepository reopened(&db.Connection);
    reopened.CreateSchema();
    EXPECT_EQ(store.ValueCount(), 6);
}

// A table made outside the migration makes step 1's CREATE TABLE fail; the error begins with the
// module and step name, and no version row is written for the module.
TEST(IndicatorSchema, FailedMigrationRaisesTheRegistryMessage) {
    RegisterIndicatorModuleOnce();
    TIndicatorTestDb db;
    db.Connection.ExecSQL("CREATE TABLE wskaznik_wartosc (id INTEGER)");  // made by hand, not recorded
    TIndicatorRepository store(&db.Connection);
    const std::string error = ErrorOf([&] { store.CreateSchema(); });
    EXPECT_EQ(
        error.rfind("Aktualizacja struktury bazy danych przerwana na kroku Wskazniki v1 - Tabela wartości "
                    "wskaźników: ",
                    0),
        0u)
        << error;
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Wskazniki'"), "0");
}

// Runs step 2 alone on the bare table. Every row must match the built-in value of its code valid
// on its day, carry that value's legal act, come in as catalogue with no user and have an entry
// stamp. A second run must not add rows.
TEST_F(IndicatorStore, TaxLimitStepWritesTheBuiltInRowsOnce) {
    SeedIndicatorTaxLimitsV2(&Db.Connection);
    const TIndicatorValues rows = Store.GetValues();
    ASSERT_EQ(rows.size(), 8u);
    const TIndicatorValues builtIn = BuiltInIndicatorValues();
    for (const auto& row : rows) {
        SCOPED_TRACE(IndicatorValueDescription(row));
        TIndicatorValue expected;
        ASSERT_TRUE(FindValueValidAt(builtIn, row.Code, row.ValidFrom, expected));
        EXPECT_EQ(expected.ValidFrom, row.ValidFrom);
        EXPECT_EQ(row.Value, expected.Value);
        EXPECT_EQ(row.LegalAct, expected.LegalAct);
        EXPECT_EQ(row.Source, isCatalog);
        EXPECT_EQ(row.EnteredBy, "");
        EXPECT_GT(row.EnteredAt, 0);
    }
    SeedIndicatorTaxLimitsV2(&Db.Connection);
    EXPECT_EQ(Store.ValueCount(), 8);
}

// Each amount goes in on its own day, keeping (kod, data_od) unique, and must read back exactly,
// from 0.0001 up to 99999999.9999.
TEST_F(IndicatorStore, AmountsKeepFourDecimalsAndEmptyTextsAreNull) {
    const char* amounts[] = {"100", "0.0001", "12.3456", "99999999.9999", "0.89", "4666", "8517200"};
    int day = 1;
    for (const char* amount : amounts) {
        SCOPED_TRACE(amount);
        // Only 99999999.9999 has a text longer than eight characters, so it alone is stored under
        // VAT_MALY_PODATNIK.
        const char* code = std::string(amount).size() > 8 ? "VAT_MALY_PODATNIK" : "MINIMALNE_WYNAGRODZENIE";
        TIndicatorValue value = Manual(code, D(2030, 1, day++), amount);
        TIndicatorValue read;
        ASSERT_TRUE(Store.FindById(value.Id, read));
        EXPECT_EQ(read.Value, Money::Parse(amount));
    }
    // No legal act or user was given, so all seven rows hold NULL there rather than empty text;
    // reading turns NULL back into empty strings.
    EXPECT_EQ(
        Db.Scalar("SELECT COUNT(*) FROM wskaznik_wartosc WHERE akt_prawny IS NULL AND wprowadzil IS NULL"),
        "7");
    TIndicatorValue read;
    // The lower-case code still finds the row, which carries the manual source and the fixture's
    // clock instant.
    ASSERT_TRUE(Store.FindValue("minimalne_wynagrodzenie", D(2030, 1, 1), read));
    EXPECT_EQ(read.LegalAct, "");
    EXPECT_EQ(read.EnteredBy, "");
    EXPECT_EQ(read.Source, isManual);
    EXPECT_EQ(read.EnteredAt, D(2026, 5, 4) + 0.5);
    // The first day is written as text with a midnight time.
    EXPECT_EQ(Db.Scalar("SELECT data_od FROM wskaznik_wartosc WHERE id = " + std::to_string(read.Id)),
              "2030-01-01 00:00:00");
}

// Three rows of ZUS_PODSTAWA, the last one manual and saved under a lower-case code with a time of
// day, plus an unrelated code that must never be picked. A day before the earliest row finds
// nothing, and a late time on a period's last day still gets that period's value. The manual row
// counts from midnight of its day although it was saved at three quarters of the day.
TEST_F(IndicatorStore, ValueValidOnADayWhateverItsSource) {
    Catalog("ZUS_PODSTAWA", D(2025, 1, 1), "5203.80");
    Catalog("ZUS_PODSTAWA", D(2026, 1, 1), "5652");
    Manual("zus_podstawa", D(2026, 7, 1) + 0.75, "6000");
    Catalog("ZUS_RENTOWA", D(2020, 1, 1), "8");
    struct Case {
        TDateTime day;
        const char* expected;  // nullptr: nothing
    } cases[] = {
        {D(2024, 12, 31), nullptr}, {D(2025, 1, 1), "5203.80"}, {D(2025, 12, 31) + 0.9, "5203.80"},
        {D(2026, 1, 1), "5652"},    {D(2026, 6, 30), "5652"},   {D(2026, 7, 1), "6000"},
        {D(2099, 1, 1), "6000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeText(c.day));
        // found starts with stale contents to show that a miss clears it to an empty code and a
        // zero amount.
        TIndicatorValue found = Value("stale", 1, "1");
        // The code given has a leading blank and one inside, and is still matched to ZUS_PODSTAWA.
        EXPECT_EQ(Store.FindValidAt(" zus_ podstawa", c.day, found), c.expected != nullptr);
        EXPECT_EQ(found.Value, c.expected ? Money::Parse(c.expected) : Money());
        EXPECT_EQ(found.Code, c.expected ? "ZUS_PODSTAWA" : "");
    }
}

// Another program may store a value's first day in any form: the value at a date is still the row with the
// latest day not after it (a Julian day number sorts below every text in SQL; a time of day is after the
// day's midnight), the value of a day and the list find it alike.
TEST_F(IndicatorStore, TheValueAtADateFindsItsRowInAnyStoredForm) {
    using TLiteral = std::string (*)(TDate);
    // Wipes the table and stores amounts 1, 2 and 3, each first day written by the given literal
    // function. Nine dated lookups, the exact-day lookup and the code's list are then joined into
    // one text, so whole results can be compared across forms.
    const auto answers = [&](TLiteral AOldest, TLiteral AMiddle, TLiteral ANewest) {
        ExecSql("DELETE FROM wskaznik_wartosc");
        const std::pair<std::string, const char*> rows[] = {
            {AOldest(D(2024, 1, 1)), "1"}, {AMiddle(D(2025, 1, 1)), "2"}, {ANewest(D(2026, 1, 1)), "3"}};
        for (const auto& [from, amount] : rows)
            ExecSql(
                "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
                "('ZUS_PODSTAWA', " +
                from + ", " + amount + ", 1, '2026-01-01 00:00:00')");
        std::string text;
        for (const TDateTime date :
             {D(2023, 12, 31) + 0.99, D(2024, 1, 1), D(2024, 12, 31) + 0.99, D(2025, 1, 1), D(2025, 7, 1),
              D(2025, 12, 31), D(2026, 1, 1), D(2026, 1, 1) + 0.5, D(2030, 1, 1)}) {
            TIndicatorValue found;
            text += Store.FindValidAt("ZUS_PODSTAWA", date, found)
                        ? MoneyText(found.Value) + "@" + FormatDateTime("dd.mm.yy", found.ValidFrom) + " "
                        : "- ";
        }
        TIndicatorValue exact;
        text += Store.FindValue("ZUS_PODSTAWA", D(2025, 1, 1), exact) ? "| " + MoneyText(exact.Value) + " |"
                                                                      : "| - |";
        for (const TIndicatorValue& value : Store.GetValues("ZUS_PODSTAWA"))
            text += " " + MoneyText(value.Value);
        return text;
    };
    // The first stored form is the baseline: twin is the result with all three rows in that form,
    // with nothing before the first day, each amount from its own day and the list newest first.
    const TLiteral text = DateForms::StoredDateForms().front().Literal;
    const std::string twin = answers(text, text, text);
    ASSERT_EQ(twin,
              "- 1,00 zł@01.01.24 1,00 zł@01.01.24 2,00 zł@01.01.25 2,00 zł@01.01.25 2,00 zł@01.01.25 "
              "3,00 zł@01.01.26 3,00 zł@01.01.26 3,00 zł@01.01.26 | 2,00 zł | 3,00 zł 2,00 zł 1,00 zł");
    // Each form is tried in each position and in all three, since a mix of forms is where text and
    // number ordering in SQL could pick the wrong row.
    for (const DateForms::TStoredDateForm& form : DateForms::StoredDateForms()) {
        SCOPED_TRACE(form.Name);
        EXPECT_EQ(answers(text, text, form.Literal), twin) << "the newest";
        EXPECT_EQ(answers(text, form.Literal, text), twin) << "the middle one";
        EXPECT_EQ(answers(form.Literal, text, text), twin) << "the oldest";
        EXPECT_EQ(answers(form.Literal, form.Literal, form.Literal), twin) << "all";
    }

    // One day stored twice, in two forms: the later instant holds.
    ExecSql(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
        "('ZUS_PODSTAWA', julianday('2026-01-01 18:00'), 4, 1, '2026-01-01 00:00:00')");
    TIndicatorValue found;
    // Both the dated lookup and the exact-day lookup pick amount 4 over 3, although a number sorts
    // below any text in SQL.
    ASSERT_TRUE(Store.FindValidAt("ZUS_PODSTAWA", D(2026, 3, 1), found));
    EXPECT_EQ(found.Value, Money::Parse("4"));
    ASSERT_TRUE(Store.FindValue("ZUS_PODSTAWA", D(2026, 1, 1), found));
    EXPECT_EQ(found.Value, Money::Parse("4"));
}

// Texts of one date sort by what follows it ("T" above a blank), and a time in a day's last half
// millisecond is the next day: whatever the texts' order, the latest instant not after the day holds, and of
// two rows on one instant the later stored (the higher id), with a hold and without.
TEST_F(IndicatorStore, TheLatestInstantThenTheHigherIdHoldsWhateverTheTextOrder) {
    // x is the day at which the texts meet; every lookup is made at noon of the asked day.
    const TDate x = D(2026, 12, 31);
    struct Case {
        const char* Name;
        std::vector<std::string> Rows;  // data_od literals, stored in this order with the amounts 1, 2, 3
        TDate Asked;
        const char* Expected;
    } cases[] = {
        {"T beside the last half millisecond, on the next day",
         {"'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         x + 1,
         "2"},
        {"T beside the last half millisecond, later on",
         {"'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         x + 40,
         "2"},
        {"T beside the last half millisecond, on the day",
         {"'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         x,
         "1"},
        {"the last half millisecond stored first",
         {"'2026-12-31 23:59:59.9995'", "'2026-12-31T08:00:00'"},
         x + 1,
         "1"},
        {"a tie stored last, behind a T text",
         {"'2027-01-01 00:00:00'", "'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         x + 1,
         "3"},
        {"a tie stored first, behind a T text",
         {"'2026-12-31 23:59:59.9995'", "'2026-12-31T08:00:00'", "'2027-01-01 00:00:00'"},
         x + 1,
         "3"},
        {"a tie with a Julian day number stored last",
         {"'2027-01-01 00:00:00'", "julianday('2027-01-01')"},
         x + 1,
         "2"},
        {"a tie with a Julian day number stored first",
         {"julianday('2027-01-01')", "'2027-01-01 00:00:00'"},
         x + 1,
         "2"},
        {"a tie of a bare date and midnight", {"'2027-01-01 00:00:00'", "'2027-01-01'"}, x + 1, "2"},
    };
    // Case one: 08:00 with a T separator falls on day x, while 23:59:59.9995 rounds up to midnight
    // of x + 1. Asked on x + 1, that later instant gives 2; asked on x, only the first row is not
    // after the day, giving 1. In the tie cases the rounded time, the midnight text, the bare date
    // and the Julian number all land on one instant, so the higher id wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty table, so ids and amounts rise in the order of Rows.
        ExecSql("DELETE FROM wskaznik_wartosc");
        int amount = 0;
        for (const std::string& from : c.Rows)
            ExecSql(
                Format("INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) "
                       "VALUES ('ZUS_LIMIT_ROCZNY', %s, %d, 1, '2026-01-01 00:00:00')",
                       from, ++amount));
        TIndicatorValue found;
        ASSERT_TRUE(Store.FindValidAt("ZUS_LIMIT_ROCZNY", c.Asked + 0.5, found));
        EXPECT_EQ(found.Value, Money::Parse(c.Expected));
        // Repeated under a hold, the lookup must pick the same row, by id and by value, as the
        // direct one.
        const TIndicatorRepository::THold hold(Store, false);
        TIndicatorValue held;
        ASSERT_TRUE(Store.FindValidAt("ZUS_LIMIT_ROCZNY", c.Asked + 0.5, held));
        EXPECT_EQ(held.Id, found.Id);
        EXPECT_EQ(held.Value, found.Value);
    }
}

// Under a hold the lookup answers from the rows as read at its first lookup; a write of the store is seen
// at once, a fresh hold reads its own and leaves the outer one its rows, and once every hold has ended the
// table is read again.
TEST_F(IndicatorStore, AHoldReadsTheRowsOnceUntilAWriteOrAFreshHold) {
    // One catalogue row from the start of the year; every lookup asks for a day in August.
    Catalog("ZUS_PODSTAWA", D(2026, 1, 1), "5652");
    const auto valueOn = [&](TDate day) {
        TIndicatorValue found;
        return Store.FindValidAt("ZUS_PODSTAWA", day, found) ? MoneyText(found.Value) : std::string("-");
    };
    // Inserts through raw SQL, so the repository does not learn that the table changed.
    const auto otherProgramStores = [&](const char* from, const char* amount) {
        ExecSql(
            Format("INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
                   "('ZUS_PODSTAWA', '%s', %s, 1, '2026-01-01 00:00:00')",
                   from, amount));
    };
    {
        // The outer hold caches the rows at its first lookup, so the raw 6000 row stored next is
        // not seen inside it.
        const TIndicatorRepository::THold outer(Store, false);
        EXPECT_EQ(valueOn(D(2026, 8, 1)), "5 652,00 zł");
        otherProgramStores("2026-07-01 00:00:00", "6000");
        EXPECT_EQ(valueOn(D(2026, 8, 1)), "5 652,00 zł");
        {
            // A hold made with false joins the running one and uses its cached rows.
            const TIndicatorRepository::THold joined(Store, false);
            EXPECT_EQ(valueOn(D(2026, 8, 1)), "5 652,00 zł");
        }
        {
            // A hold made with true reads the table itself and sees the 6000 row; once it ends,
            // the outer hold's earlier rows are in use again.
            const TIndicatorRepository::THold fresh(Store, true);
            EXPECT_EQ(valueOn(D(2026, 8, 1)), "6 000,00 zł");
        }
        EXPECT_EQ(valueOn(D(2026, 8, 1)), "5 652,00 zł");
        // A save through the store makes the hold read again, so 6500 is seen, but the raw 7000
        // row stored afterwards stays unseen until every hold has ended.
        Manual("ZUS_PODSTAWA", D(2026, 7, 15), "6500");
        EXPECT_EQ(valueOn(D(2026, 8, 1)), "6 500,00 zł");
        otherProgramStores("2026-07-20 00:00:00", "7000");
        EXPECT_EQ(valueOn(D(2026, 8, 1)), "6 500,00 zł");
    }
    EXPECT_EQ(valueOn(D(2026, 8, 1)), "7 000,00 zł");
}

// Another program may leave a row this program cannot read. A row of another code never takes part in a
// lookup; of the asked code, a day that cannot be read fails every lookup that reads the row (it might be
// the one), naming the row, while a value that cannot be read fails only the lookup that chooses its row:
// alike with a hold and without.
TEST_F(IndicatorStore, AnUnreadableRowFailsOnlyALookupItCanDecide) {
    // Two readable rows of the asked code; with nothing else present, the lookup on the asked day
    // gets 200 from the newer one.
    ExecSql(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
        "('ZUS_LIMIT_ROCZNY', '2026-01-01 00:00:00', 100, 1, '2026-01-01 00:00:00'), "
        "('ZUS_LIMIT_ROCZNY', '2027-01-01 00:00:00', 200, 1, '2026-01-01 00:00:00')");
    // Endings of the conversion errors expected for an unreadable day text and an unreadable
    // amount text.
    const char* const notADay = "is not a valid date and time";
    const char* const notANumber = "is not a valid floating point value";
    // Rows of another code never matter, whatever they hold. For the asked code, an unreadable
    // amount on a row older than both base rows is not chosen, so 200 stands. An unreadable day
    // written after the asked day is left out by the query and never read. An unreadable amount on
    // a row between the 200 row and the asked day is chosen and fails. Each unreadable day text
    // before the asked day fails, since that row might be the one.
    struct Case {
        const char* Code;
        const char* From;     // data_od literal
        const char* Amount;   // wartosc literal
        const char* Failure;  // the end of the error naming the row, or null when 200 is the answer
    } cases[] = {
        {"KOD_INNEGO_PROGRAMU", "'2027-02-01T00:00:00Z'", "5", nullptr},
        {"KOD_INNEGO_PROGRAMU", "'01.02.2027'", "5", nullptr},
        {"KOD_INNEGO_PROGRAMU", "''", "5", nullptr},
        {"KOD_INNEGO_PROGRAMU", "'2027-02-01 00:00:00'", "'1 234,56'", nullptr},
        {"ZUS_LIMIT_ROCZNY", "'2025-01-01 00:00:00'", "'1 234,56'", nullptr},
        {"ZUS_LIMIT_ROCZNY", "'2028-01-01T00:00:00Z'", "5", nullptr},
        {"ZUS_LIMIT_ROCZNY", "'2027-02-01 00:00:00'", "'1 234,56'", notANumber},
        {"ZUS_LIMIT_ROCZNY", "'2027-02-01T00:00:00Z'", "5", notADay},
        {"ZUS_LIMIT_ROCZNY", "'01.02.2027'", "5", notADay},
        {"ZUS_LIMIT_ROCZNY", "''", "5", notADay},
    };
    // Each case adds one row with the manual source, checks the answer, then deletes that row by
    // id, so the next case starts from the two base rows again.
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("%s %s %s", c.Code, c.From, c.Amount));
        ExecSql(
            Format("INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
                   "('%s', %s, %s, 2, '2026-01-01 00:00:00')",
                   c.Code, c.From, c.Amount));
        const std::string id = Db.Scalar("SELECT last_insert_rowid()");
        // c.Failure is compared by pointer, which works because the cases use these very
        // constants.
        const std::string column = c.Failure == notADay ? "data_od" : "wartosc";
        const std::string cell = c.Failure == notADay ? c.From : c.Amount;
        const std::string expected =
            c.Failure ? Format("wskaznik_wartosc.%s (id %s): %s %s", column, id, cell, c.Failure)
                      : "200,00 zł";
        // Turns a conversion failure into its message, so success and failure compare against one
        // expected text.
        const auto answer = [&] {
            try {
                TIndicatorValue found;
                return Store.FindValidAt("zus_limit_roczny", D(2027, 3, 1), found) ? MoneyText(found.Value)
                                                                                   : std::string("-");
            } catch (const EConvertError& e) {
                return e.Message();
            }
        };
        EXPECT_EQ(answer(), expected) << "without a hold";
        {
            // A fresh hold, asked twice, must fail or answer exactly as without a hold, so the
            // cached read neither hides nor adds a failure.
            const TIndicatorRepository::THold hold(Store, true);
            EXPECT_EQ(answer(), expected) << "in a hold";
            EXPECT_EQ(answer(), expected) << "in a hold, asked again";
        }
        ExecSql("DELETE FROM wskaznik_wartosc WHERE id = " + id);
    }
}

// Rows are stored out of order, yet the full list comes back code ascending and newest day first
// within a code. The code filter ignores case, and an unknown code gives an empty list.
TEST_F(IndicatorStore, ListsByCodeNewestFirst) {
    Catalog("ZUS_RENTOWA", D(2025, 1, 1), "8");
    Catalog("ZUS_PODSTAWA", D(2025, 1, 1), "5203.80");
    Manual("ZUS_PODSTAWA", D(2027, 1, 1), "6019.80");
    Catalog("ZUS_PODSTAWA", D(2026, 1, 1), "5652");
    auto describe = [](const TIndicatorValues& values) {
        std::string text;
        for (const auto& v : values) text += v.Code + " " + IndicatorDateText(v.ValidFrom) + "; ";
        return text;
    };
    EXPECT_EQ(describe(Store.GetValues()),
              "ZUS_PODSTAWA 2027-01-01; ZUS_PODSTAWA 2026-01-01; ZUS_PODSTAWA 2025-01-01; ZUS_RENTOWA "
              "2025-01-01; ");
    EXPECT_EQ(describe(Store.GetValues("zus_rentowa")), "ZUS_RENTOWA 2025-01-01; ");
    EXPECT_EQ(describe(Store.GetValues("XYZ")), "");
    EXPECT_EQ(Store.ValueCount(), 4);
}

// A catalogue row and a manual row of one code, then six saves that must all be refused before
// anything is written. They are a new manual row on the catalogue day (given in lower case with a
// time of day), a new row on the manual day, an edit of the catalogue row, an unknown id, a zero
// amount, and moving the manual row onto the catalogue day.
TEST_F(IndicatorStore, ManualValuesAreCheckedBeforeWriting) {
    const int32_t catalogId = Catalog("MINIMALNE_WYNAGRODZENIE", D(2026, 1, 1), "4806");
    const TIndicatorValue manual = Manual("MINIMALNE_WYNAGRODZENIE", D(2026, 6, 1), "5000");

    TIndicatorValue sameDayAsCatalog = Value("minimalne_wynagrodzenie", D(2026, 1, 1) + 0.3, "4900");
    TIndicatorValue sameDayAsManual = Value("MINIMALNE_WYNAGRODZENIE", D(2026, 6, 1), "5100");
    TIndicatorValue catalogRow = Value("MINIMALNE_WYNAGRODZENIE", D(2026, 2, 1), "4900");
    catalogRow.Id = catalogId;
    TIndicatorValue unknownId = Value("MINIMALNE_WYNAGRODZENIE", D(2026, 2, 1), "4900");
    unknownId.Id = 999;
    TIndicatorValue invalid = Value("MINIMALNE_WYNAGRODZENIE", D(2026, 2, 1), "0");
    TIndicatorValue movedOntoCatalog = manual;
    movedOntoCatalog.ValidFrom = D(2026, 1, 1);
    struct Case {
        TIndicatorValue* value;
        const char* message;
    } cases[] = {
        {&sameDayAsCatalog,
         "Wartość obowiązująca od 2026-01-01 jest już dostarczona przez ZEQ (Minimalne wynagrodzenie "
         "miesięczne: "
         "4 806,00 zł od 2026-01-01) - nie można jej zastąpić wartością wpisaną ręcznie."},
        {&sameDayAsManual,
         "Wartość obowiązująca od 2026-06-01 jest już wpisana (Minimalne wynagrodzenie miesięczne: 5 000,00 "
         "zł od "
         "2026-06-01) - zmień istniejącą wartość."},
        {&catalogRow,
         "Wartości dostarczonej przez ZEQ nie można zmieniać (Minimalne wynagrodzenie miesięczne: 4 806,00 "
         "zł od "
         "2026-01-01)."},
        {&unknownId, "Wartość wskaźnika o identyfikatorze 999 nie istnieje - mogła zostać usunięta."},
        {&invalid, "Wartość wskaźnika \"Minimalne wynagrodzenie miesięczne\" musi być większa od zera."},
        {&movedOntoCatalog,
         "Wartość obowiązująca od 2026-01-01 jest już dostarczona przez ZEQ (Minimalne wynagrodzenie "
         "miesięczne: "
         "4 806,00 zł od 2026-01-01) - nie można jej zastąpić wartością wpisaną ręcznie."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorOf([&] { Store.SaveManual(*c.value); }), c.message);
    }
    // Only the two setup rows remain, in id order, with their amounts unchanged.
    EXPECT_EQ(
        Db.Scalar(
            "SELECT group_concat(wartosc, ' ') FROM (SELECT wartosc FROM wskaznik_wartosc ORDER BY id)"),
        "4806 5000");
}

// SaveManual updates the caller's object: the same id, a trimmed legal act, the user kept as
// given, the source forced to manual and a new entry stamp from the clock replaced just before.
TEST_F(IndicatorStore, ManualValueChangesInPlace) {
    TIndicatorValue value = Manual("ZUS_CHOROBOWA", D(2026, 1, 1), "2.45");
    const int32_t id = value.Id;
    value.Value = Money::Parse("2.5");
    value.LegalAct = "  korekta ";
    value.EnteredBy = "anna";
    value.Source = isCatalog;  // ignored: a manual save stays manual
    Store.SetClock([] { return D(2026, 5, 5); });
    Store.SaveManual(value);  // keeps its own code and day
    EXPECT_EQ(value.Id, id);
    EXPECT_EQ(value.Value, Money::Parse("2.5"));
    EXPECT_EQ(value.LegalAct, "korekta");
    EXPECT_EQ(value.EnteredBy, "anna");
    EXPECT_EQ(value.Source, isManual);
    EXPECT_EQ(value.EnteredAt, D(2026, 5, 5));
    value.ValidFrom = D(2026, 2, 1);  // moving to a free day is fine
    Store.SaveManual(value);
    // Changing the day updates the row in place rather than adding a second one.
    EXPECT_EQ(Store.ValueCount(), 1);
    EXPECT_EQ(value.ValidFrom, D(2026, 2, 1));

    // Saving again with the deleted id is refused rather than inserting a new row.
    Store.Delete(id);
    EXPECT_EQ(Store.ValueCount(), 0);
    EXPECT_EQ(ErrorOf([&] { Store.SaveManual(value); }),
              Format("Wartość wskaźnika o identyfikatorze %d nie istnieje - mogła zostać usunięta.", id));
}

// Deleting a catalogue row is refused with its description, the rate shown as a percentage. An
// unknown id is refused as well, and the catalogue row survives both attempts.
TEST_F(IndicatorStore, OnlyManualValuesAreDeleted) {
    const int32_t catalogId = Catalog("ZUS_FGSP", D(2025, 1, 1), "0.1");
    EXPECT_EQ(
        ErrorOf([&] { Store.Delete(catalogId); }),
        "Wartości dostarczonej przez ZEQ nie można usunąć (Fundusz Gwarantowanych Świadczeń Pracowniczych: "
        "0,10% od 2025-01-01).");
    EXPECT_EQ(ErrorOf([&] { Store.Delete(4711); }),
              "Wartość wskaźnika o identyfikatorze 4711 nie istnieje - mogła zostać usunięta.");
    EXPECT_EQ(Store.ValueCount(), 1);
}

// Only withUser is written, so the first call reports 1. Its code is trimmed and upper-cased, its
// time of day dropped and its act trimmed, while its id, user and manual source are ignored. A
// rerun writes nothing, and so does an empty list.
TEST_F(IndicatorStore, CatalogValuesNeverOverwriteAStoredDay) {
    Manual("ZUS_FEP", D(2025, 1, 1), "1.6");
    Catalog("ZUS_FGSP", D(2025, 1, 1), "0.1");
    TIndicatorValue withUser = Value(" zus_fgsp ", D(2026, 1, 1) + 0.4, "0.2", " act ");
    withUser.EnteredBy = "ignored";
    withUser.Id = 77;
    withUser.Source = isManual;
    const TIndicatorValues values = {
        Value("ZUS_FEP", D(2025, 1, 1), "1.5"),             // a manual row holds the day
        Value("ZUS_FGSP", D(2025, 1, 1), "0.3"),            // a catalogue row holds the day
        withUser, Value("ZUS_FGSP", D(2026, 1, 1), "0.4"),  // the same day again in the list: the first wins
    };
    EXPECT_EQ(Store.SaveCatalogValues(values), 1);
    EXPECT_EQ(Store.SaveCatalogValues(values), 0);
    EXPECT_EQ(Store.SaveCatalogValues({}), 0);
    TIndicatorValue read;
    ASSERT_TRUE(Store.FindValue("ZUS_FGSP", D(2026, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("0.2"));
    EXPECT_EQ(read.Source, isCatalog);
    EXPECT_EQ(read.LegalAct, "act");
    EXPECT_EQ(read.EnteredBy, "");
    EXPECT_EQ(read.EnteredAt, D(2026, 5, 4) + 0.5);
    ASSERT_TRUE(Store.FindValue("ZUS_FEP", D(2025, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("1.6"));
    ASSERT_TRUE(Store.FindValue("ZUS_FGSP", D(2025, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("0.1"));
}

// The whole list is checked before any write, so the valid first entry is not stored when the
// second has a negative amount; the error names the bad entry's code and day. No transaction is
// left open afterwards.
TEST_F(IndicatorStore, CatalogWritesAreAllOrNothing) {
    const TIndicatorValues withInvalid = {Value("ZUS_FGSP", D(2025, 1, 1), "0.1"),
                                          Value("ZUS_FGSP", D(2026, 1, 1), "-1")};
    EXPECT_EQ(
        ErrorOf([&] { Store.SaveCatalogValues(withInvalid); }),
        "Nieprawidłowa wartość wskaźnika ZUS_FGSP od 2026-01-01: Wartość wskaźnika \"Fundusz Gwarantowanych "
        "Świadczeń Pracowniczych\" musi być większa od zera.");
    EXPECT_EQ(Store.ValueCount(), 0);
    EXPECT_FALSE(Db.Connection.InTransaction());

    // Inside a transaction the caller opened, both catalogue writes refuse to run at all; the test
    // then rolls back to leave the connection as it found it.
    Db.Connection.StartTransaction();
    EXPECT_EQ(ErrorOf([&] { Store.SaveCatalogValues(withInvalid); }),
              "Zapisu wartości wskaźników nie można wykonać w otwartej transakcji.");
    EXPECT_EQ(ErrorOf([&] { Store.UpdateCatalogValues(withInvalid); }),
              "Zapisu wartości wskaźników nie można wykonać w otwartej transakcji.");
    Db.Connection.Rollback();
}

// A temporary trigger calls fail_first before each insert, and the function throws on its first
// failures calls, standing in for a database error during a batch.
TEST_F(IndicatorStore, CatalogWriteRetriesADatabaseFailureOnce) {
    int calls = 0, failures = 0;
    Db.Connection.RegisterFunction("fail_first", 0, [&](const std::vector<TVariant>&) -> TVariant {
        if (++calls <= failures) throw EDatabaseError("dysk zajęty");
        return TVariant(int32_t(0));
    });
    Db.Connection.ExecSQL(
        "CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON wskaznik_wartosc BEGIN SELECT fail_first(); END");

    failures = 1;
    // With one failure the batch is retried from its first entry: 1 failed insert plus 2 inserts
    // gives 3 calls, and both rows end up written.
    EXPECT_EQ(Store.SaveCatalogValues(
                  {Value("ZUS_FGSP", D(2025, 1, 1), "0.1"), Value("ZUS_FEP", D(2025, 1, 1), "1.5")}),
              2);
    EXPECT_EQ(calls, 3);  // the failed first insert, then both inserts again
    EXPECT_EQ(Store.ValueCount(), 2);

    calls = 0;
    // With two failures the single retry also fails: 2 calls, and an error starting with the save
    // message and carrying the database text. No new row is written and no transaction stays open.
    failures = 2;
    const std::string error =
        ErrorOf([&] { Store.SaveCatalogValues({Value("ZUS_FGSP", D(2026, 1, 1), "0.1")}); });
    EXPECT_EQ(error.rfind("Nie można zapisać wartości wskaźników: ", 0), 0u) << error;
    EXPECT_NE(error.find("dysk zajęty"), std::string::npos) << error;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Store.ValueCount(), 2);
    EXPECT_FALSE(Db.Connection.InTransaction());
}

// A correction updates an existing catalogue row of the same code and day, matched without regard
// to case or time of day. A manual row on that day and a day with no row are left alone, so 1 is
// reported. The corrected row gets the new value, the trimmed act and the new clock stamp.
TEST_F(IndicatorStore, CatalogCorrectionsTouchOnlyCatalogueRows) {
    Catalog("ZUS_FGSP", D(2025, 1, 1), "0.1");
    Manual("ZUS_FEP", D(2025, 1, 1), "1.6");
    Store.SetClock([] { return D(2026, 9, 9); });
    const TIndicatorValues corrections = {
        Value("zus_fgsp", D(2025, 1, 1) + 0.2, "0.15", " Nowy akt "),
        Value("ZUS_FEP", D(2025, 1, 1), "1.5", "manual rows stay"),
        Value("ZUS_FEP", D(2030, 1, 1), "1.5", "no row of that day"),
    };
    EXPECT_EQ(Store.UpdateCatalogValues(corrections), 1);
    TIndicatorValue read;
    ASSERT_TRUE(Store.FindValue("ZUS_FGSP", D(2025, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("0.15"));
    EXPECT_EQ(read.LegalAct, "Nowy akt");
    EXPECT_EQ(read.EnteredAt, D(2026, 9, 9));
    ASSERT_TRUE(Store.FindValue("ZUS_FEP", D(2025, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("1.6"));
    EXPECT_EQ(Store.ValueCount(), 2);

    // An unknown code fails the whole batch before writing, so the valid ZUS_FGSP correction in
    // the same list is not applied and 0.15 stays.
    EXPECT_EQ(ErrorOf([&] {
                  Store.UpdateCatalogValues(
                      {Value("ZUS_FGSP", D(2025, 1, 1), "0.2"), Value("XYZ", D(2025, 1, 1), "1")});
              }),
              "Nieprawidłowa wartość wskaźnika XYZ od 2025-01-01: Nieznany wskaźnik \"XYZ\".");
    ASSERT_TRUE(Store.FindValue("ZUS_FGSP", D(2025, 1, 1), read));
    EXPECT_EQ(read.Value, Money::Parse("0.15"));
    EXPECT_EQ(Store.UpdateCatalogValues({}), 0);
}

// With CHECK constraints switched off, a source of 3 can be stored; reading it back raises an
// error naming that code.
TEST_F(IndicatorStore, UnknownStoredSourceFailsTheRead) {
    Catalog("ZUS_FGSP", D(2025, 1, 1), "0.1");
    Db.Connection.ExecSQL("PRAGMA ignore_check_constraints = ON");
    Db.Connection.ExecSQL("UPDATE wskaznik_wartosc SET zrodlo = 3");
    TIndicatorValue read;
    EXPECT_EQ(ErrorOf([&] { Store.FindValue("ZUS_FGSP", D(2025, 1, 1), read); }),
              "Nieznane źródło wartości wskaźnika (kod 3).");
}

}  // namespace
