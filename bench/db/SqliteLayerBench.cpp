// The database layer against the bare sqlite3 C API on the same file, in the same run: a SELECT by key and
// an INSERT inside a transaction, each made as the repositories make them (a new query object per
// statement), against one prepared statement reused.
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
#include <string_view>

#include "platform/db/UniQuery.h"

namespace {

constexpr int Rows = 10000;
const char* const SelectSql = "SELECT id, nazwisko, imie, data_urodzenia, pensja FROM osoba WHERE id = :id";
const char* const InsertSql =
    "INSERT INTO wpis (nazwisko, imie, data_urodzenia, pensja) VALUES (:nazwisko, :imie, :data_urodzenia, "
    ":pensja)";

struct TBenchDb {
    std::string Folder;
    std::string File;
    TUniConnection Layer;
    sqlite3* Bare = nullptr;
    sqlite3_stmt* BareSelect = nullptr;
    sqlite3_stmt* BareInsert = nullptr;

    TBenchDb() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        File = Folder + "/bench.db";
        Layer.SetProviderName("SQLite");
        Layer.SetDatabase(File);
        Layer.SpecificOptions().SetValue("ForceCreateDatabase", "True");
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
    }
    ~TBenchDb() {
        sqlite3_finalize(BareSelect);
        sqlite3_finalize(BareInsert);
        sqlite3_close_v2(Bare);
        Layer.Disconnect();
        std::filesystem::remove_all(Folder);
    }
};

TBenchDb& Db() {
    static TBenchDb db;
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

void LayerInsert(TDateTime born) {
    TUniQuery q(&Db().Layer);
    q.SetSQL(InsertSql);
    q.ParamByName("nazwisko").SetString("Nowak");
    q.ParamByName("imie").SetString("Anna");
    q.ParamByName("data_urodzenia").SetDateTime(born);
    q.ParamByName("pensja").SetCurrency(Money::FromUnits(52345000));
    q.ExecSQL();
}

void BareInsert() {
    sqlite3_stmt* stmt = Db().BareInsert;
    sqlite3_bind_text(stmt, 1, "Nowak", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "Anna", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, "1985-06-15 00:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 4, 5234.5);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
}

const TDateTime Born = EncodeDate(1985, 6, 15);

void LayerBegin() {
    Db().Layer.StartTransaction();
}
void LayerEnd() {
    Db().Layer.Rollback();
}
void BareBegin() {
    sqlite3_exec(Db().Bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}
void BareEnd() {
    sqlite3_exec(Db().Bare, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- Google Benchmark loops ------------------------------------------------------------------------------

void LayerSelectByKey(benchmark::State& state) {
    int key = 0;
    for (auto _ : state) LayerSelect(key++ % Rows + 1);
}

void BareSelectByKey(benchmark::State& state) {
    int key = 0;
    for (auto _ : state) BareSelect(key++ % Rows + 1);
}

void LayerInsertInTransaction(benchmark::State& state) {
    LayerBegin();
    for (auto _ : state) LayerInsert(Born);
    LayerEnd();
}

void BareInsertInTransaction(benchmark::State& state) {
    BareBegin();
    for (auto _ : state) BareInsert();
    BareEnd();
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
    };
    for (const auto& [name, function] : benchmarks) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, function);
        if (iterations > 0)
            b->Iterations(iterations);
        else if (std::string_view(name).ends_with("InsertInTransaction"))
            b->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);
        else
            b->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

// ---- paired rounds ---------------------------------------------------------------------------------------

constexpr int Rounds = 41;
constexpr int Batch = 2000;

// Nanoseconds for Batch statements; a transaction, when given, is begun before and ended after the timing
// (so every batch of INSERTs starts from the same table).
template <class FStatement>
double TimeBatch(FStatement statement, void (*begin)(), void (*end)()) {
    if (begin) begin();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Batch; ++i) statement(i);
    auto stop = std::chrono::steady_clock::now();
    if (end) end();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

template <class FLayer, class FBare>
void PrintPairedRatio(const char* name, FLayer layer, FBare bare, void (*layerBegin)(), void (*layerEnd)(),
                      void (*bareBegin)(), void (*bareEnd)()) {
    std::vector<double> ratios;
    TimeBatch(layer, layerBegin, layerEnd);  // warm both up
    TimeBatch(bare, bareBegin, bareEnd);
    for (int round = 0; round < Rounds; ++round) {
        double l = 0, b = 0;
        if (round % 2 == 0) {
            l = TimeBatch(layer, layerBegin, layerEnd);
            b = TimeBatch(bare, bareBegin, bareEnd);
        } else {
            b = TimeBatch(bare, bareBegin, bareEnd);
            l = TimeBatch(layer, layerBegin, layerEnd);
        }
        ratios.push_back(l / b);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-20s layer / bare = %.2f (median of %d paired rounds of %d statements; goal < 1.5)\n", name,
                ratios[ratios.size() / 2], Rounds, Batch);
}

void PrintPairedRatios() {
    PrintPairedRatio(
        "SelectByKey", [](int i) { LayerSelect(i % Rows + 1); }, [](int i) { BareSelect(i % Rows + 1); },
        nullptr, nullptr, nullptr, nullptr);
    PrintPairedRatio(
        "InsertInTransaction", [](int) { LayerInsert(Born); }, [](int) { BareInsert(); }, LayerBegin,
        LayerEnd, BareBegin, BareEnd);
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
    benchmark::RunSpecifiedBenchmarks();
    if (iterations == 0) PrintPairedRatios();
    benchmark::Shutdown();
    return 0;
}
