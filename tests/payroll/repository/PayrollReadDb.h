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
    int32_t LastId() { return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()")); }

private:
    int FPeselCounter = 0;
};
