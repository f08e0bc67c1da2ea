// The schema module "Umowy": what CreateSchema leaves in an empty SQLite file, the constraints the
// tables enforce, the SQL Server texts, and the repository's refusals of a missing or foreign database.
#include "CivilContractStoreDb.h"

namespace {

// The helpers read and change the fixture's SQLite database through Db and its Exec, Scalar and
// Text helpers, so every test sees the schema as the fixture left it.
class CivilContractSchema : public CivilContractStoreDb {
protected:
    // "name type notnull default" of every column, in table order, joined by "; ".
    std::string Columns(const std::string& table) {
        TUniQuery q(&Db);
        q.SetSQL("PRAGMA table_info(" + table + ")");
        q.Open();
        std::string result;
        for (; !q.Eof(); q.Next()) {
            // Columns without a default report dflt_value as NULL. The null is checked first so
            // those columns print no " =" part.
            const std::string dflt = q.FieldByName("dflt_value").IsNull() ? "" : q.FieldByName("dflt_value").AsString();
            // Each column reads as, for example, "wersja INTEGER NN =0": NN marks NOT NULL and the
            // default follows the equals sign.
            result += (result.empty() ? "" : "; ") + q.FieldByName("name").AsString() + " " +
                      q.FieldByName("type").AsString() + (q.FieldByName("notnull").AsInteger() ? " NN" : "") +
                      (dflt.empty() ? "" : " =" + dflt);
        }
        return result;
    }
    int64_t ColumnCount(const std::string& table) {
        return Scalar("SELECT COUNT(*) FROM pragma_table_info('" + table + "')");
    }
    // Runs the statement and answers the database's message, "" when it passed.
    std::string Refusal(const std::string& sql) {
        // Only EDatabaseError is turned into text. Any other exception leaves the helper and fails
        // the test.
        try {
            Exec(sql);
        } catch (const EDatabaseError& e) {
            // The message carries the refused constraint's name, which the tests look for with
            // find.
            return e.what();
        }
        return "";
    }
    // Only the columns the tests need are given, so the others must be nullable or have defaults.
    // The UNIQUE constraint allows one PESEL per company.
    void AddPerson(int company, const std::string& pesel) {
        Exec("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (" +
             std::to_string(company) + ", 'Jan', 'Nowak', '" + pesel + "', 'PL')");
    }
};

}  // namespace

// The registry holds one row per applied step with module, version and description. Ordering by id
// shows all seven Firmy steps applied before Umowy steps 1 to 8.
TEST_F(CivilContractSchema, EmptyDatabaseGetsFirmyThenUmowyStepsWithTheirDescriptions) {
    EXPECT_EQ(Text("SELECT group_concat(modul || ' ' || wersja, ', ') FROM (SELECT modul, wersja FROM "
                   "wersja_bazy ORDER BY id)"),
              "Firmy 1, Firmy 2, Firmy 3, Firmy 4, Firmy 5, Firmy 6, Firmy 7, Umowy 1, Umowy 2, Umowy 3, Umowy 4, "
              "Umowy 5, Umowy 6, Umowy 7, Umowy 8");
    const char* const descriptions[] = {
        "Umowy zlecenia i o dzieło: wykonawcy, oświadczenia, umowy, rachunki",
        "Ustawienia płatnika firmy: urząd skarbowy, PESEL właściciela, termin wypłaty",
        "Ustawienia płatnika firmy: numer rachunku składkowego ZUS",
        "Zgłoszenia ZUS: nazwisko rodowe, obywatelstwo, adres zameldowania osoby, kod zawodu w umowie",
        "Ustawienia płatnika firmy: kto wypłaca zasiłki",
        "Rachunki: wpłaty PPK zleceniobiorców",
        "Rachunki: potrącenia egzekucyjne (zajęcia komornicze), ochrona wynagrodzenia z umowy",
        "Ustawienia płatnika firmy: dokument tożsamości właściciela (pliki KEDU)"};
    // Step version v reads its expected text from descriptions[v - 1].
    for (int version = 1; version <= 8; ++version)
        EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Umowy' AND wersja = " + std::to_string(version)),
                  descriptions[version - 1]);
}

// The counts pin each table's width. The smaller tables are compared column by column. The larger
// ones are checked by a prefix and by substrings, including their tails, where later steps append
// their added columns after the step-1 ones.
TEST_F(CivilContractSchema, TablesHaveTheirColumnsInOrderWithTypesAndDefaults) {
    const std::pair<const char*, int64_t> counts[] = {{"umowa_wykonawca", 38}, {"umowa_oswiadczenie", 17},
                                                      {"umowa", 26},           {"umowa_rachunek", 49},
                                                      {"umowa_platnik", 13},   {"umowa_rachunek_potracenie", 6}};
    for (const auto& [table, count] : counts) EXPECT_EQ(ColumnCount(table), count) << table;

    EXPECT_EQ(Columns("umowa_platnik"),
              "id INTEGER NN; id_firma INTEGER NN; kod_urzedu VARCHAR(4); pesel_wlasciciela VARCHAR(11); "
              "dzien_wyplaty SMALLINT NN =0; wyplata_nastepny_miesiac SMALLINT NN =0; zmienil VARCHAR(100); "
              "data_modyfikacji TIMESTAMP; wersja INTEGER NN =0; rachunek_zus VARCHAR(26); zasilki SMALLINT NN "
              "=0; rodzaj_dokumentu_wlasciciela SMALLINT NN =0; numer_dokumentu_wlasciciela VARCHAR(20)");
    EXPECT_EQ(Columns("umowa_rachunek_potracenie"),
              "id INTEGER NN; id_umowa_rachunek INTEGER NN; id_potracenie INTEGER NN; rodzaj SMALLINT NN; kwota "
              "DECIMAL(18,2) NN =0; opis VARCHAR(300)");
    EXPECT_EQ(Columns("umowa_oswiadczenie"),
              "id INTEGER NN; id_umowa_wykonawca INTEGER NN; obowiazuje_od TIMESTAMP NN; uczen_student SMALLINT NN "
              "=0; umowa_o_prace SMALLINT NN =0; inne_zlecenie SMALLINT NN =0; dzialalnosc SMALLINT NN =0; "
              "prawo_do_emerytury SMALLINT NN =0; niepelnosprawnosc SMALLINT NN =0; dobrowolne_chorobowe SMALLINT "
              "NN =0; dobrowolne_spoleczne SMALLINT NN =0; pit2 SMALLINT NN =0; bez_ulgi_dla_mlodych SMALLINT NN "
              "=0; ulga SMALLINT NN =0; uwagi VARCHAR(1000); utworzyl VARCHAR(100); data_utworzenia TIMESTAMP");
    const std::string persons = Columns("umowa_wykonawca");
    // If drugie_imie were missing, find would return npos and substr would keep the whole text, so
    // the comparison would fail.
    EXPECT_EQ(persons.substr(0, persons.find("; drugie_imie")), "id INTEGER NN; id_firma INTEGER NN; imie VARCHAR(100) NN");
    // The step-4 columns from nazwisko_rodowe on must follow wersja directly, as SQLite's ALTER
    // TABLE ADD COLUMN appends at the end.
    EXPECT_NE(persons.find("; aktywny SMALLINT NN =1; utworzyl VARCHAR(100); data_utworzenia TIMESTAMP; zmienil "
                           "VARCHAR(100); data_modyfikacji TIMESTAMP; wersja INTEGER NN =0; nazwisko_rodowe "
                           "VARCHAR(160); obywatelstwo VARCHAR(60); zameldowanie_kod_pocztowy VARCHAR(12)"),
              std::string::npos)
        << persons;
    EXPECT_NE(persons.rfind("; zameldowanie_nr_lokalu VARCHAR(20)"), std::string::npos);
    const std::string contracts = Columns("umowa");
    EXPECT_NE(contracts.find("kwota DECIMAL(18,2) NN =0; stawka_godzinowa DECIMAL(18,2) NN =0; prawa_autorskie "
                             "SMALLINT NN =0; w_siedzibie SMALLINT NN =0; stan SMALLINT NN =1"),
              std::string::npos)
        << contracts;
    EXPECT_NE(contracts.rfind("wersja INTEGER NN =0; kod_zawodu VARCHAR(6); ochrona_egzekucja SMALLINT NN =0"),
              std::string::npos);
    const std::string bills = Columns("umowa_rachunek");
    EXPECT_NE(bills.find("zdrowotna DECIMAL(18,2) NN =0; opodatkowanie SMALLINT NN =1; przychod_zwolniony"),
              std::string::npos)
        << bills;
    EXPECT_NE(bills.rfind("wersja INTEGER NN =0; ppk_podstawa DECIMAL(18,2) NN =0; ppk_uczestnik DECIMAL(18,2) NN "
                          "=0; ppk_uczestnik_dodatkowa DECIMAL(18,2) NN =0; ppk_podmiot DECIMAL(18,2) NN =0; "
                          "ppk_podmiot_dodatkowa DECIMAL(18,2) NN =0; ppk_przychod DECIMAL(18,2) NN =0; potracenia "
                          "DECIMAL(18,2) NN =0"),
              std::string::npos);

    // The order by name makes the concatenation stable. Exactly these six indexes must exist for
    // the module's tables.
    EXPECT_EQ(Text("SELECT group_concat(name, ', ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
                   "name LIKE 'ix_umowa%' ORDER BY name)"),
              "ix_umowa_oswiadczenie_wykonawca, ix_umowa_rachunek_potracenie_rachunek, "
              "ix_umowa_rachunek_potracenie_tytul, ix_umowa_rachunek_umowa, ix_umowa_rachunek_wykonawca, "
              "ix_umowa_wykonawca");
    // sqlite_master keeps the CREATE text as issued, which pins the index's column order: person
    // first, then payment date.
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'ix_umowa_rachunek_wykonawca'"),
              "CREATE INDEX ix_umowa_rachunek_wykonawca ON umowa_rachunek (id_umowa_wykonawca, data_wyplaty)");
}

// Running CreateSchema again on the same store, and from a second repository on the same
// connection, must add no registry rows and no objects. The count of 15 is 7 Firmy steps plus 8
// Umowy steps.
TEST_F(CivilContractSchema, SecondRunAddsNothing) {
    const std::string before = Text("SELECT group_concat(name) FROM sqlite_master");
    Store->CreateSchema();
    TCivilContractRepository other(&Db, nullptr);
    other.CreateSchema();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy"), 15);
    EXPECT_EQ(Text("SELECT group_concat(name) FROM sqlite_master"), before);
}

// Uniqueness covers the pair of company and PESEL. The same PESEL is refused again in company 1
// but accepted in company 2. The test therefore relies on companies 1 and 2 existing and on
// foreign keys being enforced for company 99.
TEST_F(CivilContractSchema, PeselIsUniqueWithinACompany) {
    AddPerson(1, "90010112356");
    EXPECT_NE(Refusal("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (1, 'Adam', "
                      "'Kowal', '90010112356', 'PL')"),
              "");
    EXPECT_EQ(Refusal("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (2, 'Jan', "
                      "'Nowak', '90010112356', 'PL')"),
              "");
    EXPECT_NE(Refusal("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (99, 'Jan', "
                      "'Nowak', '90010112356', 'PL')"),
              "")
        << "an unknown company is refused by the foreign key";
}

TEST_F(CivilContractSchema, CheckConstraintsRefuseOutOfRangeCodes) {
    AddPerson(1, "90010112356");
    // %N and %P are placeholders; each appears once, so replacing the first occurrence fills it.
    const std::string contract =
        "INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, data_rozpoczecia, "
        "przedmiot, sposob_wynagrodzenia, prawa_autorskie) VALUES (1, 1, 1, '%N', '2025-01-02 00:00:00', "
        "'2025-01-02 00:00:00', 'Prace', 1, %P)";
    auto Contract = [&](const std::string& number, int copyright) {
        std::string sql = contract;
        sql.replace(sql.find("%N"), 2, number);
        sql.replace(sql.find("%P"), 2, std::to_string(copyright));
        return sql;
    };
    EXPECT_EQ(Refusal(Contract("UZ/1/2025", 100)), "");
    EXPECT_NE(Refusal(Contract("UZ/2/2025", 101)).find("ck_umowa_prawa_autorskie"), std::string::npos);
    const std::string bill =
        "INSERT INTO umowa_rachunek (id_firma, id_umowa, id_umowa_wykonawca, numer, data_wyplaty, stan, "
        "opodatkowanie) VALUES (1, 1, 1, '%N', '2025-01-31 00:00:00', %S, %O)";
    auto Bill = [&](const std::string& number, int status, int tax) {
        std::string sql = bill;
        sql.replace(sql.find("%N"), 2, number);
        sql.replace(sql.find("%S"), 2, std::to_string(status));
        sql.replace(sql.find("%O"), 2, std::to_string(tax));
        return sql;
    };
    // The bill status accepts 2 and refuses 3. The tax mode accepts 3 and refuses 0. Each check is
    // named in the refusal.
    EXPECT_EQ(Refusal(Bill("R/1/2025", 2, 3)), "");
    EXPECT_NE(Refusal(Bill("R/2/2025", 3, 1)).find("ck_umowa_rachunek_stan"), std::string::npos);
    EXPECT_NE(Refusal(Bill("R/3/2025", 1, 0)).find("ck_umowa_rachunek_opodatkowanie"), std::string::npos);
    // The payer's pay day accepts 0 and refuses 32, outside 0..31.
    EXPECT_EQ(Refusal("INSERT INTO umowa_platnik (id_firma, dzien_wyplaty) VALUES (1, 0)"), "");
    EXPECT_NE(Refusal("INSERT INTO umowa_platnik (id_firma, dzien_wyplaty) VALUES (2, 32)").find("ck_umowa_platnik_dzien"),
              std::string::npos);
    // With the pay day left to its default of 0, only the one-row-per-company uniqueness of
    // id_firma can refuse this second row for company 1.
    EXPECT_NE(Refusal("INSERT INTO umowa_platnik (id_firma) VALUES (1)").find("UNIQUE"), std::string::npos);
}

// The step texts are built for the connection's provider without being run. SQL Server gets INT
// IDENTITY keys, NVARCHAR, DATETIME2 and DEFAULT placed before NOT NULL. Step 1 yields eight
// statements: each table followed by its indexes, with the two bill indexes last.
TEST(CivilContractSchemaText, SqlServerStatementsFollowTheColumnTable) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> step1 = CivilContractSchemaStepSql(&mssql, 1);
    ASSERT_EQ(step1.size(), 8u);
    EXPECT_EQ(step1[0].rfind("CREATE TABLE umowa_wykonawca (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma "
                             "INTEGER NOT NULL, imie NVARCHAR(100) NOT NULL, drugie_imie NVARCHAR(100), nazwisko "
                             "NVARCHAR(160) NOT NULL, pesel NVARCHAR(11) NOT NULL, nip NVARCHAR(10), data_urodzenia "
                             "DATETIME2, kod_kraju NVARCHAR(2) NOT NULL, ",
                             0),
              0u)
        << step1[0];
    EXPECT_NE(step1[0].find("uwagi NVARCHAR(1000), aktywny SMALLINT DEFAULT 1 NOT NULL, utworzyl NVARCHAR(100), "
                            "data_utworzenia DATETIME2, zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja "
                            "INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_umowa_wykonawca_firma FOREIGN KEY (id_firma) "
                            "REFERENCES firma (id), CONSTRAINT uq_umowa_wykonawca_pesel UNIQUE (id_firma, pesel), "
                            "CONSTRAINT ck_umowa_wykonawca_aktywny CHECK (aktywny IN (0, 1)))"),
              std::string::npos)
        << step1[0];
    EXPECT_EQ(step1[1].substr(0, 60), "CREATE TABLE umowa_oswiadczenie (id INT IDENTITY(1,1) NOT NU");
    EXPECT_EQ(step1[2], "CREATE INDEX ix_umowa_oswiadczenie_wykonawca ON umowa_oswiadczenie (id_umowa_wykonawca, "
                        "obowiazuje_od)");
    EXPECT_NE(step1[3].find(", kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, stawka_godzinowa DECIMAL(18,2) DEFAULT 0 NOT "
                            "NULL, prawa_autorskie SMALLINT DEFAULT 0 NOT NULL, "),
              std::string::npos)
        << step1[3];
    // Columns added by later steps stay out of the earlier CREATE texts. A database built step by
    // step then ends with the same columns in the same order.
    EXPECT_EQ(step1[3].find("kod_zawodu"), std::string::npos);
    EXPECT_EQ(step1[4], "CREATE INDEX ix_umowa_wykonawca ON umowa (id_umowa_wykonawca)");
    EXPECT_EQ(step1[6], "CREATE INDEX ix_umowa_rachunek_umowa ON umowa_rachunek (id_umowa)");
    EXPECT_EQ(step1[7], "CREATE INDEX ix_umowa_rachunek_wykonawca ON umowa_rachunek (id_umowa_wykonawca, data_wyplaty)");

    EXPECT_EQ(CivilContractSchemaStepSql(&mssql, 2),
              (std::vector<std::string>{
                  "CREATE TABLE umowa_platnik (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
                  "kod_urzedu NVARCHAR(4), pesel_wlasciciela NVARCHAR(11), dzien_wyplaty SMALLINT DEFAULT 0 NOT "
                  "NULL, wyplata_nastepny_miesiac SMALLINT DEFAULT 0 NOT NULL, zmienil NVARCHAR(100), "
                  "data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, CONSTRAINT fk_umowa_platnik_firma "
                  "FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT uq_umowa_platnik_firma UNIQUE "
                  "(id_firma), CONSTRAINT ck_umowa_platnik_dzien CHECK (dzien_wyplaty BETWEEN 0 AND 31), "
                  "CONSTRAINT ck_umowa_platnik_miesiac CHECK (wyplata_nastepny_miesiac IN (0, 1)))"}));
    EXPECT_EQ(CivilContractSchemaStepSql(&mssql, 3),
              (std::vector<std::string>{"ALTER TABLE umowa_platnik ADD rachunek_zus NVARCHAR(26)"}));
    const std::vector<std::string> step4 = CivilContractSchemaStepSql(&mssql, 4);
    ASSERT_EQ(step4.size(), 9u);
    EXPECT_EQ(step4[0], "ALTER TABLE umowa_wykonawca ADD nazwisko_rodowe NVARCHAR(160)");
    EXPECT_EQ(step4[7], "ALTER TABLE umowa_wykonawca ADD zameldowanie_nr_lokalu NVARCHAR(20)");
    EXPECT_EQ(step4[8], "ALTER TABLE umowa ADD kod_zawodu NVARCHAR(6)");
    EXPECT_EQ(CivilContractSchemaStepSql(&mssql, 5),
              (std::vector<std::string>{"ALTER TABLE umowa_platnik ADD zasilki SMALLINT DEFAULT 0 NOT NULL"}));
    const std::vector<std::string> step6 = CivilContractSchemaStepSql(&mssql, 6);
    ASSERT_EQ(step6.size(), 6u);
    EXPECT_EQ(step6[0], "ALTER TABLE umowa_rachunek ADD ppk_podstawa DECIMAL(18,2) DEFAULT 0 NOT NULL");
    EXPECT_EQ(step6[5], "ALTER TABLE umowa_rachunek ADD ppk_przychod DECIMAL(18,2) DEFAULT 0 NOT NULL");
    EXPECT_EQ(CivilContractSchemaStepSql(&mssql, 7),
              (std::vector<std::string>{
                  "ALTER TABLE umowa ADD ochrona_egzekucja SMALLINT DEFAULT 0 NOT NULL",
                  "ALTER TABLE umowa_rachunek ADD potracenia DECIMAL(18,2) DEFAULT 0 NOT NULL",
                  "CREATE TABLE umowa_rachunek_potracenie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                  "id_umowa_rachunek INTEGER NOT NULL, id_potracenie INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
                  "kwota DECIMAL(18,2) DEFAULT 0 NOT NULL, opis NVARCHAR(300), CONSTRAINT "
                  "fk_umowa_rachunek_potracenie_rachunek FOREIGN KEY (id_umowa_rachunek) REFERENCES umowa_rachunek "
                  "(id))",
                  "CREATE INDEX ix_umowa_rachunek_potracenie_rachunek ON umowa_rachunek_potracenie "
                  "(id_umowa_rachunek)",
                  "CREATE INDEX ix_umowa_rachunek_potracenie_tytul ON umowa_rachunek_potracenie (id_potracenie)"}));
    EXPECT_EQ(CivilContractSchemaStepSql(&mssql, 8),
              (std::vector<std::string>{
                  "ALTER TABLE umowa_platnik ADD rodzaj_dokumentu_wlasciciela SMALLINT DEFAULT 0 NOT NULL",
                  "ALTER TABLE umowa_platnik ADD numer_dokumentu_wlasciciela NVARCHAR(20)"}));
    // A version past the last step yields no statements.
    EXPECT_TRUE(CivilContractSchemaStepSql(&mssql, 9).empty());
}

// The constructor refuses a null connection with EArgumentNilException. It refuses any provider
// other than SQL Server or SQLite with ECivilContractError naming the provider as given. Names
// match case-insensitively but as whole names, so SQL Server Compact is refused.
TEST(CivilContractRepositorySetUp, ConnectionAndProviderAreChecked) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TCivilContractRepository(nullptr, nullptr); }),
              "Repozytorium umów wymaga połączenia z bazą danych.");
    TUniConnection postgres;
    postgres.SetProviderName("PostgreSQL");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { TCivilContractRepository(&postgres, nullptr); }),
              "Moduł umów jest obsługiwany w bazach SQL Server i SQLite (wybrano: PostgreSQL).");
    TUniConnection sqlite;
    sqlite.SetProviderName("sqlite");
    EXPECT_FALSE(TCivilContractRepository(&sqlite, nullptr).IsSqlServer());
    TUniConnection mssql;
    mssql.SetProviderName("sql server");
    EXPECT_TRUE(TCivilContractRepository(&mssql, nullptr).IsSqlServer());
    EXPECT_TRUE(TCivilContractRepository::IsSupportedProvider("SQLITE"));
    EXPECT_FALSE(TCivilContractRepository::IsSupportedProvider("SQL Server Compact"));
}

// CreateSchema tries step 8 again, and adding a column that already exists fails. The error names
// the step and its description, followed by the database's message.
TEST_F(CivilContractSchema, FailedStepIsReportedWithTheRegistrysMessage) {
    // A database whose "Umowy" stopped before step 8 and that already holds the column step 8 adds.
    Exec("DELETE FROM wersja_bazy WHERE modul = 'Umowy' AND wersja = 8");
    Db.Disconnect();  // forgets the registry's memo of modules found up to date
    Db.Connect();
    const std::string error = ErrorOf<ECivilContractError>([&] { Store->CreateSchema(); });
    EXPECT_EQ(error.rfind("Aktualizacja struktury bazy danych przerwana na kroku Umowy v8 - Ustawienia płatnika "
                          "firmy: dokument tożsamości właściciela (pliki KEDU): ",
                          0),
              0u)
        << error;
    // The failed step adds no registry row, so the module still counts seven steps.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Umowy'"), 7);
}
