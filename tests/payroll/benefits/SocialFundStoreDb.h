#pragma once
// The bonus store's test database with the social fund tables and a fund store over the same payroll
// repository, and seeds for work-time changes, fund years and entries written as plain SQL.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/Format.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/benefits/uSocialFundSchema.h"
#include "BonusStoreDb.h"

// The fund's schema steps join the global registry once per test program.
inline void RegisterSocialFundMigrationsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterSocialFundMigrations(TDbMigrator::Global()); });
}

class SocialFundStoreDb : public BonusStoreDb {
protected:
    void SetUp() override {
        RegisterSocialFundMigrationsOnce();
        BonusStoreDb::SetUp();
        Fund = std::make_unique<TSocialFundRepository>(Payroll.get());
    }
    void TearDown() override {
        Fund.reset();
        BonusStoreDb::TearDown();
    }

    // The contract's work time from `from` ("yyyy-mm-dd") on.
    void WorkTime(int32_t contract, const std::string& from, int numerator, int denominator) {
        Exec(Format("INSERT INTO umowa_o_prace_zmiana (id_umowa_o_prace, obowiazuje_od, stanowisko, etat_licznik, "
                    "etat_mianownik, wynagrodzenie) VALUES (%d, '%s 00:00:00', 'Referent', %d, %d, 5000)",
                    contract, from, numerator, denominator));
    }
    // A stored fund year of company 1.
    void StoredYear(int32_t year, bool creates, const std::string& writeOff, const std::string& opening = "0") {
        Exec(Format("INSERT INTO zfss_rok (id_firma, rok, tworzy_fundusz, podstawa, odpis_na_etat, etaty, zwiekszenia, "
                    "saldo_poczatkowe, wersja) VALUES (1, %d, %d, 0, %s, 0, 0, %s, 0)",
                    year, creates ? 1 : 0, writeOff, opening));
    }
    // An entry of company 1 (kind 1 transfer, 2 income, 3 expense).
    void StoredEntry(int32_t year, int kind, const std::string& date, const std::string& amount) {
        Exec(Format("INSERT INTO zfss_zapis (id_firma, rok, rodzaj, data_zapisu, kwota) VALUES (1, %d, %d, '%s "
                    "00:00:00', %s)",
                    year, kind, date, amount));
    }

    // A benefit type of the company and its id.
    int32_t StoredType(const std::string& name, int32_t company = 1) {
        Exec(Format("INSERT INTO zfss_rodzaj (id_firma, nazwa, wersja) VALUES (%d, '%s', 0)", company, name));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // A grant of the type to the person, paid in the year's June (form code as stored), and its id.
    int32_t StoredGrant(int32_t type, int32_t person, int32_t payYear, const std::string& amount = "300",
                        int form = 1, int32_t company = 1) {
        Exec(Format("INSERT INTO zfss_swiadczenie (id_firma, id_zfss_rodzaj, id_umowa_wykonawca, forma, kwota, "
                    "data_przyznania, rok_wyplaty, miesiac_wyplaty, wersja) VALUES (%d, %d, %d, %d, %s, '%d-06-01 "
                    "00:00:00', %d, 6, 0)",
                    company, type, person, form, amount, payYear, payYear));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }

    // The payroll error's message of the call, "" when it passed.
    static std::string RefusalOf(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<TSocialFundRepository> Fund;
};
