#pragma once
// What the PPK file tests share: days, percentages and amounts from text, a person with a PESEL, a birth
// date and a complete Polish address, and a company with a NIP.
#include <string>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "users/uCompany.h"

namespace PpkFileTest {

inline TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

inline Money Pc(const char* text) {
    return Money::Parse(text);
}

inline TContractPerson Person(int id, const char* first, const char* last,
                              const char* pesel = "90010112345") {
    TContractPerson p;
    p.Id = id;
    p.FirstName = first;
    p.LastName = last;
    p.Pesel = pesel;
    p.BirthDate = D(1990, 1, 1);
    p.City = "Warszawa";
    p.Street = "Prosta";
    p.HouseNumber = "1";
    p.PostalCode = "00-950";
    return p;
}

inline TCompany TestCompany(const char* nip = "1234563218", const char* regon = "") {
    TCompany c;
    c.Nip = nip;
    c.Regon = regon;
    return c;
}

}  // namespace PpkFileTest
