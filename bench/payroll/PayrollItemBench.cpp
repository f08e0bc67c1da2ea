// One person's year of payroll items against the rate reads they need, in the same run. An accepted leave
// recalculates every open item of the person: each item is prepared (absences, overtime, night work) and
// calculated gross to net (PPK, an alimony title) in payment order, the year-to-date figures carried from
// item to item. Each item needs two TIndicatorPayrollRates::RatesOn calls over the indicator store (the
// payroll month's first day and the payment date); those reads are the reference, over an SQLite store
// filled with the built-in values.
//
// Google Benchmark reports the time of a year on each side. The ratio comes from paired rounds: each round
// times a year of calculation and the year's 24 rate reads back to back (in alternating order), and the
// median of the rounds' ratios is printed, so that load from other processes falls on both sides alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/uDbMigrator.h"
#include "foundation/uLogger.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/model/uPayrollCalc.h"
#include "payroll/model/uPayrollCalendar.h"
#include "payroll/model/uPayrollPrepare.h"
#include "platform/db/UniConnection.h"

namespace {

constexpr int Year = 2025;
constexpr int Months = 12;
constexpr int Rounds = 41;

// An indicator store in a temporary folder, filled with the built-in values.
struct TRateStore {
    std::string Folder;
    TUniConnection Connection;
    std::unique_ptr<TIndicatorRepository> Repository;
    std::unique_ptr<TIndicatorService> Service;
    std::unique_ptr<TIndicatorPayrollRates> Rates;

    TRateStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        SetLogFolder(Folder);
        SetLogToDatabase(false);
        RegisterIndicatorMigrations(TDbMigrator::Global());
        Connection.SetProviderName("SQLite");
        Connection.SetDatabase(Folder + "/indicators.db");
        Connection.SpecificOptions().SetValue("SQLite.ForceCreateDatabase", "True");
        Connection.Connect();
        Repository = std::make_unique<TIndicatorRepository>(&Connection);
        Repository->CreateSchema();
        Service = std::make_unique<TIndicatorService>(Repository.get());
        if (!Service->UpdateFromCatalog().Error.empty()) std::abort();
        Rates = std::make_unique<TIndicatorPayrollRates>([this] { return Service.get(); });
    }
    ~TRateStore() {
        Connection.Disconnect();
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};

TRateStore& Store() {
    static TRateStore store;
    return store;
}

// The person's year: a monthly contract with a raise in June, sickness in February and November (the
// employer's 33 days run out, the benefit follows, paid by the payer), leave in July, overtime and night
// hours every month, PPK and an alimony title.
struct TPersonYear {
    TEmploymentContract Contract;
    std::vector<TEmploymentChange> Changes;
    TContractPerson Person;
    TPersonStatement Statement;
    std::vector<TPayrollItem> Items;
    std::vector<TPayrollPrepareInput> Inputs;
    std::vector<TPayrollRates> MonthRates;
    std::vector<TPayrollRates> PaymentRates;
    TPpkRates Ppk;
    TDeductionRequest Alimony;

    TPersonYear() {
        Contract = TEmploymentContract::Make(1, 7, EncodeDate(2019, 4, 1));
        Contract.Id = 5;
        Contract.Position = "Specjalista do spraw kadr i płac";
        Contract.MonthlySalary = Money(6000);
        TEmploymentChange raise;
        raise.Id = 1;
        raise.ContractId = 5;
        raise.ValidFrom = EncodeDate(Year, 6, 1);
        raise.Position = Contract.Position;
        raise.WorkTimeNumerator = raise.WorkTimeDenominator = 1;
        raise.MonthlySalary = Money(6600);
        Changes = {raise};
        Person.Id = 7;
        Person.BirthDate = EncodeDate(1985, 5, 10);
        Statement.Pit2 = p2Twelfth;
        Ppk.Active = true;
        Ppk.EmployeeBasic = Money(2);
        Ppk.EmployerBasic = Money::FromUnits(15000);
        Alimony.Title.Id = 1;
        Alimony.Title.Kind = dkAlimony;
        Alimony.Title.Creditor = "Komornik Sądowy";
        Alimony.Title.Reference = "KM 12/25";
        Alimony.Title.MonthlyAmount = Money(800);
        const std::vector<TAbsenceDay> days = AbsenceDays();
        for (int m = 1; m <= Months; ++m) {
            TPayroll list = TPayroll::Make(1, Year, m);
            list.Id = m;
            TPayrollItem item = TPayrollItem::Make(list, Contract);
            item.Overtime50 = Money(6);
            item.NightHours = Money(4);
            Items.push_back(item);
            MonthRates.push_back(Store().Rates->RatesOn(list.MonthStart()));
            PaymentRates.push_back(Store().Rates->RatesOn(list.PaymentDate));
            TPayrollPrepareInput input;
            input.AbsenceDays = days;
            input.MinimumWage = MonthRates.back().MinimumWage;
            input.PayerPaysBenefits = true;
            Inputs.push_back(std::move(input));
        }
    }

    static std::vector<TAbsenceDay> AbsenceDays() {
        const std::vector<TAbsence> absences = {
            TAbsence::Make(1, 7, akSickness, EncodeDate(Year, 2, 10), EncodeDate(Year, 2, 21)),
            TAbsence::Make(1, 7, akLeave, EncodeDate(Year, 7, 7), EncodeDate(Year, 7, 18)),
            TAbsence::Make(1, 7, akSickness, EncodeDate(Year, 11, 3), EncodeDate(Year, 11, 28)),
        };
        TSicknessSettings settings;
        settings.BirthDate = EncodeDate(1985, 5, 10);
        settings.Periods = {{EncodeDate(2019, 4, 1), 0, false}};
        std::vector<TAbsenceDay> days = TAbsenceCalc::Classify(absences, settings);
        for (auto& day : days) {
            day.Base = Money(5200);
            day.DailyPay = day.Pay == apPaidLeave ? Money(12) : DailyAbsencePay(day.Base, day.Rate);
            day.Hours = IsWorkingDay(day.Date) ? Money(8) : Money();
        }
        return days;
    }
};

TPersonYear& PersonYear() {
    static TPersonYear year;
    return year;
}

// What the next item of the year finds done by the ones before it.
void Carry(TPayrollCalcContext& context, const TPayrollItem& item) {
    context.YearPensionBaseBefore += item.PensionBase;
    context.YearTaxBaseBefore += item.TaxBase;
    context.YearCopyrightCostsBefore += item.CopyrightCosts;
    context.YearExemptBefore += item.ExemptRevenue;
    context.YearSocialExemptBefore += item.SocialExempt;
    context.YearStandardCostsBefore += item.Costs - item.CopyrightCosts;
    context.PpkEmployerIncome = item.PpkEmployerTotal();
    for (auto& request : context.Deductions)
        request.DeductedBefore += DeductedForTitle(item.Deductions, request.Title.Id);
}

// Prepares and calculates the twelve items in order, as a recalculation of the person does; answers the
// year's net pay.
Money CalculateYear(TPersonYear& y) {
    TPayrollCalcContext context;
    context.Ppk = y.Ppk;
    context.Deductions = {y.Alimony};
    Money net;
    for (int m = 0; m < Months; ++m) {
        TPayrollItem& item = y.Items[m];
        PreparePayrollItem(item, y.Contract, y.Changes, y.Inputs[m]);
        item.Calculate(y.Contract, y.Person, y.Statement, context, y.MonthRates[m], y.PaymentRates[m]);
        Carry(context, item);
        net += item.Net;
    }
    return net;
}

// The two rate reads of every item of the year.
void ReadYearRates(const TPersonYear& y) {
    for (const auto& item : y.Items) {
        TPayrollRates month = Store().Rates->RatesOn(EncodeDate(item.Year, item.Month, 1));
        TPayrollRates payment = Store().Rates->RatesOn(item.PaymentDate);
        benchmark::DoNotOptimize(month);
        benchmark::DoNotOptimize(payment);
    }
}

void CalculationOfAYear(benchmark::State& state) {
    TPersonYear& y = PersonYear();
    for (auto _ : state) benchmark::DoNotOptimize(CalculateYear(y));
}

void RateReadsOfAYear(benchmark::State& state) {
    const TPersonYear& y = PersonYear();
    for (auto _ : state) ReadYearRates(y);
}

double Nanoseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void PrintPairedRatio() {
    TPersonYear& y = PersonYear();
    const auto calculation = [&y] { benchmark::DoNotOptimize(CalculateYear(y)); };
    const auto reads = [&y] { ReadYearRates(y); };
    calculation();  // warm both up
    reads();
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        double c = 0, r = 0;
        if (round % 2 == 0) {
            c = Nanoseconds(calculation);
            r = Nanoseconds(reads);
        } else {
            r = Nanoseconds(reads);
            c = Nanoseconds(calculation);
        }
        ratios.push_back(c / r);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("calculation / rate reads = %.3f (median of %d paired rounds of %d items; goal < 0.25)\n",
                ratios[ratios.size() / 2], Rounds, Months);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("CalculationOfAYear", CalculationOfAYear)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("RateReadsOfAYear", RateReadsOfAYear)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    PersonYear();  // the store is filled and the rates read before anything is measured
    benchmark::RunSpecifiedBenchmarks();
    PrintPairedRatio();
    benchmark::Shutdown();
    ResetLogSettings();
    return 0;
}
