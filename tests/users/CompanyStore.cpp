// The company store on SQLite, its refusals, order and schema texts.
#include <memory>

#include "UserStoreDb.h"

namespace {

// Adds a company repository to the UserStoreDb fixture, together with helpers that build the
// smallest valid record of each kind. A business needs a NIP, while revenue records need an
// e-mail, which matches the schema check ck_firma_identyfikator.
class CompanyStore : public UserStoreDb {
protected:
    void SetUp() override {
        UserStoreDb::SetUp();
        // The repository reads the connection's provider when it is constructed, so it can only be
        // created after the base SetUp has prepared Db.
        Store = std::make_unique<TCompanyRepository>(&Db);
    }
    TCompany Business(const std::string& shortName, const std::string& nip) {
        TCompany c;
        c.Kind = ckBusiness;
        c.ShortName = shortName;
        c.Name = shortName + " sp. z o.o.";
        c.Nip = nip;
        return c;
    }
    TCompany Records(const std::string& shortName, const std::string& email) {
        TCompany c;
        c.Kind = ckRevenueRecords;
        c.ShortName = shortName;
        c.Name = shortName;
        c.Email = email;
        return c;
    }
    // Save writes the new Id and the normalised fields back into its argument, so the returned
    // copy holds what was stored.
    TCompany Saved(TCompany c) {
        Companies().Save(c);
        return c;
    }
    // Joins the id, short name and NIP of every row into one string. Equal snapshots prove that a
    // refused save changed nothing.
    std::string Snapshot() {
        return Text("SELECT group_concat(id || nazwa_skrocona || coalesce(nip, '')) FROM firma");
    }

    std::unique_ptr<TCompanyRepository> Store;  // made once the connection has its provider
    TCompanyRepository& Companies() { return *Store; }
};

}  // namespace

TEST(CompanyStoreSetUp, ConnectionAndProviderAreChecked) {
    // A null connection is rejected with EArgumentNilException. An unsupported provider is
    // rejected with ECompanyError by both the constructor and the schema step function.
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TCompanyRepository(nullptr); }),
              "Repozytorium firm wymaga połączenia z bazą danych.");
    TUniConnection other;
    other.SetProviderName("PostgreSQL");
    EXPECT_EQ(ErrorOf<ECompanyError>([&] { TCompanyRepository{&other}; }),
              "Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL).");
    EXPECT_EQ(ErrorOf<ECompanyError>([&] { CompanySchemaStepSql(&other, 1); }),
              "Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL).");
    TUniConnection mssql;
    mssql.SetProviderName("sql server");
    // Provider names are compared without regard to case, so "sql server" and "SQLITE" are both
    // accepted.
    EXPECT_EQ(TCompanyRepository(&mssql).Dialect(), cpdSqlServer);
    EXPECT_TRUE(TCompanyRepository::IsSupportedProvider("SQLITE"));
}

// The schema is built in numbered steps, and each step returns its own statements. Step 1 creates
// the table and two filtered unique indexes, and the e-mail index covers only rows of kind 2.
// SQLite uses ALTER TABLE … ADD COLUMN where SQL Server uses ADD.
TEST(CompanySchemaText, SqlServerAndSqliteStatements) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> step1 = CompanySchemaStepSql(&mssql, 1);
    ASSERT_EQ(step1.size(), 3u);
    EXPECT_EQ(
        step1[0],
        "CREATE TABLE firma (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, rodzaj SMALLINT DEFAULT 1 NOT NULL, "
        "nazwa_skrocona NVARCHAR(100) NOT NULL, nazwa NVARCHAR(512) NOT NULL, nip NVARCHAR(10), email "
        "NVARCHAR(255), imie NVARCHAR(100), nazwisko NVARCHAR(100), data_urodzenia DATETIME2, telefon "
        "NVARCHAR(16), adres_linia1 NVARCHAR(512), adres_linia2 NVARCHAR(512), data_utworzenia DATETIME2, "
        "data_modyfikacji DATETIME2, CONSTRAINT ck_firma_rodzaj CHECK (rodzaj BETWEEN 1 AND 2), CONSTRAINT "
        "ck_firma_identyfikator CHECK ((rodzaj = 1 AND nip IS NOT NULL) OR (rodzaj = 2 AND email IS NOT "
        "NULL)))");
    EXPECT_EQ(step1[1], "CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL");
    EXPECT_EQ(step1[2], "CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2");
    EXPECT_EQ(CompanySchemaStepSql(&mssql, 6),
              (std::vector<std::string>{"ALTER TABLE firma ADD wojewodztwo NVARCHAR(36)",
                                        "ALTER TABLE firma ADD powiat NVARCHAR(36)",
                                        "ALTER TABLE firma ADD gmina NVARCHAR(36)"}));
    EXPECT_EQ(CompanySchemaStepSql(&mssql, 3),
              (std::vector<std::string>{"ALTER TABLE firma ADD data_rozpoczecia DATETIME2"}));
    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    EXPECT_EQ(CompanySchemaStepSql(&sqlite, 2),
              (std::vector<std::string>{"ALTER TABLE firma ADD COLUMN regon VARCHAR(14)"}));
    // On SQL Server the insert returns the new id through OUTPUT INSERTED.id. The SQLite text has
    // no such clause.
    EXPECT_EQ(
        CompanyInsertSql(cpdSqlServer),
        "INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip, email, imie, nazwisko, data_urodzenia, "
        "telefon, "
        "adres_linia1, adres_linia2, data_utworzenia, data_modyfikacji, regon, data_rozpoczecia, bdo, "
        "koresp_adres_linia1, koresp_adres_linia2, wojewodztwo, powiat, gmina, nazwa_skrocona_zus) OUTPUT "
        "INSERTED.id VALUES (:rodzaj, :nazwa_skrocona, :nazwa, :nip, :email, :imie, :nazwisko, "
        ":data_urodzenia, "
        ":telefon, :adres_linia1, :adres_linia2, :data_utworzenia, :data_modyfikacji, :regon, "
        ":data_rozpoczecia, "
        ":bdo, :koresp_adres_linia1, :koresp_adres_linia2, :wojewodztwo, :powiat, :gmina, "
        ":nazwa_skrocona_zus)");
    EXPECT_EQ(CompanyInsertSql(cpdSQLite).find("OUTPUT"), std::string::npos);
}

// Save normalises the record before writing it. The short name is trimmed, the NIP keeps only its
// digits, spaces are removed from the phone, and StartDate loses its time, so 15:30 becomes
// midnight. An empty e-mail and an unset birth date are stored as NULL. The first row gets Id 1.
TEST_F(CompanyStore, SaveStoresTheNormalisedRecordAndReadsItBack) {
    EXPECT_TRUE(Companies().SchemaExists());
    TCompany c = Business("  Alfa ", "PL 123-456-32-18");
    c.Regon = "123456785";
    c.Phone = "600 100 200";
    c.StartDate = EncodeDateTime(2020, 5, 4, 15, 30, 0, 0);
    Companies().Save(c);
    EXPECT_EQ(c.Id, 1);
    EXPECT_EQ(c.ShortName, "Alfa");
    EXPECT_EQ(c.Nip, "1234563218");
    EXPECT_EQ(c.Phone, "600100200");
    EXPECT_EQ(Stamp(c.StartDate), "2020-05-04 00:00:00");
    EXPECT_GT(c.CreatedAt, 0);
    EXPECT_EQ(
        Text("SELECT coalesce(email, '<null>') || ' ' || data_rozpoczecia || ' ' || coalesce(data_urodzenia, "
             "'<null>') FROM firma"),
        "<null> 2020-05-04 00:00:00 <null>");

    TCompany found;
    // FindByNip normalises its argument the same way, so "PL123-456-32-18" finds the stored
    // "1234563218".
    EXPECT_TRUE(Companies().FindByNip("PL123-456-32-18", found));
    EXPECT_EQ(found.Regon, "123456785");
    EXPECT_EQ(found.Email, "");
    EXPECT_FALSE(Companies().FindByNip("brak cyfr", found));
    // A failed lookup resets the output record: found held Id 1 before this call.
    EXPECT_EQ(found.Id, 0);
    EXPECT_FALSE(Companies().FindById(9, found));

    // An update keeps the creation time.
    Exec("UPDATE firma SET data_utworzenia = '2001-01-01 00:00:00'");
    c.Name = "Alfa Nowa";
    // CreatedAt is cleared in memory to show that Save reloads the stored creation time instead of
    // keeping the passed value.
    c.CreatedAt = 0;
    Companies().Save(c);
    EXPECT_EQ(Stamp(c.CreatedAt), "2001-01-01 00:00:00");
    EXPECT_EQ(c.Name, "Alfa Nowa");
    EXPECT_EQ(Companies().CompanyCount(), 1);
}

// Short names are sorted case-insensitively with Polish letters in their places, so Ł comes after
// l and before M. Rows with equal names follow their Ids, giving Łąka2 before Łąka4. GetNips
// returns only the three business NIPs, because revenue-records rows have none.
TEST_F(CompanyStore, CompaniesComeInPolishOrderIgnoringCase) {
    Saved(Business("Mak", "5260250274"));
    Saved(Business("Łąka", "7770000005"));
    Saved(Records("lutnia", "l@x.pl"));
    Saved(Records("Łąka", "k@x.pl"));
    Saved(Business("alfa", "9510000009"));
    std::vector<std::string> order;
    for (const TCompany& c : Companies().GetCompanies()) order.push_back(c.ShortName + std::to_string(c.Id));
    EXPECT_EQ(order, (std::vector<std::string>{"alfa5", "lutnia3", "Łąka2", "Łąka4", "Mak1"}));
    EXPECT_EQ(Companies().GetNips(), (std::vector<std::string>{"5260250274", "7770000005", "9510000009"}));
}

// Every refusal throws ECompanyError with a user message. It leaves the caller's record as it was,
// for example with its short name untrimmed, and it leaves the table unchanged. The NIP clash is
// detected after normalisation, so "123 456 32 18" collides with "1234563218". E-mails are
// compared without case, and the message shows the lowercased address. The kind of an existing
// company cannot change.
TEST_F(CompanyStore, RefusalsWriteNothing) {
    const TCompany alfa = Saved(Business("Alfa", "1234563218"));
    Saved(Records("Ewidencja", "Jan@X.pl"));
    const std::string before = Snapshot();
    struct TCase {
        const char* Name;
        TCompany Company;
        std::string Message;
    };
    TCompany vanished = Business("Beta", "5260250274");
    vanished.Id = 40;
    TCompany kindChanged = Records("Alfa", "a@b.pl");
    kindChanged.Id = alfa.Id;
    const std::vector<TCase> cases{
        {"invalid", Business("", "1234563218"), "Podaj skróconą nazwę firmy - pokazywana na liście firm."},
        {"nip taken", Business("Beta", "123 456 32 18"), "Firma z NIP 123-456-32-18 już istnieje (Alfa)."},
        {"email taken", Records("Druga", "jan@x.PL"),
         "Ewidencja przychodów dla adresu jan@x.pl już istnieje (Ewidencja)."},
        {"vanished", vanished, "Firma o identyfikatorze 40 nie istnieje - mogła zostać usunięta."},
        {"kind changed", kindChanged, "Nie można zmienić rodzaju firmy Alfa (Działalność gospodarcza)."},
    };
    for (const TCase& c : cases) {
        TCompany company = c.Company;
        EXPECT_EQ(ErrorOf<ECompanyError>([&] { Companies().Save(company); }), c.Message) << c.Name;
        EXPECT_EQ(company.ShortName, c.Company.ShortName) << c.Name;
        EXPECT_EQ(Snapshot(), before) << c.Name;
    }
    // A company saved again with its own NIP, and a business sharing an e-mail, are allowed.
    TCompany again = alfa;
    EXPECT_NO_THROW(Companies().Save(again));
    // This business reuses the revenue-records e-mail. That is allowed because e-mail uniqueness,
    // like the uq_firma_email index, applies only to kind 2.
    TCompany mailShared = Business("Gamma", "5260250274");
    mailShared.Email = "jan@x.pl";
    EXPECT_NO_THROW(Companies().Save(mailShared));
}

TEST_F(CompanyStore, DeleteNeedsAnUnreferencedCompany) {
    const TCompany alfa = Saved(Business("Alfa", "1234563218"));
    const TCompany beta = Saved(Business("Beta", "5260250274"));
    // An unknown id is refused with its number in the message.
    EXPECT_EQ(ErrorOf<ECompanyError>([&] { Companies().Delete(33); }),
              "Firma o identyfikatorze 33 nie istnieje.");
    // This table is created only for the test, with a reference to firma. One row pointing at Alfa
    // must block its deletion.
    Exec(
        "CREATE TABLE ustawienia_podatkowe (id INTEGER PRIMARY KEY, id_firma INTEGER NOT NULL REFERENCES "
        "firma (id))");
    Exec("INSERT INTO ustawienia_podatkowe (id_firma) VALUES (" + std::to_string(alfa.Id) + ")");
    const std::string message = ErrorOf<ECompanyError>([&] { Companies().Delete(alfa.Id); });
    const std::string prefix =
        "Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ";
    // Only the start of the message is fixed. The test also requires further text to follow it.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size());
    Companies().Delete(beta.Id);
    EXPECT_EQ(Companies().CompanyCount(), 1);
}
