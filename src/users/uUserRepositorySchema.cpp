// The schema module "Uzytkownicy": seven steps, the tables shared with the desktop programs.
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "users/uUserRepository.h"

namespace {

// Module key under which RegisterUserMigrations files steps 1 to 7.
constexpr const char* Module = "Uzytkownicy";

using TColumn = TSqlColumn;

// Builds a named foreign key to ATable's id whose rows go when their owner row is deleted;
// CascadeTo("fk_a", "id_rola", "rola") gives fk_a FOREIGN KEY (id_rola) REFERENCES rola (id) ON
// DELETE CASCADE.
std::string CascadeTo(std::string_view AName, std::string_view AColumn, std::string_view ATable) {
    return std::string(AName) + " FOREIGN KEY (" + std::string(AColumn) + ") REFERENCES " +
           std::string(ATable) + " (id) ON DELETE CASCADE";
}

// Builds a named unique clause; Unique("uq_rola_nazwa", "nazwa") gives uq_rola_nazwa UNIQUE
// (nazwa).
std::string Unique(std::string_view AName, std::string_view AColumns) {
    return std::string(AName) + " UNIQUE (" + std::string(AColumns) + ")";
}

// Turns column kinds into the type text of the connected database, so one step yields SQL for that
// dialect; each method returns name, type and a tail such as NOT NULL or a default.
class TSchemaTypes {
public:
    explicit TSchemaTypes(const TUniConnection* AConnection) : FConnection(AConnection) {}
    // Generated primary key named id, so inserts into these tables give no id.
    TColumn Identity() const { return {"id", SqlIdentityPrimaryKey(FConnection, false), ""}; }
    // Integer columns default to NOT NULL, so every key column built with the default tail is
    // required.
    TColumn Int(const char* AName, std::string ATail = "NOT NULL") const {
        return {AName, SqlIntegerType(FConnection), std::move(ATail)};
    }
    TColumn Small(const char* AName, const char* ATail) const {
        return {AName, SqlSmallIntType(FConnection), ATail};
    }
    TColumn Str(const char* AName, int ALength, const char* ATail = "") const {
        return {AName, SqlStringType(FConnection, ALength), ATail};
    }
    TColumn Date(const char* AName, const char* ATail = "") const {
        return {AName, SqlDateTimeType(FConnection), ATail};
    }

private:
    const TUniConnection* FConnection;
};

// The id here is a plain integer key, not generated, and login is unique across users.
std::string UserTable(const TSchemaTypes& t) {
    return CreateTableSql(
        "uzytkownik",
        {t.Int("id", "NOT NULL PRIMARY KEY"), t.Str("login", 50, "NOT NULL"), t.Str("imie_nazwisko", 100),
         t.Str("email", 100), t.Str("skrot_hasla", 128, "NOT NULL"),
         t.Small("administrator", "DEFAULT 0 NOT NULL"), t.Small("aktywny", "DEFAULT 1 NOT NULL"),
         t.Small("wymagana_zmiana_hasla", "DEFAULT 0 NOT NULL"), t.Str("uwagi", 1000),
         t.Date("data_utworzenia"), t.Date("data_modyfikacji"), t.Date("data_ostatniego_logowania")},
        {Unique("uq_uzytkownik_login", "login")});
}

// The permission tables as step 1 and step 3 create them (step 6 adds the last two flags).
std::string PermissionTable(const TSchemaTypes& t, const char* ATable, const char* AKey, const char* AOwner) {
    // Key column, function code and the five first right flags, each defaulting to 0.
    std::vector<TColumn> columns{t.Identity(), t.Int(AKey), t.Str("kod_funkcji", 50, "NOT NULL")};
    for (const char* flag : {"podglad", "dodawanie", "edycja", "kasowanie", "wydruk"})
        columns.push_back(t.Small(flag, "DEFAULT 0 NOT NULL"));
    const std::string table(ATable);
    // One row per owner and function code, cascading with the owner; for rola_uprawnienie the
    // names are uq_rola_uprawnienie and fk_rola_uprawnienie_rola.
    return CreateTableSql(ATable, columns,
                          {Unique("uq_" + table, std::string(AKey) + ", kod_funkcji"),
                           CascadeTo("fk_" + table + "_" + AOwner, AKey, AOwner)});
}

// The user table comes first because the permission table references it; CreateUserTablesV1 reads
// these two statements by position.
std::vector<std::string> Step1(const TSchemaTypes& t) {
    return {UserTable(t), PermissionTable(t, "uzytkownik_uprawnienie", "id_uzytkownik", "uzytkownik")};
}

// rola is created before the tables that reference it; the link from uzytkownik_rola to rola has
// no cascade, unlike its link to uzytkownik, and the id_rola index serves lookups by role such as
// RoleUserNames.
std::vector<std::string> Step3(const TSchemaTypes& t) {
    return {CreateTableSql("rola",
                           {t.Int("id", "NOT NULL PRIMARY KEY"), t.Str("nazwa", 100, "NOT NULL"),
                            t.Str("opis", 500), t.Small("aktywny", "DEFAULT 1 NOT NULL"),
                            t.Date("data_utworzenia"), t.Date("data_modyfikacji")},
                           {Unique("uq_rola_nazwa", "nazwa")}),
            PermissionTable(t, "rola_uprawnienie", "id_rola", "rola"),
            CreateTableSql("uzytkownik_rola", {t.Identity(), t.Int("id_uzytkownik"), t.Int("id_rola")},
                           {Unique("uq_uzytkownik_rola", "id_uzytkownik, id_rola"),
                            CascadeTo("fk_uzytkownik_rola_uzytkownik", "id_uzytkownik", "uzytkownik"),
                            "fk_uzytkownik_rola_rola FOREIGN KEY (id_rola) REFERENCES rola (id)"}),
            "CREATE INDEX ix_uzytkownik_rola_rola ON uzytkownik_rola (id_rola)"};
}

// One row per remember-me token; the unique selektor means a lookup by selector yields at most one
// row.
std::vector<std::string> Step4(const TSchemaTypes& t) {
    return {
        CreateTableSql("uzytkownik_zapamietanie",
                       {t.Identity(), t.Int("id_uzytkownik"), t.Str("selektor", 32, "NOT NULL"),
                        t.Str("skrot_klucza", 64, "NOT NULL"), t.Str("stanowisko", 100), t.Date("utworzono"),
                        t.Date("wazny_do", "NOT NULL"), t.Date("ostatnie_uzycie")},
                       {Unique("uq_uzytkownik_zapamietanie", "selektor"),
                        CascadeTo("fk_uzytkownik_zapamietanie_uzytkownik", "id_uzytkownik", "uzytkownik")}),
        "CREATE INDEX ix_uzytkownik_zapamietanie_uzytk ON uzytkownik_zapamietanie (id_uzytkownik)"};
}

// Company links and per-company roles; as in step 3 the role link does not cascade, so a role
// still given in a company blocks its own deletion.
std::vector<std::string> Step5(const TSchemaTypes& t) {
    return {CreateTableSql("uzytkownik_firma", {t.Identity(), t.Int("id_uzytkownik"), t.Int("id_firma")},
                           {Unique("uq_uzytkownik_firma", "id_uzytkownik, id_firma"),
                            CascadeTo("fk_uzytkownik_firma_uzytkownik", "id_uzytkownik", "uzytkownik")}),
            CreateTableSql("uzytkownik_rola_firma",
                           {t.Identity(), t.Int("id_uzytkownik"), t.Int("id_rola"), t.Int("id_firma")},
                           {Unique("uq_uzytkownik_rola_firma", "id_uzytkownik, id_rola, id_firma"),
                            CascadeTo("fk_uzytkownik_rola_firma_uzytk", "id_uzytkownik", "uzytkownik"),
                            "fk_uzytkownik_rola_firma_rola FOREIGN KEY (id_rola) REFERENCES rola (id)"}),
            "CREATE INDEX ix_uzytkownik_rola_firma_rola ON uzytkownik_rola_firma (id_rola)"};
}

// One uzytkownik_totp row per user, held by the unique key that EnsureRow checks before inserting;
// recovery code hashes and trusted computers hang off the user and cascade with it.
std::vector<std::string> Step7(const TSchemaTypes& t) {
    return {
        CreateTableSql("uzytkownik_totp",
                       {t.Identity(), t.Int("id_uzytkownik"), t.Str("sekret", 64), t.Str("sekret_nowy", 64),
                        t.Small("wlaczone", "DEFAULT 0 NOT NULL"), t.Small("wymagane", "DEFAULT 0 NOT NULL"),
                        t.Int("ostatni_krok", "DEFAULT 0 NOT NULL"), t.Small("bledy", "DEFAULT 0 NOT NULL"),
                        t.Date("blokada_do"), t.Date("data_wlaczenia"), t.Date("data_modyfikacji")},
                       {Unique("uq_uzytkownik_totp", "id_uzytkownik"),
                        CascadeTo("fk_uzytkownik_totp_uzytkownik", "id_uzytkownik", "uzytkownik")}),
        CreateTableSql(
            "uzytkownik_totp_kod",
            {t.Identity(), t.Int("id_uzytkownik"), t.Str("skrot_kodu", 64, "NOT NULL"), t.Date("uzyty")},
            {CascadeTo("fk_uzytkownik_totp_kod_uzytk", "id_uzytkownik", "uzytkownik")}),
        "CREATE INDEX ix_uzytkownik_totp_kod_uzytk ON uzytkownik_totp_kod (id_uzytkownik)",
        CreateTableSql("uzytkownik_totp_zaufane",
                       {t.Identity(), t.Int("id_uzytkownik"), t.Str("selektor", 32, "NOT NULL"),
                        t.Str("skrot_klucza", 64, "NOT NULL"), t.Str("stanowisko", 100), t.Date("utworzono"),
                        t.Date("wazny_do", "NOT NULL")},
                       {Unique("uq_uzytkownik_totp_zaufane", "selektor"),
                        CascadeTo("fk_uzytkownik_totp_zauf_uzytk", "id_uzytkownik", "uzytkownik")}),
        "CREATE INDEX ix_uzytkownik_totp_zauf_uzytk ON uzytkownik_totp_zaufane (id_uzytkownik)"};
}

// Only the first step looks for tables that the desktop programs may have made before the registry.
void CreateUserTablesV1(TUniConnection* AConnection) {
    // Each table is checked separately, so a store that already has one of them gets only the
    // other.
    const std::vector<std::string> statements = UserSchemaStepSql(AConnection, 1);
    if (!TableExists(AConnection, "uzytkownik")) ExecParamSQL(AConnection, statements[0]);
    if (!TableExists(AConnection, "uzytkownik_uprawnienie")) ExecParamSQL(AConnection, statements[1]);
}

// The statements are built when the step runs, from the connection it is given, so the types match
// that database.
TDbMigrationProc RunStepSql(int AVersion) {
    return [AVersion](TUniConnection* AConnection) {
        for (const std::string& sql : UserSchemaStepSql(AConnection, AVersion))
            ExecParamSQL(AConnection, sql);
    };
}

}  // namespace

// Steps 2 and 6 are fixed SQL registered with AddCommon, so they, like any unknown version, yield
// an empty list.
std::vector<std::string> UserSchemaStepSql(const TUniConnection* AConnection, int AVersion) {
    const TSchemaTypes types(AConnection);
    switch (AVersion) {
        case 1:
            return Step1(types);
        case 3:
            return Step3(types);
        case 4:
            return Step4(types);
        case 5:
            return Step5(types);
        case 7:
            return Step7(types);
        default:
            return {};
    }
}

// Steps build on earlier ones: 2 alters the table of step 1, 6 alters tables of steps 1 and 3, and
// 3 to 7 reference uzytkownik.
void RegisterUserMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc(Module, 1, "Tabele użytkowników i uprawnień", &CreateUserTablesV1);
    AMigrator.AddCommon(Module, 2, "Skala okien użytkownika",
                        {"ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL"});
    AMigrator.AddProc(Module, 3, "Role użytkowników (nazwane zestawy uprawnień)", RunStepSql(3));
    AMigrator.AddProc(Module, 4, "Zapamiętane logowanie na komputerze", RunStepSql(4));
    AMigrator.AddProc(Module, 5, "Firmy użytkownika i role w firmie", RunStepSql(5));
    // The two new flags start at 1 wherever adding or editing was allowed, so existing rights keep
    // sending and fetching; PermissionTable itself never creates these columns.
    AMigrator.AddCommon(
        Module, 6, "Uprawnienia: wysyłka i pobieranie",
        {"ALTER TABLE uzytkownik_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL",
         "ALTER TABLE uzytkownik_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL",
         "ALTER TABLE rola_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL",
         "ALTER TABLE rola_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL",
         "UPDATE uzytkownik_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR "
         "edycja = 1",
         "UPDATE rola_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR edycja = 1"});
    AMigrator.AddProc(Module, 7, "Logowanie dwuetapowe (kod z aplikacji)", RunStepSql(7));
}
