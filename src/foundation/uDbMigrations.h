#pragma once
// The schema vocabulary shared by every repository: connection kinds, per-provider column types,
// TableExists over a per-connection table cache (which also carries the migration registry's memo of
// modules found up to date), and the query shortcuts with named parameters. Every function may be called
// from any thread; the cache lock is never held while the database is asked.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

// Provider name equal to AProvider, ignoring case. A nil connection is no provider.
bool ConnectionProviderIs(const TUniConnection* AConnection, std::string_view AProvider);
// "SQL Server" with the option "SQL Server.Provider" (else "Provider"), trimmed, equal to "prCompact".
bool IsSqlCompactConnection(const TUniConnection* AConnection);
bool IsSqlServerConnection(const TUniConnection* AConnection);  // "SQL Server", not Compact
bool IsSQLiteConnection(const TUniConnection* AConnection);
// "SQL Server Compact" for a Compact connection, else the provider name as the connection has it.
std::string ConnectionProviderName(const TUniConnection* AConnection);

std::string SqlStringType(const TUniConnection* AConnection, int ALength);
std::string SqlTextType(const TUniConnection* AConnection);
std::string SqlDateTimeType(const TUniConnection* AConnection);
std::string SqlSmallIntType(const TUniConnection* AConnection);
std::string SqlIntegerType(const TUniConnection* AConnection);
// The whole definition of an auto-numbered primary key, to follow the column name.
std::string SqlIdentityPrimaryKey(const TUniConnection* AConnection, bool A64Bit);

// One column of a table definition: its name, its type and what follows the type ("NOT NULL",
// "DEFAULT 0 NOT NULL"...; empty for a nullable column without default).
struct TSqlColumn {
    std::string Name;
    std::string Type;
    std::string Tail;
};
// "CREATE TABLE <table> (<name> <type>[ <tail>], ..., CONSTRAINT <constraint>, ...)": the columns and
// then the constraints (each a name and its definition) separated by ", ".
std::string CreateTableSql(std::string_view ATable, const std::vector<TSqlColumn>& AColumns,
                           const std::vector<std::string>& AConstraints);

// Quotes, brackets and backticks removed, a schema prefix dropped, trimmed, upper case.
std::string TableNameKey(std::string_view ATableName);
// Whether the table or view exists. A table found is remembered until the cache is forgotten (schema
// step, connect, disconnect); one not found is asked for again. Raises EArgumentNilException
// "Sprawdzenie tabeli wymaga połączenia z bazą danych." for a nil connection; database errors propagate.
bool TableExists(TUniConnection* AConnection, std::string_view ATableName);

// A new query with the text and each named value given to the parameter of that name (names the text does
// not use are skipped; 8- and 16-bit integers become 32-bit). The caller owns it. Names and values of
// different counts raise EArgumentException.
std::unique_ptr<TUniQuery> NewParamQuery(TUniConnection* AConnection, std::string_view ASql,
                                         const std::vector<std::string>& ANames,
                                         const std::vector<TVariant>& AValues);
// The same, executed and freed.
void ExecParamSQL(TUniConnection* AConnection, std::string_view ASql,
                  const std::vector<std::string>& ANames = {}, const std::vector<TVariant>& AValues = {});

// Bracket one schema step: while one is open on a connection, TableExists asks the database every time.
void BeginSchemaChange(TUniConnection* AConnection);
void EndSchemaChange(TUniConnection* AConnection);
// The migration registry's memo of modules found up to date on a connection.
bool IsUpToDate(TUniConnection* AConnection, const std::string& AKey);
void MarkUpToDate(TUniConnection* AConnection, const std::vector<std::string>& AKeys);
// Removes from every connection's memo the keys that begin with ARegistryIdentity followed by "|".
void ForgetMigratorKeys(std::string_view ARegistryIdentity);
