// The user store on a real SQLite file: schema, reads, saves with their refusals, deletes, usage checks.
#include <functional>

#include "UserStoreDb.h"
#include "foundation/uDbMigrations.h"

namespace {

class UserStore : public UserStoreDb {
protected:
    void SetUp() override {
        UserStoreDb::SetUp();
        Users.SetClock(Clock());
    }
    void TearDown() override {
        TUserRepository::UnregisterUsageCheck("A");
        TUserRepository::UnregisterUsageCheck("B");
    }
    int32_t AddRole(const std::string& name) {
        TUserRole role;
        role.Name = name;
        Users.SaveRole(role);
        return role.Id;
    }
    // Row counts of every user table, to show that a refusal wrote nothing.
    std::string Snapshot() {
        std::string text;
        for (const char* table :
             {"uzytkownik", "uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_firma",
              "uzytkownik_rola_firma", "uzytkownik_zapamietanie", "uzytkownik_totp_zaufane"})
            text += std::to_string(Scalar(std::string("SELECT COUNT(*) FROM ") + table)) + " ";
        return text +
               Text("SELECT group_concat(login || ':' || administrator || aktywny, ',') FROM uzytkownik");
    }
    void AddRememberRow(int32_t userId, const std::string& selector) {
        Exec(
            "INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza, wazny_do) VALUES (" +
            std::to_string(userId) + ", '" + selector + "', 'x', '2030-01-01 00:00:00')");
        Exec(
            "INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, wazny_do) VALUES (" +
            std::to_string(userId) + ", '" + selector + "', 'x', '2030-01-01 00:00:00')");
    }
    TUserRepository Users{&Db};
};

std::vector<std::string> Recorded(TUniConnection& db, const char* module) {
    TUniQuery q(&db);
    q.SetSQL("SELECT wersja, opis FROM wersja_bazy WHERE modul = :m ORDER BY wersja");
    q.ParamByName("m").SetString(module);
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString() + " " + q.Fields(1).AsString());
    return rows;
}

}  // namespace

TEST_F(UserStore, MigrationRecordsEveryStepOfBothModules) {
    EXPECT_EQ(Recorded(Db, "Uzytkownicy"),
              (std::vector<std::string>{
                  "1 Tabele użytkowników i uprawnień", "2 Skala okien użytkownika",
                  "3 Role użytkowników (nazwane zestawy uprawnień)", "4 Zapamiętane logowanie na komputerze",
                  "5 Firmy użytkownika i role w firmie", "6 Uprawnienia: wysyłka i pobieranie",
                  "7 Logowanie dwuetapowe (kod z aplikacji)"}));
    EXPECT_EQ(
        Recorded(Db, "Firmy"),
        (std::vector<std::string>{"1 Tabela firm", "2 REGON firmy", "3 Data rozpoczęcia działalności firmy",
                                  "4 Numer rejestrowy BDO firmy", "5 Adres do korespondencji firmy",
                                  "6 Województwo, powiat i gmina firmy", "7 Nazwa skrócona płatnika w ZUS"}));
    EXPECT_TRUE(Users.SchemaExists());
    for (const char* table : {"rola", "rola_uprawnienie", "uzytkownik_rola", "uzytkownik_zapamietanie",
                              "uzytkownik_firma", "uzytkownik_rola_firma", "uzytkownik_totp",
                              "uzytkownik_totp_kod", "uzytkownik_totp_zaufane", "firma"})
        EXPECT_TRUE(TableExists(&Db, table)) << table;
    // Defaults of the added columns.
    Exec("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (5, 'x', 'h')");
    EXPECT_EQ(Scalar("SELECT skala_okien * 10 + aktywny FROM uzytkownik WHERE id = 5"), 1001);
}

TEST_F(UserStore, FirstStepKeepsTablesTheDesktopProgramsMadeAndTheSchemaOperationsUseTheRegistry) {
    TTempFolder folder;
    TUniConnection db;
    SetUpSqlite(db, folder.File("old.sqlite"));
    db.Connect();
    db.ExecSQL(
        "CREATE TABLE uzytkownik (id INTEGER NOT NULL PRIMARY KEY, login VARCHAR(50) NOT NULL, imie_nazwisko "
        "VARCHAR(100), email VARCHAR(100), skrot_hasla VARCHAR(128) NOT NULL, administrator SMALLINT DEFAULT "
        "0 "
        "NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, wymagana_zmiana_hasla SMALLINT DEFAULT 0 NOT NULL, "
        "uwagi "
        "VARCHAR(1000), data_utworzenia TIMESTAMP, data_modyfikacji TIMESTAMP, data_ostatniego_logowania "
        "TIMESTAMP)");
    db.ExecSQL("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (4, 'stary', 'h')");
    TUserRepository users(&db);
    EXPECT_FALSE(users.SchemaExists());
    if (!TDbMigrator::Global().HasModule("Uzytkownicy")) RegisterUserMigrations(TDbMigrator::Global());
    users.CreateSchema();
    EXPECT_TRUE(users.SchemaExists());
    TUser old;
    EXPECT_TRUE(users.FindByLogin("STARY", old));
    EXPECT_EQ(old.Id, 4);
}

TEST(UserStoreSetUp, NeedsAConnection) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TUserRepository(nullptr); }),
              "Repozytorium użytkowników wymaga połączenia z bazą danych.");
}

TEST(UserSchemaText, SqlServerDefinitions) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    const std::vector<std::string> step1 = UserSchemaStepSql(&mssql, 1);
    ASSERT_EQ(step1.size(), 2u);
    EXPECT_EQ(
        step1[0],
        "CREATE TABLE uzytkownik (id INTEGER NOT NULL PRIMARY KEY, login NVARCHAR(50) NOT NULL, "
        "imie_nazwisko "
        "NVARCHAR(100), email NVARCHAR(100), skrot_hasla NVARCHAR(128) NOT NULL, administrator SMALLINT "
        "DEFAULT 0 "
        "NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, wymagana_zmiana_hasla SMALLINT DEFAULT 0 NOT NULL, "
        "uwagi "
        "NVARCHAR(1000), data_utworzenia DATETIME2, data_modyfikacji DATETIME2, data_ostatniego_logowania "
        "DATETIME2, CONSTRAINT uq_uzytkownik_login UNIQUE (login))");
    EXPECT_EQ(step1[1],
              "CREATE TABLE uzytkownik_uprawnienie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_uzytkownik "
              "INTEGER "
              "NOT NULL, kod_funkcji NVARCHAR(50) NOT NULL, podglad SMALLINT DEFAULT 0 NOT NULL, dodawanie "
              "SMALLINT "
              "DEFAULT 0 NOT NULL, edycja SMALLINT DEFAULT 0 NOT NULL, kasowanie SMALLINT DEFAULT 0 NOT "
              "NULL, wydruk "
              "SMALLINT DEFAULT 0 NOT NULL, CONSTRAINT uq_uzytkownik_uprawnienie UNIQUE (id_uzytkownik, "
              "kod_funkcji), "
              "CONSTRAINT fk_uzytkownik_uprawnienie_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES "
              "uzytkownik (id) "
              "ON DELETE CASCADE)");
    const std::vector<std::string> step3 = UserSchemaStepSql(&mssql, 3);
    ASSERT_EQ(step3.size(), 4u);
    EXPECT_EQ(
        step3[2],
        "CREATE TABLE uzytkownik_rola (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_uzytkownik INTEGER NOT "
        "NULL, id_rola INTEGER NOT NULL, CONSTRAINT uq_uzytkownik_rola UNIQUE (id_uzytkownik, id_rola), "
        "CONSTRAINT fk_uzytkownik_rola_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES uzytkownik (id) ON "
        "DELETE CASCADE, CONSTRAINT fk_uzytkownik_rola_rola FOREIGN KEY (id_rola) REFERENCES rola (id))");
    const std::vector<std::string> step7 = UserSchemaStepSql(&mssql, 7);
    ASSERT_EQ(step7.size(), 5u);
    EXPECT_EQ(
        step7[0],
        "CREATE TABLE uzytkownik_totp (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_uzytkownik INTEGER NOT "
        "NULL, sekret NVARCHAR(64), sekret_nowy NVARCHAR(64), wlaczone SMALLINT DEFAULT 0 NOT NULL, wymagane "
        "SMALLINT DEFAULT 0 NOT NULL, ostatni_krok INTEGER DEFAULT 0 NOT NULL, bledy SMALLINT DEFAULT 0 NOT "
        "NULL, blokada_do DATETIME2, data_wlaczenia DATETIME2, data_modyfikacji DATETIME2, CONSTRAINT "
        "uq_uzytkownik_totp UNIQUE (id_uzytkownik), CONSTRAINT fk_uzytkownik_totp_uzytkownik FOREIGN KEY "
        "(id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE)");
    EXPECT_EQ(step7[4],
              "CREATE INDEX ix_uzytkownik_totp_zauf_uzytk ON uzytkownik_totp_zaufane (id_uzytkownik)");
    EXPECT_EQ(UserSchemaStepSql(&mssql, 4)[0],
              "CREATE TABLE uzytkownik_zapamietanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
              "id_uzytkownik INTEGER "
              "NOT NULL, selektor NVARCHAR(32) NOT NULL, skrot_klucza NVARCHAR(64) NOT NULL, stanowisko "
              "NVARCHAR(100), utworzono DATETIME2, wazny_do DATETIME2 NOT NULL, ostatnie_uzycie DATETIME2, "
              "CONSTRAINT "
              "uq_uzytkownik_zapamietanie UNIQUE (selektor), CONSTRAINT "
              "fk_uzytkownik_zapamietanie_uzytkownik FOREIGN "
              "KEY (id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE)");
    EXPECT_TRUE(UserSchemaStepSql(&mssql, 2).empty());
}

TEST_F(UserStore, SaveStoresRightsRolesAndCompaniesAndReadsThemBack) {
    const int32_t r3 = AddRole("Kadry"), r7 = AddRole("Płace");
    ASSERT_EQ(r3, 1);
    TUser user = MakeUser("  jan ");
    user.FullName = "Jan   Nowak";
    user.Permissions = {{"fin", {upPrint}}, {"KADRY", {upEdit, upSend}}};
    user.RoleIds = {r7, r7, r3};
    user.CompanyIds = {5, 2, 5};
    user.CompanyRoles = {{5, r7}, {2, r3}};
    user.WindowScale = 125;
    Users.Save(user);
    EXPECT_EQ(user.Id, 1);
    EXPECT_EQ(user.Login, "jan");
    EXPECT_EQ(Stamp(user.CreatedAt), Stamp(Time));
    EXPECT_EQ(Text("SELECT group_concat(id_rola) FROM (SELECT id_rola FROM uzytkownik_rola ORDER BY id)"),
              "1,2");

    TUser read;
    ASSERT_TRUE(Users.FindById(1, read));
    EXPECT_EQ(read.FullName, "Jan Nowak");
    EXPECT_EQ(read.WindowScale, 125);
    EXPECT_EQ(read.RoleIds, (TUserRoleIds{r3, r7}));
    EXPECT_EQ(read.CompanyIds, (TUserRoleIds{2, 5}));
    EXPECT_EQ(read.CompanyRoles, (TUserCompanyRoles{{2, r3}, {5, r7}}));
    EXPECT_EQ(read.Permissions,
              (TFunctionPermissions{{"FIN", {upView, upPrint}}, {"KADRY", {upView, upEdit, upSend}}}));
    EXPECT_EQ(Stamp(read.CreatedAt), Stamp(Time));
    EXPECT_EQ(read.LastLoginAt, 0);

    read.RoleIds.clear();
    read.CompanyRoles.clear();
    Time = IncDay(Time, 1);
    Users.Save(read);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM uzytkownik_rola") + Scalar("SELECT COUNT(*) FROM uzytkownik_rola_firma"),
        0);
    EXPECT_EQ(Text("SELECT data_utworzenia FROM uzytkownik"), "2024-03-10 12:00:00");
    EXPECT_EQ(Text("SELECT data_modyfikacji FROM uzytkownik"), "2024-03-11 12:00:00");
}

TEST_F(UserStore, StoredPermissionRowsAreReadAsStored) {
    TUser user = MakeUser("ala");
    Users.Save(user);
    Exec("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, wydruk) VALUES (1, 'DRUK', 1)");
    Exec("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji) VALUES (1, 'NIC')");
    Exec("UPDATE uzytkownik SET skala_okien = 110");
    TUser read;
    ASSERT_TRUE(Users.FindById(1, read));
    EXPECT_EQ(read.Permissions, (TFunctionPermissions{{"DRUK", {upPrint}}}));
    EXPECT_EQ(read.WindowScale, 0);
}

TEST_F(UserStore, RefusalsCarryTheirMessageAndWriteNothing) {
    const int32_t role = AddRole("Kadry");
    TUser admin = MakeUser("admin", true);
    Users.Save(admin);
    TUser other = MakeUser("Łukasz");
    Users.Save(other);
    const std::string before = Snapshot();

    struct TCase {
        const char* Name;
        std::function<void(TUser&)> Change;
        std::string Message;
    };
    const std::vector<TCase> cases{
        {"invalid", [](TUser& u) { u.Login = " "; }, "Podaj login użytkownika."},
        {"login taken", [](TUser& u) { u.Login = " łUKASZ "; }, "Login \"łUKASZ\" ma już inny użytkownik."},
        {"unknown role",
         [&](TUser& u) {
             u.RoleIds = {role};
             u.CompanyRoles = {{3, role}, {4, 99}};
         },
         "Rola o identyfikatorze 99 nie istnieje - mogła zostać usunięta."},
        {"last admin demoted", [](TUser& u) { u.IsAdmin = false; },
         "To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień administratora."},
        {"last admin deactivated", [](TUser& u) { u.IsActive = false; },
         "To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień administratora."},
        {"vanished",
         [](TUser& u) {
             u.Id = 42;
             u.Login = "nowy";
         },
         "Użytkownik o identyfikatorze 42 nie istnieje - mógł zostać usunięty."},
    };
    for (const TCase& c : cases) {
        TUser user = admin;
        c.Change(user);
        const TUser given = user;
        EXPECT_EQ(ErrorOf<EUserError>([&] { Users.Save(user); }), c.Message) << c.Name;
        EXPECT_EQ(user.Login, given.Login) << c.Name;
        EXPECT_EQ(Snapshot(), before) << c.Name;
    }
    // With a second active administrator the first may step down.
    TUser second = MakeUser("druga", true);
    Users.Save(second);
    admin.IsAdmin = false;
    EXPECT_NO_THROW(Users.Save(admin));
}

TEST_F(UserStore, SaveRunsInOneTransactionAndJoinsTheCallers) {
    FailOn("INSERT", "uzytkownik_firma");
    TUser user = MakeUser("ala");
    user.Permissions = {{"X", {upView}}};
    user.CompanyIds = {1};
    EXPECT_THROW(Users.Save(user), EDatabaseError);
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM uzytkownik") + Scalar("SELECT COUNT(*) FROM uzytkownik_uprawnienie"), 0);
    EXPECT_EQ(user.Id, 0);
    EXPECT_FALSE(Db.InTransaction());

    user.CompanyIds.clear();
    Db.StartTransaction();
    Users.Save(user);
    EXPECT_TRUE(Db.InTransaction());
    Db.Rollback();
    EXPECT_EQ(Users.UserCount(), 0);
}

TEST_F(UserStore, NewIdsAreTheLargestPlusOne) {
    for (const char* login : {"a", "b", "c"}) {
        TUser user = MakeUser(login);
        Users.Save(user);
    }
    EXPECT_EQ(Text("SELECT group_concat(id) FROM uzytkownik"), "1,2,3");
    Users.Delete(3);
    TUser user = MakeUser("d");
    Users.Save(user);
    EXPECT_EQ(user.Id, 3);
}

TEST_F(UserStore, PasswordChangeOrDeactivationRevokesTokensInTheSave) {
    TUser admin = MakeUser("admin", true);
    Users.Save(admin);
    TUser user = MakeUser("ala");
    Users.Save(user);
    AddRememberRow(user.Id, "s1");
    user.FullName = "Ala Kot";
    Users.Save(user);
    EXPECT_EQ(Users.RememberTokenCount(user.Id), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"), 1);

    user.PasswordHash = LegacyPasswordHash("inne");
    Users.Save(user);
    EXPECT_EQ(Users.RememberTokenCount(user.Id), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"), 0);

    AddRememberRow(user.Id, "s2");
    user.IsActive = false;
    Users.Save(user);
    EXPECT_EQ(Users.RememberTokenCount(user.Id), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM uzytkownik_totp_zaufane"), 0);
}

TEST_F(UserStore, LoginsCompareIgnoringPolishCaseAndSurroundingSpaces) {
    for (const char* login : {"żaneta", "Łukasz", "lucyna", "Marek", "anna"}) {
        TUser user = MakeUser(login);
        Users.Save(user);
    }
    TUser found;
    EXPECT_TRUE(Users.FindByLogin("  ŁUKASZ ", found));
    EXPECT_EQ(found.Login, "Łukasz");
    EXPECT_TRUE(Users.FindByLogin("ŻANETA", found));
    EXPECT_FALSE(Users.FindByLogin("lukasz", found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_FALSE(found.IsActive);
    EXPECT_FALSE(Users.LoginExists("łukasz", 2));
    EXPECT_TRUE(Users.LoginExists("łukasz", 1));
    EXPECT_FALSE(Users.FindById(77, found));

    Users.SetWindowScale(4, 150);
    TUser marek;
    Users.FindById(4, marek);
    marek.IsActive = false;
    Users.Save(marek);
    std::vector<std::string> logins;
    for (const TUser& u : Users.GetUsers(false)) logins.push_back(u.Login);
    EXPECT_EQ(logins, (std::vector<std::string>{"anna", "lucyna", "Łukasz", "Marek", "żaneta"}));
    logins.clear();
    for (const TUser& u : Users.GetUsers(true)) logins.push_back(u.Login);
    EXPECT_EQ(logins, (std::vector<std::string>{"anna", "lucyna", "Łukasz", "żaneta"}));
    EXPECT_EQ(Users.UserCount(), 5);
}

TEST_F(UserStore, WindowScaleKeepsOnlyTheKnownScales) {
    TUser user = MakeUser("ala");
    Users.Save(user);
    for (auto [given, stored] : {std::pair{125, 125}, {110, 0}, {150, 150}, {100, 100}, {-1, 0}}) {
        Users.SetWindowScale(1, given);
        EXPECT_EQ(Scalar("SELECT skala_okien FROM uzytkownik"), stored) << given;
    }
    EXPECT_EQ(ErrorOf<EUserError>([&] { Users.SetWindowScale(9, 100); }),
              "Użytkownik o identyfikatorze 9 nie istnieje.");
}

TEST_F(UserStore, DeleteRefusesTheLastAdministratorAndReferencedUsers) {
    TUser admin = MakeUser("admin", true);
    Users.Save(admin);
    TUser user = MakeUser("ala");
    user.FullName = "Ala Kot";
    user.Permissions = {{"X", {upView}}};
    user.CompanyIds = {3};
    Users.Save(user);
    AddRememberRow(user.Id, "s1");

    EXPECT_NO_THROW(Users.Delete(99));
    EXPECT_EQ(ErrorOf<EUserError>([&] { Users.Delete(admin.Id); }),
              "Nie można usunąć jedynego aktywnego administratora.");

    TUserRepository::RegisterUsageCheck("A",
                                        [](TUniConnection*, int32_t id) { return id == 2 ? "tekst A" : ""; });
    TUserRepository::RegisterUsageCheck("B", [](TUniConnection*, int32_t) { return "zły"; });
    TUserRepository::RegisterUsageCheck(
        "b", [](TUniConnection* c, int32_t) { return c ? std::string("tekst B") : std::string(); });
    EXPECT_EQ(Users.UsageDescription(2), "tekst A; tekst B");
    EXPECT_EQ(Users.UsageDescription(1), "tekst B");
    EXPECT_EQ(ErrorOf<EUserError>([&] { Users.Delete(2); }),
              "Nie można usunąć użytkownika Ala Kot (ala): tekst A; tekst B. Oznacz konto jako nieaktywne.");
    TUserRepository::UnregisterUsageCheck("B");
    TUserRepository::UnregisterUsageCheck("nieznany");
    EXPECT_EQ(Users.UsageDescription(2), "tekst A");
    TUserRepository::UnregisterUsageCheck("A");

    Users.Delete(2);
    EXPECT_EQ(Users.UserCount(), 1);
    for (const char* table :
         {"uzytkownik_uprawnienie", "uzytkownik_firma", "uzytkownik_zapamietanie", "uzytkownik_totp_zaufane"})
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}
