// Accepting one leave against reading the person's items, in the same run. Saving an absence checks the
// person's contracts and absences, classifies the absence days twice, snapshots the approved results,
// writes, recalculates the open items of the year twice and checks the snapshot again; the baseline is
// GetPersonItems of the same person, which every one of those steps starts from.
//
// One person with 5 x 12 monthly items (2025 to 2029) on an SQLite file with the built-in indicators, the
// first four years approved and the last open; a second case adds a working civil-law bill a month in the
// open year. Each round saves the leave in a transaction and rolls it back, then reads the items; the
// median of the rounds' ratios is printed, so that load from other processes falls on both sides alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Format.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "payroll/benefits/uPayrollBonusSchema.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPayrollSchema.h"
#include "platform/db/UniConnection.h"
#include "users/uCompanyRepository.h"

namespace {

constexpr int FirstYear = 2025;
constexpr int Years = 5;
constexpr int OpenYear = FirstYear + Years - 1;
constexpr int Rounds = 21;

std::string Day(int year, int month, int day) {
    return "'" + FormatDateTime("yyyy-mm-dd hh:nn:ss", EncodeDate(year, month, day)) + "'";
}

// The payroll database of one person, with the indicator store and the repository over it.
struct TPersonDb {
    std::string Folder;
    TUniConnection Connection;
    std::unique_ptr<TIndicatorRepository> Indicators;
    std::unique_ptr<TIndicatorService> Service;
    std::unique_ptr<TPayrollRepository> Payroll;
    int Person = 0;

    explicit TPersonDb(bool AWithBills) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        Connection.SetProviderName("SQLite");
        Connection.SetDatabase(Folder + "/payroll.db");
        Connection.SpecificOptions().SetValue("SQLite.ForceCreateDatabase", "True");
        Connection.Connect();
        Indicators = std::make_unique<TIndicatorRepository>(&Connection);
        Indicators->CreateSchema();
        Service = std::make_unique<TIndicatorService>(Indicators.get());
        if (!Service->UpdateFromCatalog().Error.empty()) std::abort();
        Payroll = std::make_unique<TPayrollRepository>(
            &Connection, std::make_shared<TIndicatorPayrollRates>([this] { return Service.get(); }),
            std::make_shared<TIndicatorContractRates>([this] { return Service.get(); }));
        Payroll->CreateSchema();
        Seed(AWithBills);
    }
    ~TPersonDb() {
        Payroll.reset();
        Connection.Disconnect();
        std::filesystem::remove_all(Folder);
    }

    void Exec(const std::string& ASql) { Connection.ExecSQL(ASql); }
    int LastId() {
        TUniQuery q(&Connection);
        q.SetSQL("SELECT last_insert_rowid()");
        q.Open();
        return q.Fields(0).AsInteger();
    }

    void Seed(bool AWithBills) {
        Exec(
            "INSERT INTO firma (rodzaj, nazwa_skrocona, nazwa, nip) VALUES (1, 'Alfa', 'Alfa sp. z o.o.', "
            "'5260001246')");
        Exec(
            "INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (1, 'Jan', "
            "'Nowak', "
            "'90010112356', 'PL')");
        Person = LastId();
        Exec(
            Format("INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                   "data_rozpoczecia, stanowisko, etat_licznik, etat_mianownik, sposob_wynagrodzenia, "
                   "wynagrodzenie) "
                   "VALUES (1, %d, 'UP/1/2024', 3, %s, %s, 'Referent', 1, 1, 1, 7000)",
                   Person, Day(2024, 1, 1), Day(2024, 1, 1)));
        const int contract = LastId();
        for (int year = FirstYear; year < FirstYear + Years; ++year)
            for (int month = 1; month <= 12; ++month) {
                const TDate end = EndOfTheMonth(EncodeDate(year, month, 1));
                Exec(Format(
                    "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                    "'LP/%d/%d', %d, %d, %s, %d)",
                    month, year, year, month, Day(year, month, DayOf(end)), year < OpenYear ? 2 : 1));
                const int list = LastId();
                Exec(Format(
                    "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                    "okres_od, okres_do, etat_licznik, etat_mianownik) VALUES (%d, %d, %d, %s, %s, 1, 1)",
                    list, contract, Person, Day(year, month, 1), Day(year, month, DayOf(end))));
                Exec(Format(
                    "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, "
                    "zus, "
                    "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', 7000, 1, "
                    "1, 1, 1, 1, 0)",
                    LastId()));
            }
        if (AWithBills) {
            TCivilContract c;
            c.CompanyId = 1;
            c.PersonId = Person;
            c.Kind = ckMandate;
            c.Number = Format("UZ/1/%d", OpenYear);
            c.ConclusionDate = EncodeDate(OpenYear, 1, 2);
            c.StartDate = EncodeDate(OpenYear, 1, 2);
            c.Subject = "Prace biurowe";
            c.Amount = Money(800);
            Payroll->Persons().SaveContract(c, "bench");
            for (int month = 1; month <= 12; ++month) {
                TContractBill b;
                b.ContractId = c.Id;
                b.Number = Format("R/%d/%d", month, OpenYear);
                b.IssueDate = EncodeDate(OpenYear, month, 20);
                b.PaymentDate = b.IssueDate;
                b.Gross = Money(800);
                Payroll->Persons().SaveBill(b, "bench");
            }
        }
        // Bring the open year's items to their calculated state, as the program keeps them.
        Payroll->RecalculatePerson(Person, 0, false);
    }

    void AcceptLeave() {
        Connection.StartTransaction();
        TAbsence leave =
            TAbsence::Make(1, Person, akLeave, EncodeDate(OpenYear, 6, 9), EncodeDate(OpenYear, 6, 13));
        Payroll->SaveAbsence(leave, "bench");
        Connection.Rollback();
    }
    void ReadItems() { benchmark::DoNotOptimize(Payroll->GetPersonItems(Person)); }
};

TPersonDb& Db(bool AWithBills) {
    static TPersonDb plain(false), withBills(true);
    return AWithBills ? withBills : plain;
}

void AcceptLeave(benchmark::State& state) {
    TPersonDb& db = Db(state.range(0) != 0);
    for (auto _ : state) db.AcceptLeave();
}

void PersonItems(benchmark::State& state) {
    TPersonDb& db = Db(state.range(0) != 0);
    for (auto _ : state) db.ReadItems();
}

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintPairedRatio(bool AWithBills, const char* AName) {
    TPersonDb& db = Db(AWithBills);
    db.AcceptLeave();  // warm both up
    db.ReadItems();
    std::vector<double> accept, read, ratios;
    for (int round = 0; round < Rounds; ++round) {
        const double a = Milliseconds([&] { db.AcceptLeave(); });
        const double r = Milliseconds([&] { db.ReadItems(); });
        accept.push_back(a);
        read.push_back(r);
        ratios.push_back(a / r);
    }
    std::printf("%s: accept p50 = %.2f ms, GetPersonItems p50 = %.2f ms, accept / items read = %.1f\n", AName,
                Median(accept), Median(read), Median(ratios));
}

}  // namespace

BENCHMARK(AcceptLeave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PersonItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-log-XXXXXX").string();
    const std::string logFolder = mkdtemp(pattern.data());
    SetLogFolder(logFolder);
    SetLogToDatabase(false);
    RegisterIndicatorMigrations(TDbMigrator::Global());
    RegisterCompanyMigrations(TDbMigrator::Global());
    RegisterCivilContractMigrations(TDbMigrator::Global());
    RegisterPayrollMigrations(TDbMigrator::Global());
    RegisterPayrollBonusMigrations(TDbMigrator::Global());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintPairedRatio(false, "one person, 5 x 12 items");
    PrintPairedRatio(true, "with a working bill a month");
    benchmark::Shutdown();
    std::filesystem::remove_all(logFolder);
    return 0;
}
