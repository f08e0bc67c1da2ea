#pragma once
// The payroll test database with a bonus store over its payroll repository, and seeds for persons,
// contracts, payroll lists, items, pay components, bonus types and grants written as plain SQL.
#include <memory>
#include <string>

#include "core/Format.h"
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/PayrollStoreDb.h"

class BonusStoreDb : public PayrollStoreDb {
protected:
    void SetUp() override {
        PayrollStoreDb::SetUp();
        Bonus = std::make_unique<TPayrollBonusRepository>(Payroll.get());
    }
    void TearDown() override {
        Bonus.reset();
        PayrollStoreDb::TearDown();
    }

    // A person of the company, surname as given.
    int32_t Person(int32_t company, const std::string& surname, const std::string& pesel) {
        Exec(Format("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (%d, 'Jan', "
                    "'%s', '%s', 'PL')",
                    company, surname, pesel));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // An employment contract from `start` ("yyyy-mm-dd"), open-ended when `end` is empty.
    int32_t Contract(int32_t person, const std::string& start, const std::string& end = "") {
        Exec(Format("INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                    "data_rozpoczecia, data_zakonczenia, stanowisko, sposob_wynagrodzenia) VALUES (1, %d, 'UP/%d', 3, "
                    "'%s 00:00:00', '%s 00:00:00', %s, 'Referent', 1)",
                    person, ++FContracts, start, start, end.empty() ? std::string("NULL") : "'" + end + " 00:00:00'"));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // A payroll list of company 1 (state 1 open, 2 approved).
    int32_t List(const std::string& number, int32_t year, int32_t month, int32_t state, int32_t company = 1) {
        Exec(Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (%d, '%s', %d, "
                    "%d, '%d-%.2d-28 00:00:00', %d)",
                    company, number, year, month, year, month, state));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    int32_t Item(int32_t list, int32_t contract, int32_t person) {
        Exec(Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES (%d, "
                    "%d, %d)",
                    list, contract, person));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // A pay component of the kind made from row `source`.
    void Component(int32_t item, TPayComponentKind kind, int32_t source, const std::string& amount) {
        Exec(Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, id_zrodla) VALUES "
                    "(%d, %d, 'Premia', %s, %d)",
                    item, PayComponentKindCode(kind), amount, source));
    }
    // A grant row of the type for the person, May 2024.
    int32_t Grant(int32_t type, int32_t person, int32_t company = 1) {
        Exec(Format("INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, "
                    "rok_wyplaty, miesiac_wyplaty, kwota) VALUES (%d, %d, %d, '2024-05-01 00:00:00', '2024-05-31 "
                    "00:00:00', 2024, 5, 250)",
                    company, type, person));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }

    // An active amount type of company 1, not yet stored.
    static TBonusType AmountType(const std::string& name) {
        TBonusType t;
        t.CompanyId = 1;
        t.Name = name;
        t.Kind = bkDiscretionary;
        t.Period = bnpNone;
        t.Method = bmAmount;
        t.Value = Money(250);
        t.Zus = true;
        t.Pit = true;
        t.Active = true;
        return t;
    }
    TBonusType Saved(TBonusType t, const std::string& user = "anna") {
        Bonus->SaveBonusType(t, user);
        return t;
    }

    std::unique_ptr<TPayrollBonusRepository> Bonus;

private:
    int FContracts = 0;
};
