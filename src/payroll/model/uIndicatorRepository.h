#pragma once
// TIndicatorRepository: the dated indicator values of the table wskaznik_wartosc (module "Wskazniki").
// Catalogue rows (zrodlo 1) are written only by the schema steps and the catalogue update; manual rows
// (zrodlo 2) are added, changed and deleted by users. A code and a day identify at most one row of either
// kind. No cache: every call asks the database. Runs on the thread that owns the connection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "payroll/model/uIndicators.h"

class TDbMigrator;
class TUniConnection;
class TUniQuery;

struct TStoredIndicatorValue;

enum TIndicatorSqlDialect : uint8_t { idSqlServer, idSQLite };

// Registers the schema steps of the module "Wskazniki": 1 creates the table, 2 writes the eight tax limits
// of 2025 and 2026 that are missing. Called once per process by the registration of all modules.
void RegisterIndicatorMigrations(TDbMigrator& migrator);

// The schema steps themselves, run by the registry inside the step's transaction.
// Raises EIndicatorError for a provider other than "SQL Server" and "SQLite", then creates the table.
void CreateIndicatorTableV1(TUniConnection* connection);
// Inserts each of the eight tax limits whose code and day are not stored yet.
void SeedIndicatorTaxLimitsV2(TUniConnection* connection);
// The CREATE TABLE statement with the column types of the connection's provider.
std::string IndicatorCreateTableSql(const TUniConnection* connection);

// The statements whose text differs between the dialects; the lookup at a date runs one statement per
// range of the index its dialect sorts the stored forms into.
std::vector<std::string> IndicatorSelectValidAtSql(TIndicatorSqlDialect dialect);
std::string IndicatorInsertSql(TIndicatorSqlDialect dialect);

class TIndicatorRepository {
public:
    // Raises EArgumentNilException "Repozytorium wskaźników wymaga połączenia z bazą danych." without a
    // connection and EIndicatorError for a provider other than "SQL Server" or "SQLite". The connection
    // is not owned and must outlive the store.
    explicit TIndicatorRepository(TUniConnection* connection);

    // "SQL Server" and "SQLite", ignoring case.
    static bool IsSupportedProvider(std::string_view providerName);

    TUniConnection* Connection() const { return FConnection; }
    TIndicatorSqlDialect Dialect() const { return FDialect; }
    // The time written into data_wprowadzenia; the local system clock unless replaced.
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock clock);

    bool SchemaExists() const;
    // Migrates the module "Wskazniki" with the process-wide registry; raises EIndicatorError with the
    // registry's message on failure.
    void CreateSchema();

    // Each clears the out value first and leaves it empty when nothing is found. Codes are normalised.
    bool FindById(int32_t id, TIndicatorValue& value) const;
    // The row of that code starting on exactly that day.
    bool FindValue(std::string_view code, TDate day, TIndicatorValue& value) const;
    // The row of that code with the latest day not after the date, catalogue or manual.
    bool FindValidAt(std::string_view code, TDateTime date, TIndicatorValue& value) const;
    // The rows of the code, or every row for an empty code; by code, then newest day first.
    TIndicatorValues GetValues(std::string_view code = {}) const;
    int32_t ValueCount() const;

    // Validates and inserts or changes a manual value (joining any open transaction); the argument
    // becomes the row as stored. Raises EIndicatorError before writing when the value is invalid, its id
    // is gone or belongs to a catalogue row, or another row holds its code and day.
    void SaveManual(TIndicatorValue& value);
    // Deletes a manual value; EIndicatorError for a missing id or a catalogue row.
    void Delete(int32_t id);
    // Inserts, in one transaction of its own, the catalogue values whose code and day no row holds yet;
    // returns how many. Refused inside an open transaction; an invalid value writes nothing. A database
    // failure is retried once, then raised as EIndicatorError.
    int32_t SaveCatalogValues(const TIndicatorValues& values);
    // Rewrites amount and legal act of the stored catalogue rows of the values' codes and days, in one
    // transaction of its own; manual rows are never touched. Returns the rows changed.
    int32_t UpdateCatalogValues(const TIndicatorValues& values);

private:
    // Binds "kod", "data_od" and "data_do" (the day after a window) where the statement has them.
    void BindRange(TUniQuery& query, const std::string& code, TDate before, TDate dayAfter) const;
    // The rows of a statement binding "kod", "data_od" and "data_do".
    std::vector<TStoredIndicatorValue> ReadRows(std::string_view sql, const std::string& code, TDate before,
                                                TDate dayAfter) const;
    // The code's rows whose data_od, in whatever form it is stored, is that day.
    std::vector<TStoredIndicatorValue> DayRows(const std::string& code, TDate day) const;
    bool FindFirst(std::string_view sql, const TIndicatorValue& key, TIndicatorValue& value) const;
    int32_t InsertRow(const TIndicatorValue& value);
    void CheckNoTransaction() const;
    int32_t SaveCatalogBody(const TIndicatorValues& values);

    TUniConnection* FConnection;
    TIndicatorSqlDialect FDialect;
    TClock FClock;
};
