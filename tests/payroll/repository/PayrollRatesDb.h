/*
 * Builds a payroll test fixture whose indicator module is filled with built-in values, so
 * repository reads compute sickness bases, benefit payers and leave pay with real payroll and
 * contract rates. SetUp opens the base database, then the indicators, then a TPayrollReads on the
 * same connection whose rate providers ask the indicator service at each call. TearDown drops that
 * repository before the database closes. The helpers write contracts, absences, schedule days,
 * work records and leave adjustments as raw SQL, and read rows or stored records back.
 */
#pragma once
// The payroll test database with the indicator module filled with the built-in values, so that sickness
// bases, benefit payers and leave pay are computed with the real payroll and contract rates; a repository
// that opens the reads the item calculation uses, and short ways to store contracts, absences and days.
#include <initializer_list>
#include <memory>
#include <string>

#include "PayrollReadDb.h"
#include "core/Format.h"
#include "payroll/contracts/BuiltInIndicatorsDb.h"

// The payroll repository with the steps of the item calculation within reach.
class TPayrollReads : public TPayrollRepository {
public:
    using TPayrollRepository::TPayrollRepository;
    using TPayrollRepository::CheckLeaveLimits;
    using TPayrollRepository::ComputeAbsenceDays;
    using TPayrollRepository::FillScheduleHours;
    using TPayrollRepository::LeaveEquivalent;
    using TPayrollRepository::MinutesToHours;
    using TPayrollRepository::SicknessBaseMonths;
};

// Lets tests write amounts as decimal text.
inline Money Amount(const char* text) {
    return Money::Parse(text);
}

class PayrollRatesDb : public PayrollReadDb {
protected:
    void SetUp() override {
        PayrollReadDb::SetUp();
        // Must run before UseRates. The provider lambdas read Service.get() at each call, so they
        // see whatever Service holds at that moment.
        OpenBuiltInIndicators(Db, Indicators, Service);
        UseRates(std::make_shared<TIndicatorPayrollRates>([this] { return Service.get(); }),
                 std::make_shared<TIndicatorContractRates>([this] { return Service.get(); }));
    }
    void TearDown() override {
        // Reads keeps a pointer to Db, so it is destroyed before the base TearDown closes the
        // database.
        Reads.reset();
        PayrollReadDb::TearDown();
        ResetLogSettings();
    }

    void UseRates(IPayrollRatesProviderPtr APayroll, IContractRatesProviderPtr AContract) {
        Reads = std::make_unique<TPayrollReads>(&Db, std::move(APayroll), std::move(AContract));
        // The clock returns the fixture's Time at every call, so a test that changes Time also
        // moves the repository's clock.
        Reads->SetClock([this] { return Time; });
    }

    int Person(int company = 1, const std::string& last = "Nowak") { return AddNamedPerson(last, "Jan", company); }

    struct ContractSpec {
        TDate Start = 0;
        TDate End = 0;
        bool Hourly = false;
        const char* Salary = "6000";
        const char* Rate = "0";
        int Numerator = 1;
        int Denominator = 1;
        int Company = 1;
    };
    // Each call gets the number UP/n/2025 from FContracts. rodzaj is 2 when an end day is given
    // and 3 otherwise. An hourly contract stores method 2 and salary "0". Salary and Rate go in
    // unquoted as numeric literals. Returns the new id.
    int EmploymentContract(int person, const ContractSpec& c) {
        ++FContracts;
        Exec(Format("INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                    "data_rozpoczecia, data_zakonczenia, stanowisko, etat_licznik, etat_mianownik, "
                    "sposob_wynagrodzenia, wynagrodzenie, stawka_godzinowa) VALUES (%d, %d, 'UP/%d/2025', %d, %s, %s, "
                    "%s, 'Referent', %d, %d, %d, %s, %s)",
                    c.Company, person, FContracts, c.End != 0 ? 2 : 3, Sql(c.Start), Sql(c.Start),
                    Sql(c.End), c.Numerator, c.Denominator, c.Hourly ? 2 : 1,
                    std::string(c.Hourly ? "0" : c.Salary), std::string(c.Rate)));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // Always writes to company 1. base is inserted as raw SQL, so it must be a numeric literal.
    int Absence(int person, TAbsenceKind kind, TDate from, TDate to, const char* base = "0") {
        Exec(Format("INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, podstawa, "
                    "wersja) VALUES (1, %d, %d, %s, %s, %s, 0)",
                    person, AbsenceKindCode(kind), Sql(from), Sql(to), std::string(base)));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    void ScheduleDay(int person, TDate day, TScheduleDayKind kind, int start = 0, int minutes = 0) {
        Exec(Format("INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, minuty) "
                    "VALUES (1, %d, %s, %d, %d, %d)",
                    person, Sql(day), ScheduleDayKindCode(kind), start, minutes));
    }
    void WorkRecord(int person, TDate day, int start, int minutes) {
        Exec(Format("INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, poczatek, minuty) "
                    "VALUES (1, %d, %s, %d, %d)",
                    person, Sql(day), start, minutes));
    }
    void LeaveAdjustment(int person, int year, const char* hours, const std::string& note = "korekta") {
        Exec(Format("INSERT INTO urlop_korekta (id_firma, id_umowa_wykonawca, rok, godziny, opis) VALUES "
                    "(1, %d, %d, %s, '%s')",
                    person, year, std::string(hours), note));
    }
    // The rows of the statements as text: every field followed by "|", a line per row.
    std::string RowsText(std::initializer_list<const char*> ASqls) {
        // Every statement's rows are joined into one text, so one comparison can check several
        // tables at once.
        std::string text;
        for (const char* sql : ASqls) {
            TUniQuery q(&Db);
            q.SetSQL(sql);
            for (q.Open(); !q.Eof(); q.Next()) {
                for (int i = 0; i < q.FieldCount(); ++i) text += q.Fields(i).AsString() + "|";
                text += "\n";
            }
        }
        return text;
    }
    // The stored contract as the repository reads it.
    TEmploymentContract StoredContract(int id) {
        TEmploymentContract c;
        // EXPECT rather than ASSERT: a missing row fails the test but still returns a
        // default-constructed contract.
        EXPECT_TRUE(Reads->FindContract(id, c));
        return c;
    }
    // The stored absence as the repository reads it.
    TAbsence StoredAbsence(int id) {
        TAbsence a;
        EXPECT_TRUE(Reads->FindAbsence(id, a));
        return a;
    }

    std::unique_ptr<TIndicatorRepository> Indicators;
    std::unique_ptr<TIndicatorService> Service;
    std::unique_ptr<TPayrollReads> Reads;

private:
    // Counts contracts for each fixture instance and keeps their numbers distinct.
    int FContracts = 0;
};
