// The schema module "Place": what CreateSchema leaves in an empty SQLite file, the widening of the pay
// component kinds (the rebuild that keeps rows, the rewrite of the stored definition and its failure), the
// constraints the tables enforce, a migration that finds nothing to do, and the SQL Server texts.
#include "PayrollStoreDb.h"

namespace {

// The fixture starts from a database on which the inherited SetUp already ran the payroll
// repository's CreateSchema, so each test begins with the full schema. The helpers below only read
// that schema or change it through plain SQL, with names spliced straight into the statement text.
class PayrollSchema : public PayrollStoreDb {
protected:
    // The names of the table's columns, in table order, joined by ", ".
    std::string ColumnNames(const std::string& table) {
        // The subquery orders by cid, the column's position, so the joined names follow the
        // table's declaration order and a column appended by a later step shows at the end.
        return Text("SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_table_info('" + table +
                    "') ORDER BY cid)");
    }
    int64_t ColumnCount(const std::string& table) {
        return Scalar("SELECT COUNT(*) FROM pragma_table_info('" + table + "')");
    }
    std::string StoredDefinition(const std::string& table) {
        // This is the CREATE TABLE text SQLite keeps for the table; comparing it before and after
        // a migration shows whether the stored definition was rewritten.
        return Text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
    }
    // Replaces the check on pay-component kinds in the stored definition, as an older or foreign program
    // may have left it, and forgets that step 29 ran.
    void StoreKindCheck(const std::string& check) {
        // The version is read first so it can be set to exactly one more after the edit, which
        // makes SQLite reparse the schema and the new check take effect.
        const int64_t version = Scalar("PRAGMA schema_version");
        // Only with writable_schema on may an UPDATE change sqlite_master directly.
        Exec("PRAGMA writable_schema = ON");
        // REPLACE changes only the exact text 'rodzaj BETWEEN 1 AND 60' that CreateSchema leaves;
        // if that text is absent the row stays as it was. The check is spliced into a quoted
        // literal, so it must not contain a single quote.
        Exec("UPDATE sqlite_master SET sql = REPLACE(sql, 'rodzaj BETWEEN 1 AND 60', '" + check +
             "') WHERE type = 'table' AND name = 'lista_plac_skladnik'");
        // Without this bump, connections would keep the schema they had already parsed and still
        // apply the old check.
        Exec("PRAGMA schema_version = " + std::to_string(version + 1));
        Exec("PRAGMA writable_schema = OFF");
        // Dropping the version row makes the next migration treat step 29 as not run and try the
        // widening again.
        Exec("DELETE FROM wersja_bazy WHERE modul = 'Place' AND wersja = 29");
    }
    // A person with a contract, a payroll list and an item on it (ids 1).
    void SeedItem() {
        // In the fixture's fresh database the first person gets id 1, which the contract and the
        // item below rely on.
        AddPerson();
        // Kind 3 and pay method 1 lie within the checks; the checks test refuses kind 4 and pay
        // method 3. The number 'UP/1/2025' is what makes a second contract of company 1 with that
        // number fail there.
        Exec("INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
             "data_rozpoczecia, stanowisko, sposob_wynagrodzenia) VALUES (1, 1, 'UP/1/2025', 3, '2025-01-02 "
             "00:00:00', '2025-01-02 00:00:00', 'Księgowa', 1)");
        // Month 1 passes the month check, which refuses 13 in the checks test.
        Exec("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty) VALUES (1, 'LP/1/2025', 2025, 1, "
             "'2025-01-31 00:00:00')");
        // The checks test sends this same insert again and expects it to be refused, so there is
        // at most one item per list and contract.
        Exec("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES (1, 1, 1)");
    }
    // Each component row goes on item 1 from SeedItem, so that must run first. After the full
    // migration kinds 1 to 60 pass; 0 and 61 are refused.
    static std::string Component(int kind) {
        return "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa) VALUES (1, " +
               std::to_string(kind) + ", 'Dodatek')";
    }
};

// The first test requires exactly these versions, in this order, as the 'Place' rows of
// wersja_bazy. Numbers with no entry, such as 12, must have no 'Place' row, so a new step of this
// module has to be listed here with its exact description.
const char* const PlaceSteps[][2] = {
    {"1", "Mervish: umowy o pracę, zmiany warunków, listy płac, pozycje i składniki"},
    {"2", "Mervish: nieobecności, wynagrodzenie chorobowe"},
    {"3", "Mervish: urlopy, nadgodziny i praca w nocy"},
    {"4", "Mervish: harmonogramy i ewidencja czasu pracy"},
    {"5", "Mervish: zgłoszenia pracowników do ZUS"},
    {"6", "Mervish: PPK i potrącenia z wynagrodzenia"},
    {"7", "Mervish: kod zawodu i rozwiązanie umowy o pracę (zgłoszenia ZUS)"},
    {"8", "Mervish: dane pracowników z poprzedniego programu (przejście w trakcie roku)"},
    {"9", "Mervish: zasiłki wypłacane przez płatnika"},
    {"10", "Mervish: zasiłek macierzyński wypłacany przez płatnika"},
    {"11", "Mervish: pobyt w szpitalu (zasiłek chorobowy 70%)"},
    {"13", "Mervish: premie (rodzaje i przyznane, okres premii w składniku listy płac)"},
    {"14", "Mervish: nagrody jubileuszowe (progi, staż, wypłaty)"},
    {"15", "Mervish: FEP i zwolnienie z FP i FGŚP"},
    {"16", "Mervish: plik wpłat PPK (numer umowy, format)"},
    {"17", "Mervish: zasiłek macierzyński z kilku tytułów, wyrównanie do 100%"},
    {"18", "Mervish: miejsce wykonywania pracy w umowie o pracę"},
    {"19", "Mervish: podstawa nagrody jubileuszowej z dodatkami"},
    {"20", "Mervish: zajęcia komornicze wynagrodzeń z umów (zakres tytułu, dzień doręczenia)"},
    {"21", "Mervish: premie od sprzedaży (progi, rejestr sprzedaży) i nieobecności w premiach"},
    {"24", "Mervish: świadczenia z ZFŚS na liście płac (zwolnienie z PIT, przychód bez wypłaty)"},
    {"26", "Mervish: dokumenty PPK i zwroty wpłat"},
    {"29", "Mervish: rodzaje składników listy płac 1-60 (delegacje, dyżury medyczne, nauczyciele)"},
    {"37", "Mervish: słownik składników wynagrodzenia i składniki stałe umów o pracę"},
};

}  // namespace

TEST_F(PayrollSchema, EmptyDatabaseRecordsThePlaceStepsAfterUmowyWithTheirDescriptions) {
    std::string versions;
    // The loop checks each description and builds the expected list, for example "1, 2, 3" after
    // three steps.
    for (const auto& step : PlaceSteps) {
        versions += (versions.empty() ? "" : ", ") + std::string(step[0]);
        EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = " + std::string(step[0])),
                  step[1]);
    }
    // Ordering by id means the rows were written in the same order as the list, not only that the
    // same versions exist.
    EXPECT_EQ(Text("SELECT group_concat(wersja, ', ') FROM (SELECT wersja FROM wersja_bazy WHERE modul = 'Place' "
                   "ORDER BY id)"),
              versions);
    // The first 'Place' row must come right after the last 'Umowy' row: if that row has id 14, the
    // first 'Place' row has id 15, with no other module's rows between them.
    EXPECT_EQ(Scalar("SELECT MIN(id) FROM wersja_bazy WHERE modul = 'Place'"),
              Scalar("SELECT MAX(id) FROM wersja_bazy WHERE modul = 'Umowy'") + 1);
}

TEST_F(PayrollSchema, LaterStepsAppendTheirColumnsInOrder) {
    // These counts fix the full width after all steps, so a step that adds a column must update
    // them here.
    EXPECT_EQ(ColumnCount("lista_plac_pozycja"), 74);
    EXPECT_EQ(ColumnCount("umowa_o_prace"), 39);
    EXPECT_EQ(ColumnCount("nieobecnosc"), 20);
    EXPECT_EQ(ColumnCount("lista_plac_skladnik"), 17);
    const std::string items = ColumnNames("lista_plac_pozycja");
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    // An rfind at position 0 is a prefix test: the table must still start with the columns it was
    // first created with.
    EXPECT_EQ(items.rfind("id, id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, okres_od, okres_do, godziny_", 0),
              0u);
    // The columns of step 2 come right after uwagi, which shows they were appended and not
    // inserted among the older columns.
    EXPECT_NE(items.find("podatek, do_wyplaty, uwagi, dni_wymagane, "), std::string::npos);
    EXPECT_NE(items.find("swiadczenie_rodzicielskie_zasilek, fep, swiadczenie_rodzicielskie_inne, zfss, "
                         "zfss_zwolniony, bez_wyplaty"),
              std::string::npos)
        << items;
    // The newest columns must be the last ones, so no later step may place a column after them.
    EXPECT_TRUE(endsWith(items, "_inne, zfss, zfss_zwolniony, bez_wyplaty"));
    // This is the complete order after the step 2 rebuild and the ALTERs that follow it; the
    // rebuild must keep the order of the columns it copies.
    EXPECT_EQ(ColumnNames("lista_plac_skladnik"),
              "id, id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, chorobowe, z_umowy, kolejnosc, "
              "okres_premii, za_okres_od, za_okres_do, id_zrodla, bez_wyplaty, zfss_zwolnienie");
    EXPECT_TRUE(endsWith(ColumnNames("nieobecnosc"), "data_modyfikacji, wersja, urlop_rodzaj, szpital_od, szpital_do, "
                                                     "inne_tytuly, zasilek_inne_tytuly, wyrownanie_wniosek"));
    // The type, the notnull flag and the default are joined into one text, so one comparison
    // checks all three.
    EXPECT_EQ(Text("SELECT type || ' ' || \"notnull\" || ' ' || dflt_value FROM pragma_table_info('mervish_ustawienia') "
                   "WHERE name = 'pora_nocna_od'"),
              "SMALLINT 1 1320");
    // A pk value of 1 on id_firma alone makes the company the whole key, so there is one settings
    // row per company; the checks test refuses a second row for company 1.
    EXPECT_EQ(Scalar("SELECT pk FROM pragma_table_info('mervish_ustawienia') WHERE name = 'id_firma'"), 1);
    EXPECT_EQ(Text("SELECT type FROM pragma_table_info('pracownik_dane_poczatkowe') WHERE name = 'nadgodziny'"),
              "DECIMAL(9,2)");
    EXPECT_EQ(Text("SELECT dflt_value FROM pragma_table_info('ppk_uczestnik') WHERE name = 'wplata_podstawowa'"), "2");
}

TEST_F(PayrollSchema, ChecksAndUniqueKeysOfTheTablesRefuse) {
    // SeedItem supplies the rows with id 1 that the foreign keys and the duplicate cases below
    // refer to.
    SeedItem();
    const std::string contract =
        "INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, data_rozpoczecia, "
        "stanowisko, sposob_wynagrodzenia) VALUES (";
    const std::string opening =
        "INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, dni_chorobowe, "
        "dni_okresu_zasilkowego) VALUES (1, 1, ";
    const std::string catalog = "INSERT INTO mervish_skladnik (id_firma, nazwa, rodzaj) VALUES (1, ";
    // The cases run in order on one database and rows that pass are kept, so some refusals rest on
    // earlier cases: the second identical settings row fails only because the first passed. Bounds
    // show as pairs, for example night start 1259 and 1381 refused while 1380 is kept. Contract
    // 'UP/1/2025' fails for company 1, which SeedItem used, but passes for company 2.
    const struct {
        std::string Sql;
        bool Refused;
    } cases[] = {
        {Component(60), false},
        {Component(61), true},
        {Component(0), true},
        {"INSERT INTO mervish_ustawienia (id_firma) VALUES (1)", false},
        {"INSERT INTO mervish_ustawienia (id_firma) VALUES (1)", true},
        {"INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (2, 1259)", true},
        {"INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (2, 1381)", true},
        {"INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (2, 1380)", false},
        {contract + "1, 1, 'UP/1/2025', 1, '2025-01-02', '2025-01-02', 'x', 1)", true},
        {contract + "2, 1, 'UP/1/2025', 1, '2025-01-02', '2025-01-02', 'x', 1)", false},
        {contract + "1, 1, 'UP/9/2025', 4, '2025-01-02', '2025-01-02', 'x', 1)", true},
        {contract + "1, 1, 'UP/9/2025', 1, '2025-01-02', '2025-01-02', 'x', 3)", true},
        {"INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES (1, 1, 1)", true},
        {"INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty) VALUES (1, 'LP/2/2025', 2025, 13, "
         "'2025-01-31')",
         true},
        {"INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do) VALUES (1, 1, 1, "
         "'2025-02-10 00:00:00', '2025-02-09 00:00:00')",
         true},
        {"INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do) VALUES (1, 1, 1, "
         "'2025-02-10 00:00:00', '2025-02-09 00:00:00')",
         true},
        {"INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, data_od) VALUES (1, 1, 1, '2025-02-10')",
         false},
        {opening + "2024, '2024-06-30', 33, 270)", false},
        {opening + "2024, '2024-06-30', 0, 0)", true},
        {opening + "2025, '2025-06-30', 34, 0)", true},
        {opening + "2025, '2025-06-30', 0, 271)", true},
        {catalog + "'Premia', 2)", false},
        {catalog + "'Premia', 3)", true},
        {catalog + "'Dodatek', 1)", true},
        {catalog + "'Dodatek', 6)", true},
        {"INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj, poczatek) VALUES (1, 1, "
         "'2025-02-10', 1, 1440)",
         true},
        {"INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, minuty) VALUES (1, 1, '2025-02-10', 1441)",
         true},
        {"INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, wplata_podstawowa) VALUES (1, 1, "
         "'2025-02-01', 0.4)",
         true},
        {"INSERT INTO premia_rodzaj (id_firma, nazwa, okres) VALUES (1, 'Kwartalna', 4)", true},
        {"INSERT INTO premia_rodzaj (id, id_firma, nazwa, okres) VALUES (1, 1, 'Roczna', 3)", false},
        {"INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, rok_wyplaty, "
         "miesiac_wyplaty) VALUES (1, 1, 1, '2025-01-01', '2025-12-31', 2026, 13)",
         true},
        {"INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie) VALUES (1, 99)", true},
    };
    // Refusal returns the database's message, so an empty text means the insert passed; the SQL is
    // streamed out to name a case that behaved otherwise.
    for (const auto& c : cases) EXPECT_EQ(!Refusal(c.Sql).empty(), c.Refused) << c.Sql;
}

TEST_F(PayrollSchema, ASecondMigrationFindsNothingToDo) {
    // Counting every row, not only the 'Place' rows, also catches a step of another module being
    // recorded again.
    const int64_t steps = Scalar("SELECT COUNT(*) FROM wersja_bazy");
    // Because this migrator is new, it must read the version rows to learn what already ran.
    TDbMigrator fresh;  // no memo of this connection
    RegisterPayrollModules(fresh);
    std::string error;
    EXPECT_TRUE(fresh.MigrateModule(&Db, "Place", error)) << error;
    // An unchanged count means every registered step found its version row and none ran twice.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), steps);
    // CreateSchema goes through the process-wide registry that SetUp filled; a second call must
    // neither throw nor add a row.
    EXPECT_NO_THROW(TPayrollRepository(&Db, nullptr, nullptr).CreateSchema());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), steps);
}

TEST_F(PayrollSchema, WideningInTheStoredDefinitionRaisesTheSchemaVersionByOne) {
    SeedItem();
    // With the check narrowed to 1..20 and step 29's row removed, the file looks like one left
    // just before step 29.
    StoreKindCheck("rodzaj BETWEEN 1 AND 20");
    // This precondition shows the connection already applies the narrowed check, so the widening
    // below is what the test observes.
    ASSERT_FALSE(Refusal(Component(21)).empty());
    const int64_t before = Scalar("PRAGMA schema_version");
    TDbMigrator fresh;
    RegisterPayrollModules(fresh);
    std::string error;
    // Only step 29 lacks its row, so this migration runs that step alone.
    ASSERT_TRUE(fresh.MigrateModule(&Db, "Place", error)) << error;
    // Step 29 has no SQLite statements (see the last test); it rewrites the stored definition, and
    // this shows the rewrite raised the version exactly once.
    EXPECT_EQ(Scalar("PRAGMA schema_version"), before + 1);
    // The step must turn writable_schema off again after editing sqlite_master.
    EXPECT_EQ(Scalar("PRAGMA writable_schema"), 0);
    // On success the step's version row is written again.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Place' AND wersja = 29"), 1);
    EXPECT_EQ(Refusal(Component(60)), "");  // this connection sees the wider check without a rebuild
    // The upper bound is now 60, so 61 is still refused.
    EXPECT_FALSE(Refusal(Component(61)).empty());
}

TEST_F(PayrollSchema, AStoredDefinitionWithoutTheOldCheckFailsStep29AndLeavesTheSchemaReadOnly) {
    // The step looks for the text 'rodzaj BETWEEN 1 AND 20'; with 1..30 stored it finds nothing to
    // replace and fails.
    StoreKindCheck("rodzaj BETWEEN 1 AND 30");
    // The definition is saved so the test can confirm that a failed step leaves it unchanged.
    const std::string definition = StoredDefinition("lista_plac_skladnik");
    // Another connection to the same file: the registry remembers nothing of it.
    TUniConnection other;
    // The second connection opens the same file as the fixture's Db, through the fixture's folder.
    SetUpSqlite(other, Folder.File("db.sqlite"));
    other.Connect();
    // The message joins the step as "Place v29", the step's description and the reason naming the
    // text that was not found in the definition.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { TPayrollRepository(&other, nullptr, nullptr).CreateSchema(); }),
              "Aktualizacja struktury bazy danych przerwana na kroku Place v29 - Mervish: rodzaje składników listy "
              "płac 1-60 (delegacje, dyżury medyczne, nauczyciele): Nie rozszerzono rodzajów składników listy płac: "
              "definicja tabeli lista_plac_skladnik nie zawiera warunku rodzaj BETWEEN 1 AND 20.");
    {
        // The query is checked on the connection that failed, because writable_schema is a
        // per-connection setting.
        TUniQuery q(&other);
        q.SetSQL("PRAGMA writable_schema");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    }
    // The connection is closed before the checks below read the file through Db.
    other.Disconnect();
    // The failed step writes no version row, so a later migration will try it again.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Place' AND wersja = 29"), 0);
    // Step 37's row, written by the original CreateSchema, stays in place even though the
    // migration stopped at step 29.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Place' AND wersja = 37"), 1);
    // The stored text is unchanged, so the failure left no partial rewrite.
    EXPECT_EQ(StoredDefinition("lista_plac_skladnik"), definition);
}

TEST(PayrollSchemaSteps, RowsStoredBeforeTheRebuildOfStep2KeepTheirIdsAndTheTableItsShape) {
    TTempFolder folder;
    SetLogFolder(folder.Path);
    TUniConnection db;
    // The test uses its own file, so no schema from the fixture gets in the way.
    SetUpSqlite(db, folder.File("stary.sqlite"));
    db.Connect();
    {
        // This migrator knows only the company and civil-contract modules and Place step 1, so the
        // file stops where step 1 left it.
        TDbMigrator first;  // a database that reached step 1 only
        RegisterCompanyMigrations(first);
        RegisterCivilContractMigrations(first);
        // The step 1 statements for this connection's provider are passed as both statement
        // arguments of Add.
        const std::vector<std::string> step1 = PayrollSchemaStepSql(&db, 1);
        first.Add("Place", 1, "Mervish: umowy o pracę, zmiany warunków, listy płac, pozycje i składniki", step1, step1);
        std::string error;
        ASSERT_TRUE(first.Migrate(&db, error)) << error;
    }
    // Two components are stored with chosen ids, 7 and 12, each leaving out some columns, so the
    // rebuild must keep the ids and the defaults.
    for (const char* sql :
         {"INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'Alfa', 'Alfa', '5260001246')",
          "INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (1, 'Jan', 'Nowak', "
          "'90010112356', 'PL')",
          "INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, data_rozpoczecia, "
          "stanowisko, sposob_wynagrodzenia) VALUES (1, 1, 'UP/1/2020', 3, '2020-01-02', '2020-01-02', 'x', 1)",
          "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty) VALUES (1, 'LP/1/2020', 2020, 1, "
          "'2020-01-31')",
          "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES (1, 1, 1)",
          "INSERT INTO lista_plac_skladnik (id, id_lista_plac_pozycja, rodzaj, nazwa, kwota, kolejnosc) VALUES (7, 1, "
          "5, 'Premia', 120.5, 2)",
          "INSERT INTO lista_plac_skladnik (id, id_lista_plac_pozycja, rodzaj, nazwa, staly) VALUES (12, 1, 1, "
          "'Zasadnicze', 1)"})
        db.ExecSQL(sql);

    TDbMigrator all;
    RegisterPayrollModules(all);
    std::string error;
    // This migration runs step 2's rebuild and every later step on rows stored in the step 1
    // shape.
    ASSERT_TRUE(all.MigrateModule(&db, "Place", error)) << error;
    // The helper answers "<null>" both when no row comes back and when the value is NULL, so a
    // missing result cannot pass as an empty text.
    const auto text = [&](const std::string& sql) {
        TUniQuery q(&db);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
    };
    // The ids and values survive the copy, and each omitted column reads 0: for example row 12
    // gives kwota 0 and kolejnosc 0.
    EXPECT_EQ(text("SELECT group_concat(id || ':' || rodzaj || ':' || nazwa || ':' || kwota || ':' || staly || ':' "
                   "|| kolejnosc, ' ') FROM (SELECT * FROM lista_plac_skladnik ORDER BY id)"),
              "7:5:Premia:120.5:0:2 12:1:Zasadnicze:0:1:0");
    // Exactly one index remains, the one step 2 recreates; a second index would make this
    // single-value read ambiguous.
    EXPECT_EQ(text("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'lista_plac_skladnik'"),
              "ix_lista_plac_skladnik_pozycja");
    // The temporary _v2 table must not remain after the rename.
    EXPECT_EQ(text("SELECT COUNT(*) FROM sqlite_master WHERE name = 'lista_plac_skladnik_v2'"), "0");
    const std::string definition = text("SELECT sql FROM sqlite_master WHERE name = 'lista_plac_skladnik'");
    // The rebuilt table later got the 1..60 check, so step 29 found the 1..20 text that step 2
    // wrote.
    EXPECT_NE(definition.find("CONSTRAINT fk_lista_plac_skladnik_pozycja FOREIGN KEY (id_lista_plac_pozycja) "
                              "REFERENCES lista_plac_pozycja (id), CONSTRAINT ck_lista_plac_skladnik_rodzaj CHECK "
                              "(rodzaj BETWEEN 1 AND 60)"),
              std::string::npos)
        << definition;
    // A new row continues after the highest id kept.
    db.ExecSQL("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa) VALUES (1, 60, 'Dyżur')");
    // AUTOINCREMENT keeps sqlite_sequence at the largest id inserted, and the copy stored 12, so
    // the new row gets 13.
    EXPECT_EQ(text("SELECT MAX(id) FROM lista_plac_skladnik"), "13");
    db.Disconnect();
}

TEST(PayrollSchemaSteps, SqlServerWidensTheKindCheckInPlace) {
    TUniConnection mssql;
    // The provider name alone selects the SQL dialect; this connection never connects.
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> step2 = PayrollSchemaStepSql(&mssql, 2);
    const std::vector<std::string> expected2 = {
        "ALTER TABLE umowa_o_prace ADD ubezpieczenie_chorobowe_od DATETIME2",
        "ALTER TABLE umowa_o_prace ADD bez_okresu_wyczekiwania SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE umowa_o_prace ADD dni_chorobowe_poprzednio SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD dni_wymagane SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD dni_przepracowane SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD dni_usprawiedliwione SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD dni_chorobowe SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD dni_zasilku SMALLINT DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD potracenie_usprawiedliwione DECIMAL(18,2) DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_pozycja ADD potracenie_inne DECIMAL(18,2) DEFAULT 0 NOT NULL",
        "ALTER TABLE lista_plac_skladnik DROP CONSTRAINT ck_lista_plac_skladnik_rodzaj",
        "ALTER TABLE lista_plac_skladnik ADD CONSTRAINT ck_lista_plac_skladnik_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)",
        "CREATE TABLE nieobecnosc (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
        "id_umowa_wykonawca INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, data_od DATETIME2 NOT NULL, data_do DATETIME2 "
        "NOT NULL, zaswiadczenie NVARCHAR(30), podstawa DECIMAL(18,2) DEFAULT 0 NOT NULL, uwagi NVARCHAR(500), "
        "utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja "
        "INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_nieobecnosc_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
        "CONSTRAINT fk_nieobecnosc_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id), "
        "CONSTRAINT ck_nieobecnosc_rodzaj CHECK (rodzaj BETWEEN 1 AND 20), CONSTRAINT ck_nieobecnosc_daty CHECK "
        "(data_do >= data_od))",
        "CREATE INDEX ix_nieobecnosc_wykonawca ON nieobecnosc (id_umowa_wykonawca, data_od)",
        "CREATE INDEX ix_nieobecnosc_firma ON nieobecnosc (id_firma, data_od)"};
    // The comparison is exact and ordered: ten column adds, then the named check is dropped and
    // added again as 1..20, then the absence table and its two indexes.
    EXPECT_EQ(step2, expected2);
    // On SQL Server, step 29 widens the same named check in place, with no rebuild.
    EXPECT_EQ(PayrollSchemaStepSql(&mssql, 29),
              (std::vector<std::string>{
                  "ALTER TABLE lista_plac_skladnik DROP CONSTRAINT ck_lista_plac_skladnik_rodzaj",
                  "ALTER TABLE lista_plac_skladnik ADD CONSTRAINT ck_lista_plac_skladnik_rodzaj CHECK (rodzaj BETWEEN "
                  "1 AND 60)"}));
    // The last statement of step 4 creates the settings table; its check of 1260..1380 is the
    // range the checks test probes.
    EXPECT_EQ(PayrollSchemaStepSql(&mssql, 4).back(),
              "CREATE TABLE mervish_ustawienia (id_firma INTEGER NOT NULL PRIMARY KEY, pora_nocna_od SMALLINT DEFAULT "
              "1320 NOT NULL, CONSTRAINT fk_mervish_ustawienia_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
              "CONSTRAINT ck_mervish_ustawienia_pora_nocna CHECK (pora_nocna_od BETWEEN 1260 AND 1380))");
    // Step 12 has no statements, which matches its absence from the recorded 'Place' steps.
    EXPECT_TRUE(PayrollSchemaStepSql(&mssql, 12).empty());
    EXPECT_TRUE(PayrollSchemaStepSql(&mssql, 13).empty());  // the bonus units' step
}

TEST(PayrollSchemaSteps, SqliteRebuildsTheComponentTableInStep2AndRewritesItInStep29) {
    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    const std::vector<std::string> step2 = PayrollSchemaStepSql(&sqlite, 2);
    // Step 2 has 18 statements; positions 10 to 14 form the rebuild that replaces the in-place
    // drop and re-add used on SQL Server.
    ASSERT_EQ(step2.size(), 18u);
    EXPECT_EQ(step2[10],
              "CREATE TABLE lista_plac_skladnik_v2 (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "id_lista_plac_pozycja INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, nazwa VARCHAR(100) NOT NULL, kwota "
              "DECIMAL(18,2) DEFAULT 0 NOT NULL, staly SMALLINT DEFAULT 0 NOT NULL, zus SMALLINT DEFAULT 1 NOT NULL, pit "
              "SMALLINT DEFAULT 1 NOT NULL, chorobowe SMALLINT DEFAULT 0 NOT NULL, z_umowy SMALLINT DEFAULT 0 NOT NULL, "
              "kolejnosc INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_lista_plac_skladnik_pozycja FOREIGN KEY "
              "(id_lista_plac_pozycja) REFERENCES lista_plac_pozycja (id), CONSTRAINT ck_lista_plac_skladnik_rodzaj "
              "CHECK (rodzaj BETWEEN 1 AND 20))");
    // The copy names every column on both sides, so ids keep their values and columns added later
    // get their defaults.
    EXPECT_EQ(step2[11],
              "INSERT INTO lista_plac_skladnik_v2 (id, id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, "
              "chorobowe, z_umowy, kolejnosc) SELECT id, id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, "
              "chorobowe, z_umowy, kolejnosc FROM lista_plac_skladnik");
    // The old table is dropped before the rename, because the name must be free for the _v2 table
    // to take it.
    EXPECT_EQ(step2[12], "DROP TABLE lista_plac_skladnik");
    EXPECT_EQ(step2[13], "ALTER TABLE lista_plac_skladnik_v2 RENAME TO lista_plac_skladnik");
    // The index is created again because dropping the old table dropped its index too.
    EXPECT_EQ(step2[14], "CREATE INDEX ix_lista_plac_skladnik_pozycja ON lista_plac_skladnik (id_lista_plac_pozycja)");
    // SQLite step 29 has no statements; the widening is done by rewriting the stored definition,
    // as the earlier tests show.
    EXPECT_TRUE(PayrollSchemaStepSql(&sqlite, 29).empty());
}
