#pragma once
// The rated payroll test database with what the tests of a guarded write need: lists, items whose net pay
// is marked -1 so that a recalculation shows, the refusal text of a call, and a person's month of work.
#include <functional>
#include <string>

#include "PayrollRatesDb.h"
#include "payroll/model/uPayrollCalendar.h"

class PayrollWriteDb : public PayrollRatesDb {
protected:
    // "LP/<month>/<year>" of the company paid on the day; approved when asked.
    int List(int year, int month, TDate paid, bool approved = false, int company = 1) {
        Exec(Format(
            "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan, wersja) VALUES "
            "(%d, 'LP/%d/%d', %d, %d, %s, %d, 0)",
            company, month, year, year, month, Sql(paid), approved ? 2 : 1));
        return LastId();
    }
    // The contract's whole-month item with its automatic basic pay row and its net pay marked -1.
    int ItemOn(int list, int contract, int year, int month, const char* basic = "0") {
        Exec(
            Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                   "okres_od, okres_do, etat_licznik, etat_mianownik, do_wyplaty) SELECT %d, id, "
                   "id_umowa_wykonawca, %s, %s, 1, 1, -1 FROM umowa_o_prace WHERE id = %d",
                   list, Sql(D(year, month, 1)), Sql(EndOfTheMonth(D(year, month, 1))), contract));
        const int item = LastId();
        Exec(Format(
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, "
            "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', %s, 1, 1, 1, "
            "1, 1, 0)",
            item, std::string(basic)));
        return item;
    }
    // The item of the month on a new list paid on the month's last day.
    int MonthItem(int contract, int year, int month, bool approved = false, const char* basic = "0") {
        const int list = List(year, month, EndOfTheMonth(D(year, month, 1)), approved);
        return ItemOn(list, contract, year, month, basic);
    }
    int64_t Net(int item) {
        return Scalar(Format("SELECT do_wyplaty FROM lista_plac_pozycja WHERE id = %d", item));
    }
    // The payroll rows as text.
    std::string PayrollRows() {
        return RowsText(
            {"SELECT * FROM lista_plac_pozycja ORDER BY id",
             "SELECT id_lista_plac_pozycja, rodzaj, nazwa, kwota, kolejnosc FROM lista_plac_skladnik "
             "ORDER BY id_lista_plac_pozycja, kolejnosc, id"});
    }
    // The message of the EPayrollError the call raised; "" when it passed.
    static std::string Refusal(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
    // Eight hours from 8:00 on every working day of the month, days off otherwise.
    void FullMonthSchedule(int person, int year, int month) {
        for (TDate day = D(year, month, 1); day <= EndOfTheMonth(D(year, month, 1)); day += 1)
            if (IsWorkingDay(day))
                ScheduleDay(person, day, sdkWork, 480, 480);
            else
                ScheduleDay(person, day, sdkFree);
    }
    // "80000" a month crosses the yearly pension limit in April: a higher March moves April's base. Open
    // items January to March, April's on an approved list; everyone calculated as stored. The contract's id.
    int PensionLimitYear(int person, int& april) {
        const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "80000"});
        for (int month = 1; month <= 3; ++month) MonthItem(contract, 2025, month);
        april = MonthItem(contract, 2025, 4, true, "80000");
        Reads->RecalculatePerson(person, 0, true);
        return contract;
    }
    static std::string GuardText(const std::string& ANumber) {
        return Format(
            "Zmiana zmienia wyliczenie zatwierdzonej listy płac %s (składki lub zaliczka pracownika, wpłaty "
            "PPK "
            "albo potrącenia) - najpierw cofnij zatwierdzenie listy %s.",
            ANumber, ANumber);
    }
};
