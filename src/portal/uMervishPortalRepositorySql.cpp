/*
 * Builds the SQL text the portal's session store runs: the schema steps as CREATE TABLE and CREATE
 * INDEX statements whose column types come from the connection's dialect helpers, and the insert
 * and locking-select statements that differ only on SQL Server. CreateTable assembles column
 * definitions and then appends the named constraints. SessionsAndLockOut and Tickets each return
 * the ordered statement list for one schema version, and SchemaStatements chooses between them.
 * The insert builders splice IdClause between the column list and VALUES, because SQL Server's
 * OUTPUT clause must sit there. Every call builds fresh strings, and nothing is shared between
 * calls.
 */
#include "portal/uMervishPortalRepositorySql.h"

#include "core/Text.h"
#include "foundation/uDbMigrations.h"

namespace MervishPortalSql {

namespace {

// One column definition for CreateTable; Constraint must be a non-null C string, because
// CreateTable dereferences it to test for emptiness.
struct TColumn {
    const char* Name;
    std::string Type;
    const char* Constraint;  // "" for none
};

// "CREATE TABLE <table> (<column> <type>[ <constraint>], ..., <named constraints>)".
std::string CreateTable(std::string_view table, const std::vector<TColumn>& columns,
                        const std::vector<std::string>& constraints) {
    std::vector<std::string> parts;
    for (const TColumn& column : columns) {
        std::string part = std::string(column.Name) + " " + column.Type;
        // For example, {"bledy", "INTEGER", "DEFAULT 0 NOT NULL"} becomes "bledy INTEGER DEFAULT 0
        // NOT NULL", while an empty constraint adds no trailing space.
        if (*column.Constraint) part += std::string(" ") + column.Constraint;
        parts.push_back(part);
    }
    // The table-level constraints are appended after every column definition, in the order given.
    parts.insert(parts.end(), constraints.begin(), constraints.end());
    return "CREATE TABLE " + std::string(table) + " (" + JoinStrings(parts, ", ") + ")";
}

// Schema step 1; the index statement comes after its table's CREATE TABLE, because it refers to
// that table.
std::vector<std::string> SessionsAndLockOut(const TUniConnection* c) {
    // Each dialect type is asked for once and reused by every column that shares it.
    const std::string text64 = SqlStringType(c, 64), text50 = SqlStringType(c, 50);
    const std::string integer = SqlIntegerType(c), stamp = SqlDateTimeType(c);
    return {
        CreateTable("mervish_portal_sesja",
                    {{"id", SqlIdentityPrimaryKey(c, false), ""},
                     {"skrot_tokenu", text64, "NOT NULL"},
                     {"id_uzytkownik", integer, "NOT NULL"},
                     {"login", text50, ""},
                     {"znacznik_hasla", text64, ""},
                     {"id_firma", integer, ""},
                     {"adres", text64, ""},
                     {"utworzona", stamp, "NOT NULL"},
                     {"ostatnia_aktywnosc", stamp, "NOT NULL"},
                     {"wygasa", stamp, "NOT NULL"},
                     {"zakonczona", SqlSmallIntType(c), "DEFAULT 0 NOT NULL"}},
                    {"CONSTRAINT uq_mervish_portal_sesja_token UNIQUE (skrot_tokenu)",
                     "CONSTRAINT ck_mervish_portal_sesja_zakonczona CHECK (zakonczona IN (0, 1))"}),
        "CREATE INDEX ix_mervish_portal_sesja_uzytkownik ON mervish_portal_sesja (id_uzytkownik)",
        CreateTable("mervish_portal_logowanie",
                    {{"id", SqlIdentityPrimaryKey(c, false), ""},
                     {"login", text50, "NOT NULL"},
                     {"nieudane_proby", integer, "DEFAULT 0 NOT NULL"},
                     {"zablokowane_do", stamp, ""},
                     {"ostatnia_proba", stamp, ""}},
                    {"CONSTRAINT uq_mervish_portal_logowanie_login UNIQUE (login)"}),
    };
}

// Schema step 2; as in step 1, the index follows the table it indexes.
std::vector<std::string> Tickets(const TUniConnection* c) {
    const std::string text64 = SqlStringType(c, 64), integer = SqlIntegerType(c);
    const std::string smallInt = SqlSmallIntType(c), stamp = SqlDateTimeType(c);
    return {
        CreateTable("mervish_portal_bilet",
                    {{"id", SqlIdentityPrimaryKey(c, false), ""},
                     {"skrot_biletu", text64, "NOT NULL"},
                     {"id_uzytkownik", integer, "NOT NULL"},
                     {"login", SqlStringType(c, 50), ""},
                     {"znacznik_hasla", text64, ""},
                     {"rodzaj", smallInt, "NOT NULL"},
                     {"adres", text64, ""},
                     {"utworzony", stamp, "NOT NULL"},
                     {"wazny_do", stamp, "NOT NULL"},
                     {"bledy", integer, "DEFAULT 0 NOT NULL"},
                     {"zuzyty", smallInt, "DEFAULT 0 NOT NULL"}},
                    {"CONSTRAINT uq_mervish_portal_bilet_skrot UNIQUE (skrot_biletu)",
                     "CONSTRAINT ck_mervish_portal_bilet_rodzaj CHECK (rodzaj IN (1, 2))",
                     "CONSTRAINT ck_mervish_portal_bilet_zuzyty CHECK (zuzyty IN (0, 1))"}),
        "CREATE INDEX ix_mervish_portal_bilet_uzytkownik ON mervish_portal_bilet (id_uzytkownik)",
    };
}

// On SQL Server the insert hands back the generated id as a result row; elsewhere the empty text
// leaves a plain INSERT.
std::string IdClause(bool sqlServer) {
    return sqlServer ? " OUTPUT INSERTED.id" : "";
}

}  // namespace

// Any version other than 1 or 2, such as 0 or 3, yields an empty list, meaning no statements.
std::vector<std::string> SchemaStatements(const TUniConnection* connection, int version) {
    if (version == 1) return SessionsAndLockOut(connection);
    if (version == 2) return Tickets(connection);
    return {};
}

// :utworzona is bound to both utworzona and ostatnia_aktywnosc, so a new session's last activity
// equals its creation time; zakonczona starts at the literal 0, and id_firma is not in the column
// list, so it stays NULL.
std::string InsertSessionSql(bool sqlServer) {
    return "INSERT INTO mervish_portal_sesja (skrot_tokenu, id_uzytkownik, login, znacznik_hasla, adres, "
           "utworzona, ostatnia_aktywnosc, wygasa, zakonczona)" +
           IdClause(sqlServer) +
           " VALUES (:skrot_tokenu, :id_uzytkownik, :login, :znacznik_hasla, :adres, :utworzona, :utworzona, "
           ":wygasa, 0)";
}

// bledy and zuzyty are written as literal zeros rather than parameters, so every new ticket starts
// with no errors and unused.
std::string InsertTicketSql(bool sqlServer) {
    return "INSERT INTO mervish_portal_bilet (skrot_biletu, id_uzytkownik, login, znacznik_hasla, rodzaj, "
           "adres, "
           "utworzony, wazny_do, bledy, zuzyty)" +
           IdClause(sqlServer) +
           " VALUES (:skrot_biletu, :id_uzytkownik, :login, :znacznik_hasla, :rodzaj, :adres, :utworzony, "
           ":wazny_do, 0, 0)";
}

// On SQL Server, UPDLOCK with HOLDLOCK keeps the read row, or the key range where it would be,
// locked until the transaction ends, so two concurrent failures for one login cannot both read the
// same count. Other dialects get a plain SELECT.
std::string SelectAttemptsForUpdateSql(bool sqlServer) {
    return std::string("SELECT nieudane_proby, zablokowane_do FROM mervish_portal_logowanie") +
           (sqlServer ? " WITH (UPDLOCK, HOLDLOCK)" : "") + " WHERE login = :login";
}

}  // namespace MervishPortalSql
