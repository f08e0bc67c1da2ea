/*
 * Checks the portal store's schema module against a temporary SQLite database. The store's
 * CreateSchema runs the user module's migrations and then its own two deferred steps. The global
 * migrator skips that deferred module, and a second CreateSchema records nothing new. The tests
 * also check the exact SQLite table definitions and that their constraints hold. A failed step
 * must report the registry's text and leave earlier steps applied. Further tests cover the SQL
 * Server statement text for each version and the provider names the store accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal/PortalTestDb.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalRepositorySql.h"

namespace {

using PortalTest::TPortalDb;

// The store is built before any migration runs, so SchemaExists must report false until
// CreateSchema has been called.
TEST(PortalStoreSchema, CreatesTheUserModuleThenItsOwnDeferredModule) {
    TPortalDb db;
    TMervishPortalRepository store(&db.Connection, db.Clock());
    EXPECT_TRUE(TDbMigrator::Global().IsDeferred("MervishPortal"));
    EXPECT_FALSE(store.SchemaExists());

    // Migrating every module leaves the deferred one alone.
    std::string error;
    // ASSERT rather than EXPECT: if migrating fails, the later schema checks would only report
    // noise, so the test stops and prints the migrator's error text.
    ASSERT_TRUE(TDbMigrator::Global().Migrate(&db.Connection, error)) << error;
    EXPECT_FALSE(store.SchemaExists());

    store.CreateSchema();
    EXPECT_TRUE(store.SchemaExists());
    // The version check below expects exactly two rows for this module, which proves the repeated
    // call added no version and ran no step twice.
    store.CreateSchema();  // up to date: nothing runs again
    // group_concat over rows ordered by id joins them in the order they were written, so the
    // expected text fixes both the version numbers and their descriptions.
    EXPECT_EQ(db.Text("SELECT group_concat(wersja || ' ' || opis, '; ') FROM "
                      "(SELECT * FROM wersja_bazy WHERE modul = 'MervishPortal' ORDER BY id)"),
              "1 Velmora: sesje i blokada logowania po błędnych hasłach; "
              "2 Velmora: bilety logowania dwuetapowego");
    // The user module comes first.
    EXPECT_EQ(db.Text("SELECT modul FROM wersja_bazy ORDER BY id"), "Uzytkownicy");
    // The user table must exist once, created by the user module that CreateSchema runs before its
    // own steps.
    EXPECT_EQ(db.Text("SELECT COUNT(*) FROM sqlite_master WHERE name = 'uzytkownik'"), "1");
    // sqlite_master lists indexes as well as tables, so the two ix_ names confirm the indexes were
    // created alongside the three tables.
    for (const char* name : {"mervish_portal_sesja", "mervish_portal_logowanie", "mervish_portal_bilet",
                             "ix_mervish_portal_sesja_uzytkownik", "ix_mervish_portal_bilet_uzytkownik"})
        EXPECT_EQ(db.Text(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + name + "'"), "1")
            << name;
    // sqlite_master keeps the CREATE statement as it was executed, so any change to column order,
    // types, defaults or constraint names in the SQLite form breaks this comparison.
    EXPECT_EQ(
        db.Text("SELECT sql FROM sqlite_master WHERE name = 'mervish_portal_bilet'"),
        "CREATE TABLE mervish_portal_bilet (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, skrot_biletu "
        "VARCHAR(64) NOT NULL, id_uzytkownik INTEGER NOT NULL, login VARCHAR(50), znacznik_hasla "
        "VARCHAR(64), "
        "rodzaj SMALLINT NOT NULL, adres VARCHAR(64), utworzony TIMESTAMP NOT NULL, wazny_do TIMESTAMP NOT "
        "NULL, bledy INTEGER DEFAULT 0 NOT NULL, zuzyty SMALLINT DEFAULT 0 NOT NULL, CONSTRAINT "
        "uq_mervish_portal_bilet_skrot UNIQUE (skrot_biletu), CONSTRAINT ck_mervish_portal_bilet_rodzaj "
        "CHECK "
        "(rodzaj IN (1, 2)), CONSTRAINT ck_mervish_portal_bilet_zuzyty CHECK (zuzyty IN (0, 1)))");
    // The login-attempts table is also compared word for word; nieudane_proby defaults to 0 and
    // login is unique, so each login has at most one row.
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name = 'mervish_portal_logowanie'"),
              "CREATE TABLE mervish_portal_logowanie (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, login "
              "VARCHAR(50) NOT NULL, nieudane_proby INTEGER DEFAULT 0 NOT NULL, zablokowane_do TIMESTAMP, "
              "ostatnia_proba TIMESTAMP, CONSTRAINT uq_mervish_portal_logowanie_login UNIQUE (login))");
    // The constraints hold: a flag outside 0 and 1 and a second row of one token are refused.
    EXPECT_THROW(
        db.Connection.ExecSQL("INSERT INTO mervish_portal_sesja (skrot_tokenu, id_uzytkownik, utworzona, "
                              "ostatnia_aktywnosc, wygasa, zakonczona) VALUES ('a', 1, 0, 0, 0, 2)"),
        EDatabaseError);
    // zakonczona is left out so that its default 0 applies and passes the check; this row with
    // token 'a' also sets up the unique test that follows.
    db.Connection.ExecSQL(
        "INSERT INTO mervish_portal_sesja (skrot_tokenu, id_uzytkownik, utworzona, "
        "ostatnia_aktywnosc, wygasa) VALUES ('a', 1, 0, 0, 0)");
    // The same skrot_tokenu under another user id is refused, so the unique constraint covers the
    // token alone, not the token together with the user.
    EXPECT_THROW(
        db.Connection.ExecSQL("INSERT INTO mervish_portal_sesja (skrot_tokenu, id_uzytkownik, utworzona, "
                              "ostatnia_aktywnosc, wygasa) VALUES ('a', 2, 0, 0, 0)"),
        EDatabaseError);
}

// Creating mervish_portal_bilet beforehand makes version 2's CREATE TABLE fail while version 1
// succeeds. rfind(prefix, 0) returns 0 only when the message starts with the prefix, so the
// database's own error text may follow it.
TEST(PortalStoreSchema, AFailedStepRaisesTheRegistrysText) {
    TPortalDb db;
    db.Connection.ExecSQL("CREATE TABLE mervish_portal_bilet (id INTEGER)");
    TMervishPortalRepository store(&db.Connection, db.Clock());
    try {
        store.CreateSchema();
        // This line is reached only if CreateSchema returns normally, which counts as a failure
        // here.
        FAIL() << "no error";
    } catch (const EMervishPortalError& error) {
        EXPECT_EQ(
            error.Message().rfind("Aktualizacja struktury bazy danych przerwana na kroku MervishPortal v2 - "
                                  "Velmora: bilety logowania dwuetapowego: ",
                                  0),
            0u)
            << error.Message();
    }
    // The first step stays applied.
    EXPECT_EQ(db.Text("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'MervishPortal'"), "1");
}

// The connection is given a provider name but is never connected. The expected text shows the SQL
// Server forms of the same tables: IDENTITY keys, NVARCHAR and DATETIME2.
TEST(PortalStoreSchema, SqlServerStatementsAsText) {
    TUniConnection server;
    server.SetProviderName("SQL Server");
    EXPECT_EQ(
        MervishPortalSql::SchemaStatements(&server, 1),
        (std::vector<std::string>{
            "CREATE TABLE mervish_portal_sesja (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, skrot_tokenu "
            "NVARCHAR(64) NOT NULL, id_uzytkownik INTEGER NOT NULL, login NVARCHAR(50), znacznik_hasla "
            "NVARCHAR(64), id_firma INTEGER, adres NVARCHAR(64), utworzona DATETIME2 NOT NULL, "
            "ostatnia_aktywnosc DATETIME2 NOT NULL, wygasa DATETIME2 NOT NULL, zakonczona SMALLINT DEFAULT 0 "
            "NOT NULL, CONSTRAINT uq_mervish_portal_sesja_token UNIQUE (skrot_tokenu), CONSTRAINT "
            "ck_mervish_portal_sesja_zakonczona CHECK (zakonczona IN (0, 1)))",
            "CREATE INDEX ix_mervish_portal_sesja_uzytkownik ON mervish_portal_sesja (id_uzytkownik)",
            "CREATE TABLE mervish_portal_logowanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, login "
            "NVARCHAR(50) NOT NULL, nieudane_proby INTEGER DEFAULT 0 NOT NULL, zablokowane_do DATETIME2, "
            "ostatnia_proba DATETIME2, CONSTRAINT uq_mervish_portal_logowanie_login UNIQUE (login))",
        }));
    // Version 2 yields just the ticket table and its index, matching the split checked in the
    // first test: version 1 covers the sessions and logins, version 2 the tickets.
    EXPECT_EQ(
        MervishPortalSql::SchemaStatements(&server, 2),
        (std::vector<std::string>{
            "CREATE TABLE mervish_portal_bilet (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, skrot_biletu "
            "NVARCHAR(64) NOT NULL, id_uzytkownik INTEGER NOT NULL, login NVARCHAR(50), znacznik_hasla "
            "NVARCHAR(64), rodzaj SMALLINT NOT NULL, adres NVARCHAR(64), utworzony DATETIME2 NOT NULL, "
            "wazny_do "
            "DATETIME2 NOT NULL, bledy INTEGER DEFAULT 0 NOT NULL, zuzyty SMALLINT DEFAULT 0 NOT NULL, "
            "CONSTRAINT uq_mervish_portal_bilet_skrot UNIQUE (skrot_biletu), CONSTRAINT "
            "ck_mervish_portal_bilet_rodzaj CHECK (rodzaj IN (1, 2)), CONSTRAINT "
            "ck_mervish_portal_bilet_zuzyty "
            "CHECK (zuzyty IN (0, 1)))",
            "CREATE INDEX ix_mervish_portal_bilet_uzytkownik ON mervish_portal_bilet (id_uzytkownik)",
        }));
    // With true the insert returns the new id through OUTPUT INSERTED.id. :utworzona is bound
    // twice, so the creation time is also the first activity time, and zakonczona starts as the
    // literal 0.
    EXPECT_EQ(MervishPortalSql::InsertSessionSql(true),
              "INSERT INTO mervish_portal_sesja (skrot_tokenu, id_uzytkownik, login, znacznik_hasla, adres, "
              "utworzona, ostatnia_aktywnosc, wygasa, zakonczona) OUTPUT INSERTED.id VALUES (:skrot_tokenu, "
              ":id_uzytkownik, :login, :znacznik_hasla, :adres, :utworzona, :utworzona, :wygasa, 0)");
    // The error count bledy and the used flag zuzyty are written as literals 0, so the caller
    // binds neither.
    EXPECT_EQ(MervishPortalSql::InsertTicketSql(true),
              "INSERT INTO mervish_portal_bilet (skrot_biletu, id_uzytkownik, login, znacznik_hasla, rodzaj, "
              "adres, "
              "utworzony, wazny_do, bledy, zuzyty) OUTPUT INSERTED.id VALUES (:skrot_biletu, :id_uzytkownik, "
              ":login, :znacznik_hasla, :rodzaj, :adres, :utworzony, :wazny_do, 0, 0)");
    // With true the read carries the SQL Server hints UPDLOCK and HOLDLOCK, which hold an update
    // lock on the row until the transaction ends. With false, as the next check shows, it is a
    // plain SELECT.
    EXPECT_EQ(
        MervishPortalSql::SelectAttemptsForUpdateSql(true),
        "SELECT nieudane_proby, zablokowane_do FROM mervish_portal_logowanie WITH (UPDLOCK, HOLDLOCK) WHERE "
        "login = :login");
    EXPECT_EQ(MervishPortalSql::SelectAttemptsForUpdateSql(false),
              "SELECT nieudane_proby, zablokowane_do FROM mervish_portal_logowanie WHERE login = :login");
}

// Matching ignores letter case but not extra characters: a leading blank, a longer provider name
// and the empty name are all refused.
TEST(PortalStoreSchema, AcceptsOnlySqlServerAndSqlite) {
    for (const char* name : {"SQL Server", "sql server", "SQLite", "SQLITE"})
        EXPECT_TRUE(TMervishPortalRepository::IsSupportedProvider(name)) << name;
    for (const char* name : {"", "Oracle", "SQL Server Compact", " SQLite"})
        EXPECT_FALSE(TMervishPortalRepository::IsSupportedProvider(name)) << name;

    try {
        // A null connection is refused in the constructor with an EArgumentNilException before
        // anything else is checked.
        TMervishPortalRepository store(nullptr);
        FAIL() << "no error";
    } catch (const EArgumentNilException& error) {
        EXPECT_EQ(error.Message(), "Repozytorium Velmora wymaga połączenia z bazą danych.");
    }
    // The provider is checked when the store is constructed, and the message names the refused
    // provider as it was set.
    TUniConnection oracle;
    oracle.SetProviderName("Oracle");
    try {
        TMervishPortalRepository store(&oracle);
        FAIL() << "no error";
    } catch (const EMervishPortalError& error) {
        EXPECT_EQ(error.Message(), "Velmora działa na bazach SQL Server i SQLite (wybrano: Oracle).");
    }
}

}  // namespace
