#pragma once
// The payroll test database with the built-in indicators and short ways to build what the approved-results
// guard looks at: lists, whole-month items whose net pay is marked -1 until a recalculation stores it,
// items frozen on an approved list with their calculated results, and the refusal text of a write.
#include <functional>
#include <string>

#include "PayrollRatesDb.h"

class PayrollGuardDb : public PayrollRatesDb {
protected:
    // A list of the company for the month, paid on ADay (the month's last day when 0).
    int List(int year, int month, TDate day = 0, int company = 1) {
        if (day == 0) day = EndOfTheMonth(D(year, month, 1));
        Exec(Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan, wersja) VALUES "
                    "(%d, 'LP/%d/%d', %d, %d, %s, 1, 0)",
                    company, month, year, year, month, Sql(day)));
        return LastId();
    }
    // The contract's item of the list's whole month with its automatic basic pay row.
    int ItemOn(int list, int contract) {
        Exec(Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                    "okres_od, okres_do, etat_licznik, etat_mianownik, do_wyplaty) SELECT l.id, u.id, "
                    "u.id_umowa_wykonawca, date(l.rok || '-' || substr('0' || l.miesiac, -2) || '-01') || "
                    "' 00:00:00', date(l.rok || '-' || substr('0' || l.miesiac, -2) || '-01', '+1 month', "
                    "'-1 day') || ' 00:00:00', 1, 1, -1 FROM lista_plac l, umowa_o_prace u WHERE l.id = %d AND "
                    "u.id = %d",
                    list, contract));
        const int item = LastId();
        Exec(Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, "
                    "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', 0, 1, 1, 1, "
                    "1, 1, 0)",
                    item));
        return item;
    }
    // Calculates the person's open items and then approves the list, so its results are frozen as stored.
    void Approve(int list, int person) {
        Reads->RecalculatePerson(person, 0, true);
        Exec(Format("UPDATE lista_plac SET stan = 2 WHERE id = %d", list));
    }
    // A column of the item in grosz.
    int64_t ItemGrosz(int item, const std::string& column) {
        return Scalar(Format("SELECT CAST(ROUND(%s * 100) AS INTEGER) FROM lista_plac_pozycja WHERE id = %d",
                             column, item));
    }
    // The message of the payroll error the call raises; "" when it passes.
    std::string Refusal(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
};
