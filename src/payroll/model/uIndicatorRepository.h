#pragma once
// TIndicatorRepository: the dated indicator values of the table wskaznik_wartosc (module "Wskazniki").
// Catalogue rows (zrodlo 1) are written only by the schema steps and the catalogue update; manual rows
// (zrodlo 2) are added, changed and deleted by users. A code and a day identify at most one row of either
// kind. Every call asks the database, except the value at a date while a hold is open (see THold). Runs on
// the thread that owns the connection.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "payroll/model/uIndicators.h"

class TDbMigrator;
class TUniConnection;
class TUniQuery;

// A row as read, with the instant its data_od holds (the day alone is the value's ValidFrom): another
// program may store one day of a code twice, in two forms. A cell that cannot be read is kept as its
// failure: one of data_od fails the lookups that read the row, any other only the lookup that chooses it.
struct TStoredIndicatorValue {
    TIndicatorValue Value;  // Id always; the rest when Fault is null
    int64_t From = 0;       // milliseconds of data_od, rounded
    std::exception_ptr Fault;
    bool DayRead = true;     // false: Fault is data_od's, and the row has no day
    bool DayIsText = false;  // data_od that cannot be read is a text (DayText), not a number
    std::string DayText;
};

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

// The statements whose text differs between the dialects. The lookup at a date reads the code's rows
// before the day after the date (on SQLite a bare date, so that every form of the days before passes).
std::string IndicatorSelectValidAtSql(TIndicatorSqlDialect dialect);
std::string IndicatorInsertSql(TIndicatorSqlDialect dialect);

class TIndicatorRepository {
public:
    struct THeldRows;

    // While a hold is alive, FindValidAt answers from each code's rows read once, at the code's first
    // lookup, instead of reading them every time; the last hold to end frees them, and every write of the
    // store makes the next lookup of a code read again. Holds nest: an inner one shares the outer one's rows,
    // except a fresh one, which reads its own and gives the outer ones theirs back when it ends (a
    // transaction's first lookup must not answer from rows read before it began). The holder keeps the
    // store alive and ends its holds in the reverse order of their start, on the store's thread.
    class THold {
    public:
        THold(TIndicatorRepository& store, bool fresh);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TIndicatorRepository& FStore;
        std::unique_ptr<THeldRows> FOuter;  // a fresh hold's set-aside rows of the holds around it
        bool FFresh;
    };

    // Raises EArgumentNilException "Repozytorium wskaźników wymaga połączenia z bazą danych." without a
    // connection and EIndicatorError for a provider other than "SQL Server" or "SQLite". The connection
    // is not owned and must outlive the store.
    explicit TIndicatorRepository(TUniConnection* connection);
    ~TIndicatorRepository();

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
    // The row of that code valid on the date's day, catalogue or manual, as ValueValidOn decides it from
    // the code's rows as read. Raises the conversion error of a row of the code whose day cannot be read
    // (when the lookup reads it) or of the chosen row's other cells; other codes' rows are never read.
    bool FindValidAt(std::string_view code, TDateTime date, TIndicatorValue& value) const;
    // The rows of the code, or every row for an empty code; by code, then newest day first.
    TIndicatorValues GetValues(std::string_view code = {}) const;
    int32_t ValueCount() const;
    // The writes of the store so far, finished or not: what was worked out from its values under a hold
    // stays good while this is unchanged.
    uint64_t Writes() const { return FRowsVersion; }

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
    // The held rows of the code, reading them first when the hold has not read them since the last write.
    const std::vector<TStoredIndicatorValue>& HeldRowsOf(const std::string& code) const;
    int32_t InsertRow(const TIndicatorValue& value);
    void CheckNoTransaction() const;
    int32_t SaveCatalogBody(const TIndicatorValues& values);

    TUniConnection* FConnection;
    TIndicatorSqlDialect FDialect;
    TClock FClock;
    int32_t FHolds = 0;
    std::unique_ptr<THeldRows> FHeld;  // while a hold is alive
    uint64_t FRowsVersion = 0;         // writes so far
};

// The row valid on the day among one code's rows as read, or null: a row's day is its instant rounded to
// the millisecond, then cut to the day (a time in a day's last half millisecond is the next day); of the
// rows whose day is not after the day, the latest instant holds, and of equal instants the higher id. The
// one rule of every lookup of a value at a date; SQL only narrows the rows it is given. A row whose day
// cannot be read raises its failure when the lookup's statement would read it (a number, or a text below
// the day after as a bare date): it might be the one. The chosen row's Fault is the caller's to raise.
const TStoredIndicatorValue* ValueValidOn(const std::vector<TStoredIndicatorValue>& rows, TDate day);
