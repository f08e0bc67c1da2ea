#pragma once
// The payroll test database with the built-in rates, for grants that become pay components when the payroll
// repository recalculates a person's items: payroll lists and whole-month items of a contract seeded as
// plain SQL.
#include <string>

#include "core/Format.h"
#include "payroll/repository/PayrollRatesDb.h"

class GrantPayComponentDb : public PayrollRatesDb {
protected:
    // A payroll list of company 1 (state 1 open, 2 approved) and its id.
    int List(const std::string& number, int year, int month, TDate paid, int state = 1) {
        Exec(Format(
            "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, '%s', %d, "
            "%d, %s, %d)",
            number, year, month, Sql(paid), state));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // The contract's item for the whole month on the list, and its id.
    int ItemOn(int list, int contract, int year, int month) {
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, okres_od, "
            "okres_do, etat_licznik, etat_mianownik) SELECT %d, id, id_umowa_wykonawca, %s, %s, 1, 1 FROM "
            "umowa_o_prace WHERE id = %d",
            list, Sql(D(year, month, 1)), Sql(EndOfTheMonth(D(year, month, 1))), contract));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
};
