// The database layer against the bare sqlite3 C API on the same file, in the same run: a SELECT by key and
// an INSERT inside a transaction, each made as the repositories make them (a new query object per
// statement), against one prepared statement reused. Prints the layer / bare ratio of each pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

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
            "data_urodzenia "
            "TIMESTAMP, pensja REAL)");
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
    }
    ~TBenchDb() {
        sqlite3_close_v2(Bare);
        Layer.Disconnect();
        std::filesystem::remove_all(Folder);
    }
};

TBenchDb& Db() {
    static TBenchDb db;
    return db;
}

void LayerSelectByKey(benchmark::State& state) {
    TUniConnection& c = Db().Layer;
    int key = 0;
    for (auto _ : state) {
        TUniQuery q(&c);
        q.SetSQL(SelectSql);
        q.ParamByName("id").SetInteger(key++ % Rows + 1);
        q.Open();
        benchmark::DoNotOptimize(q.FieldByName("id").AsInteger());
        benchmark::DoNotOptimize(q.FieldByName("nazwisko").AsString());
        benchmark::DoNotOptimize(q.FieldByName("imie").AsString());
        benchmark::DoNotOptimize(q.FieldByName("data_urodzenia").AsDateTime());
        benchmark::DoNotOptimize(q.FieldByName("pensja").AsCurrency());
    }
}

void BareSelectByKey(benchmark::State& state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(Db().Bare, SelectSql, -1, &stmt, nullptr);
    int key = 0;
    for (auto _ : state) {
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":id"), key++ % Rows + 1);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))));
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))));
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 4));
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

void LayerInsertInTransaction(benchmark::State& state) {
    TUniConnection& c = Db().Layer;
    c.StartTransaction();
    TDateTime born = EncodeDate(1985, 6, 15);
    for (auto _ : state) {
        TUniQuery q(&c);
        q.SetSQL(InsertSql);
        q.ParamByName("nazwisko").SetString("Nowak");
        q.ParamByName("imie").SetString("Anna");
        q.ParamByName("data_urodzenia").SetDateTime(born);
        q.ParamByName("pensja").SetCurrency(Money::FromUnits(52345000));
        q.ExecSQL();
    }
    c.Rollback();
}

void BareInsertInTransaction(benchmark::State& state) {
    sqlite3* db = Db().Bare;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, InsertSql, -1, &stmt, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, "Nowak", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "Anna", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, "1985-06-15 00:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 4, 5234.5);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
}

// Medians of five runs each, so that a busy machine disturbs the ratio less.
BENCHMARK(LayerSelectByKey)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BareSelectByKey)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LayerInsertInTransaction)->Iterations(200000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BareInsertInTransaction)->Iterations(200000)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the time per iteration of each run so the ratios can be printed after the console report.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") Times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* pair : {"SelectByKey", "InsertInTransaction"}) {
        auto layer = reporter.Times.find(std::string("Layer") + pair);
        auto bare = reporter.Times.find(std::string("Bare") + pair);
        if (layer != reporter.Times.end() && bare != reporter.Times.end())
            std::printf("%-20s layer / bare = %.2f (goal < 1.5)\n", pair, layer->second / bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
