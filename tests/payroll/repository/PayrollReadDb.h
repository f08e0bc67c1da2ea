#pragma once
// The payroll test database with short ways to seed the rows the reading operations look at: persons with
// their names, and days written as the store writes them.
#include <string>

#include "PayrollStoreDb.h"
#include "core/Format.h"

inline TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// A day as stored: "yyyy-mm-dd 00:00:00" in quotes, or NULL for 0.
inline std::string Sql(TDate ADay) {
    return ADay == 0 ? "NULL" : "'" + FormatDateTime("yyyy-mm-dd hh:nn:ss", ADay) + "'";
}

class PayrollReadDb : public PayrollStoreDb {
protected:
    // A person of the company with the names; each call its own PESEL.
    int32_t AddNamedPerson(const std::string& ALast, const std::string& AFirst, int32_t ACompany = 1) {
        const std::string pesel = "9001011" + std::to_string(1000 + ++FPeselCounter);
        Exec(
            Format("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (%d, "
                   "'%s', '%s', "
                   "'%s', 'PL')",
                   ACompany, AFirst, ALast, pesel));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // An employment contract with the working-time columns given (system 1 basic, 2 equivalent); end 0 for
    // an open-ended one.
    void AddContract(int32_t AId, int32_t APerson, TDate AStart, TDate AEnd, int32_t ACompany = 1,
                     int32_t ASystem = 1, int32_t APeriod = 1, int32_t ALimitedNight = 0,
                     int32_t ANumerator = 1, int32_t ADenominator = 1) {
        Exec(Format(
            "INSERT INTO umowa_o_prace (id, id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
            "data_rozpoczecia, data_zakonczenia, stanowisko, sposob_wynagrodzenia, etat_licznik, "
            "etat_mianownik, "
            "system_czasu_pracy, okres_rozliczeniowy, praca_nocna_8) VALUES (%d, %d, %d, 'UP/%d/2024', 1, "
            "%s, %s, "
            "%s, 'Referent', 1, %d, %d, %d, %d, %d)",
            AId, ACompany, APerson, AId, Sql(AStart), Sql(AStart), Sql(AEnd), ANumerator, ADenominator,
            ASystem, APeriod, ALimitedNight));
    }
    int32_t LastId() { return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()")); }

private:
    int FPeselCounter = 0;
};
