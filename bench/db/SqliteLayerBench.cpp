// The database layer against the bare sqlite3 C API on the same file, in the same run: a SELECT by key, an
// INSERT inside a transaction and a one-statement UPDATE in autocommit (as the portal's session write on
// every request), each made as the repositories make them (a new query object per statement), against one
// prepared statement reused. The writes run twice: on a file in SQLite's rollback journal and on one in WAL
// (the connection option JournalMode=jmWAL), the bare side on the same file in the same mode.
//
// Google Benchmark reports the time per statement of each loop. The ratios come from paired rounds: each
// round times a batch of layer statements and a batch of bare ones back to back (in alternating order),
// and the median of the rounds' ratios is printed, so that load from other processes, which comes and goes
// over seconds, falls on both sides of each ratio alike.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/db/UniQuery.h"

namespace {

constexpr int Rows = 10000;
const char* const SelectSql = "SELECT id, nazwisko, imie, data_urodzenia, pensja FROM osoba WHERE id = :id";
const char* const InsertSql =
    "INSERT INTO wpis (nazwisko, imie, data_urodzenia, pensja) VALUES (:nazwisko, :imie, :data_urodzenia, "
    ":pensja)";
const char* const UpdateSql =
    "UPDATE osoba SET data_urodzenia = :data_urodzenia, pensja = :pensja WHERE id = :id";

struct TBenchDb {
    std::string Folder;
    std::string File;
    TUniConnection Layer;
    sqlite3* Bare = nullptr;
    sqlite3_stmt* BareSelect = nullptr;
    sqlite3_stmt* BareInsert = nullptr;
    sqlite3_stmt* BareUpdate = nullptr;

    // journalMode: the connection option's value, empty for SQLite's default rollback journal. The file
    // keeps a WAL mode, so the bare connection opened after the layer's runs in the same mode.
    explicit TBenchDb(const char* journalMode) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        File = Folder + "/bench.db";
        Layer.SetProviderName("SQLite");
        Layer.SetDatabase(File);
        Layer.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        if (*journalMode) Layer.SpecificOptions().SetValue("JournalMode", journalMode);
        Layer.Connect();
        Layer.ExecSQL(
            "CREATE TABLE osoba (id INTEGER PRIMARY KEY, nazwisko VARCHAR(50), imie VARCHAR(50), "
            "data_urodzenia TIMESTAMP, pensja REAL)");
        Layer.ExecSQL(
            "CREATE TABLE wpis (id INTEGER PRIMARY KEY, nazwisko VARCHAR(50), imie VARCHAR(50), "
            "data_urodzenia TIMESTAMP, pensja REAL)");
        Layer.StartTransaction();
        for (int i = 1; i <= Rows; ++i)
            Layer.ExecSQL(
                "INSERT INTO osoba VALUES (:id, :n, :i, :d, :p)",
                {TVariant(i), TVariant("Kowalski"), TVariant("Jan"),
                 TVariant::FromDateTime(EncodeDate(1980, 1, 1) + i % 9000), TVariant(Money(4000 + i))});
        Layer.Commit();
        sqlite3_open_v2(File.c_str(), &Bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(Bare, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(Bare, SelectSql, -1, &BareSelect, nullptr);
        sqlite3_prepare_v2(Bare, InsertSql, -1, &BareInsert, nullptr);
        sqlite3_prepare_v2(Bare, UpdateSql, -1, &BareUpdate, nullptr);
        if (!SameMode(journalMode)) std::abort();
    }
    ~TBenchDb() {
        sqlite3_finalize(BareSelect);
        sqlite3_finalize(BareInsert);
        sqlite3_finalize(BareUpdate);
        sqlite3_close_v2(Bare);
        Layer.Disconnect();
        std::filesystem::remove_all(Folder);
    }
    // Whether both connections run in the journal mode asked for.
    bool SameMode(const char* journalMode) {
        const char* expected = *journalMode ? "wal" : "delete";
        TUniQuery q(&Layer);
        q.SetSQL("PRAGMA journal_mode");
        q.Open();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Bare, "PRAGMA journal_mode", -1, &stmt, nullptr);
        bool same =
            sqlite3_step(stmt) == SQLITE_ROW &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == expected &&
            q.Fields(0).AsString() == expected;
        sqlite3_finalize(stmt);
        return same;
    }
};

TBenchDb& Db() {
    static TBenchDb db("");
    return db;
}
TBenchDb& WalDb() {
    static TBenchDb db("jmWAL");
    return db;
}

// ---- one statement each way ------------------------------------------------------------------------------

void LayerSelect(int key) {
    TUniQuery q(&Db().Layer);
    q.SetSQL(SelectSql);
    q.ParamByName("id").SetInteger(key);
    q.Open();
    benchmark::DoNotOptimize(q.FieldByName("id").AsInteger());
    benchmark::DoNotOptimize(q.FieldByName("nazwisko").AsString());
    benchmark::DoNotOptimize(q.FieldByName("imie").AsString());
    benchmark::DoNotOptimize(q.FieldByName("data_urodzenia").AsDateTime());
    benchmark::DoNotOptimize(q.FieldByName("pensja").AsCurrency());
}

void BareSelect(int key) {
    sqlite3_stmt* stmt = Db().BareSelect;
    sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id"), key);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))));
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))));
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, 4));
    }
    sqlite3_reset(stmt);
}

const TDateTime Born = EncodeDate(1985, 6, 15);

void LayerInsert(TBenchDb& db) {
    TUniQuery q(&db.Layer);
    q.SetSQL(InsertSql);
    q.ParamByName("nazwisko").SetString("Nowak");
    q.ParamByName("imie").SetString("Anna");
    q.ParamByName("data_urodzenia").SetDateTime(Born);
    q.ParamByName("pensja").SetCurrency(Money::FromUnits(52345000));
    q.ExecSQL();
}

void BareInsert(TBenchDb& db) {
    sqlite3_stmt* stmt = db.BareInsert;
    sqlite3_bind_text(stmt, 1, "Nowak", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "Anna", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, "1985-06-15 00:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 4, 5234.5);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
}

void LayerUpdate(TBenchDb& db, int key) {
    TUniQuery q(&db.Layer);
    q.SetSQL(UpdateSql);
    q.ParamByName("data_urodzenia").SetDateTime(Born);
    q.ParamByName("pensja").SetCurrency(Money::FromUnits(52345000));
    q.ParamByName("id").SetInteger(key);
    q.ExecSQL();
}

void BareUpdate(TBenchDb& db, int key) {
    sqlite3_stmt* stmt = db.BareUpdate;
    sqlite3_bind_text(stmt, 1, "1985-06-15 00:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 2, 5234.5);
    sqlite3_bind_int(stmt, 3, key);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
}

// A transaction around a batch of INSERTs, rolled back after, so every batch starts from the same table.
void LayerBegin(TBenchDb& db) {
    db.Layer.StartTransaction();
}
void LayerEnd(TBenchDb& db) {
    db.Layer.Rollback();
}
void BareBegin(TBenchDb& db) {
    sqlite3_exec(db.Bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}
void BareEnd(TBenchDb& db) {
    sqlite3_exec(db.Bare, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- Google Benchmark loops ------------------------------------------------------------------------------
// One function per measured loop, so that callgrind can be pointed at each by name.

void LayerSelectByKey(benchmark::State& state) {
    int key = 0;
    for (auto _ : state) LayerSelect(key++ % Rows + 1);
}

void BareSelectByKey(benchmark::State& state) {
    int key = 0;
    for (auto _ : state) BareSelect(key++ % Rows + 1);
}

void LayerInserts(benchmark::State& state, TBenchDb& db) {
    LayerBegin(db);
    for (auto _ : state) LayerInsert(db);
    LayerEnd(db);
}
void BareInserts(benchmark::State& state, TBenchDb& db) {
    BareBegin(db);
    for (auto _ : state) BareInsert(db);
    BareEnd(db);
}
void LayerUpdates(benchmark::State& state, TBenchDb& db) {
    int key = 0;
    for (auto _ : state) LayerUpdate(db, key++ % Rows + 1);
}
void BareUpdates(benchmark::State& state, TBenchDb& db) {
    int key = 0;
    for (auto _ : state) BareUpdate(db, key++ % Rows + 1);
}

void LayerInsertInTransaction(benchmark::State& state) {
    LayerInserts(state, Db());
}
void BareInsertInTransaction(benchmark::State& state) {
    BareInserts(state, Db());
}
void LayerInsertInTransactionWal(benchmark::State& state) {
    LayerInserts(state, WalDb());
}
void BareInsertInTransactionWal(benchmark::State& state) {
    BareInserts(state, WalDb());
}
void LayerAutocommitUpdate(benchmark::State& state) {
    LayerUpdates(state, Db());
}
void BareAutocommitUpdate(benchmark::State& state) {
    BareUpdates(state, Db());
}
void LayerAutocommitUpdateWal(benchmark::State& state) {
    LayerUpdates(state, WalDb());
}
void BareAutocommitUpdateWal(benchmark::State& state) {
    BareUpdates(state, WalDb());
}

// Median of five runs each. With a fixed count of iterations (for counting instructions under callgrind,
// see count-instructions.sh) one run each.
void Register(int iterations) {
    using TFunction = void (*)(benchmark::State&);
    const std::pair<const char*, TFunction> benchmarks[] = {
        {"LayerSelectByKey", LayerSelectByKey},
        {"BareSelectByKey", BareSelectByKey},
        {"LayerInsertInTransaction", LayerInsertInTransaction},
        {"BareInsertInTransaction", BareInsertInTransaction},
        {"LayerInsertInTransactionWal", LayerInsertInTransactionWal},
        {"BareInsertInTransactionWal", BareInsertInTransactionWal},
        {"LayerAutocommitUpdate", LayerAutocommitUpdate},
        {"BareAutocommitUpdate", BareAutocommitUpdate},
        {"LayerAutocommitUpdateWal", LayerAutocommitUpdateWal},
        {"BareAutocommitUpdateWal", BareAutocommitUpdateWal},
    };
    for (const auto& [name, function] : benchmarks) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, function);
        if (iterations > 0)
            b->Iterations(iterations);
        else if (std::string_view(name).find("InsertInTransaction") != std::string_view::npos)
            b->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);
        else if (std::string_view(name).find("AutocommitUpdate") != std::string_view::npos)
            b->Iterations(500)->Repetitions(5)->ReportAggregatesOnly(true);  // each waits for the disk
        else
            b->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

// ---- paired rounds ---------------------------------------------------------------------------------------

constexpr int Rounds = 41;

// One side of a pair: a statement (given its number in the batch) and what comes around a batch.
struct TSide {
    std::function<void(int)> Statement;
    std::function<void()> Begin = [] {};
    std::function<void()> End = [] {};
};

// Nanoseconds for `batch` statements; Begin and End stay outside the timing.
double TimeBatch(const TSide& side, int batch) {
    side.Begin();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) side.Statement(i);
    auto stop = std::chrono::steady_clock::now();
    side.End();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

// An autocommit write waits for the disk (syncs per commit), so its batches are smaller: the rounds, not
// the batch, average out the other processes' load. Prints the median ratio; answers the median time of a
// bare statement in nanoseconds.
double PrintPairedRatio(const char* name, const TSide& layer, const TSide& bare, int batch) {
    std::vector<double> ratios, bareTimes;
    TimeBatch(layer, batch);  // warm both up
    TimeBatch(bare, batch);
    for (int round = 0; round < Rounds; ++round) {
        double l = 0, b = 0;
        if (round % 2 == 0) {
            l = TimeBatch(layer, batch);
            b = TimeBatch(bare, batch);
        } else {
            b = TimeBatch(bare, batch);
            l = TimeBatch(layer, batch);
        }
        ratios.push_back(l / b);
        bareTimes.push_back(b / batch);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    std::printf("%-28s layer / bare = %.2f (median of %d paired rounds of %d statements; goal < 1.5)\n", name,
                ratios[ratios.size() / 2], Rounds, batch);
    return bareTimes[bareTimes.size() / 2];
}

void PrintPairedRatios() {
    PrintPairedRatio("SelectByKey", {[](int i) { LayerSelect(i % Rows + 1); }},
                     {[](int i) { BareSelect(i % Rows + 1); }}, 2000);
    double updateNs[2] = {};
    for (TBenchDb* db : {&Db(), &WalDb()}) {
        const bool wal = db == &WalDb();
        PrintPairedRatio(
            wal ? "InsertInTransactionWal" : "InsertInTransaction",
            {[db](int) { LayerInsert(*db); }, [db] { LayerBegin(*db); }, [db] { LayerEnd(*db); }},
            {[db](int) { BareInsert(*db); }, [db] { BareBegin(*db); }, [db] { BareEnd(*db); }}, 2000);
        updateNs[wal] = PrintPairedRatio(wal ? "AutocommitUpdateWal" : "AutocommitUpdate",
                                         {[db](int i) { LayerUpdate(*db, i % Rows + 1); }},
                                         {[db](int i) { BareUpdate(*db, i % Rows + 1); }}, wal ? 400 : 100);
    }
    std::printf("%-28s rollback journal / WAL = %.2f (bare statement, %.0f / %.0f ns; the disk decides)\n",
                "AutocommitUpdate", updateNs[0] / updateNs[1], updateNs[0], updateNs[1]);
}

// "--iterations=N", taken out of the arguments before the benchmark library sees them; 0 when absent.
int TakeIterations(int& argc, char** argv) {
    int iterations = 0;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i > 0 && arg.starts_with("--iterations="))
            iterations = std::atoi(argv[i] + 13);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return iterations;
}

}  // namespace

int main(int argc, char** argv) {
    int iterations = TakeIterations(argc, argv);
    benchmark::Initialize(&argc, argv);
    Register(iterations);
    Db();  // the tables are filled before anything is measured
    WalDb();
    benchmark::RunSpecifiedBenchmarks();
    if (iterations == 0) PrintPairedRatios();
    benchmark::Shutdown();
    return 0;
}
