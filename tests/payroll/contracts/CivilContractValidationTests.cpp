/*
 * Unit tests of the validators and the Normalized methods of contract persons, statements,
 * contracts, bills and payer settings, with no database. Each validator is expected to report only
 * its first failing check, as a field code and a message, and to return cfNone with an empty
 * message when all checks pass. ExpectFailures pins down both the result of each check and the
 * order in which the checks run. The Normalized tests fix what gets trimmed, collapsed,
 * upper-cased or cleared before validation, so the validation tests can feed in loosely typed
 * input.
 */
#include <gtest/gtest.h>

#include <functional>

#include "payroll/contracts/uCivilContract.h"

namespace {

// Parses decimal text into Money, so the amounts in the tests read as they would be typed.
Money M(const char* text) {
    return Money::Parse(text);
}

// One broken check. The name labels the trace, change breaks a valid record, and field and message
// are what the validator must report.
template <class Record>
struct FailCase {
    const char* name;
    std::function<void(Record&)> change;
    TContractField field;
    const char* message;
};

// Each case changes a valid record so that one check fails. Alone it gives that check's field and
// message; together with the faults of every later case (its own change applied last) it still does,
// so the checks run in the listed order.
template <class Record>
void ExpectFailures(const Record& valid, const std::vector<FailCase<Record>>& cases,
                    const std::function<TContractValidationResult(const Record&)>& validate) {
    // The untouched record must pass, with no field and no message.
    const TContractValidationResult ok = validate(valid);
    EXPECT_TRUE(ok.Valid) << ok.Message;
    EXPECT_EQ(ok.Field, cfNone);
    EXPECT_EQ(ok.Message, "");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Record single = valid;
        cases[i].change(single);
        Record withLater = valid;
        // Applies the cases from the last one down to i, so case i's change lands last and wins on
        // any field a later case also touches. Example: "end" sets StartDate to 2025-03-02, then
        // "start" sets it to 0, so the start check must fire.
        for (size_t j = cases.size(); j-- > i;) cases[j].change(withLater);
        // Each record must still report case i. For withLater this shows that case i's check runs
        // before every later one.
        for (const Record& record : {single, withLater}) {
            const TContractValidationResult r = validate(record);
            EXPECT_FALSE(r.Valid);
            EXPECT_EQ(r.Field, cases[i].field);
            EXPECT_EQ(r.Message, cases[i].message);
        }
    }
}

// A minimal valid person with no NIP, street, birth date or registered address. This keeps each
// optional check silent until a case fills it in.
TContractPerson ValidPerson() {
    TContractPerson p;
    p.CompanyId = 1;
    p.FirstName = "Jan";
    p.LastName = "Nowak";
    p.Pesel = "90010112356";
    p.City = "Kraków";
    p.HouseNumber = "5";
    p.PostalCode = "30-001";
    return p;
}

// The registered address is checked only when it is not empty, and its checks come last.
TEST(ValidateContractPerson, EveryCheckInItsOrder) {
    const std::vector<FailCase<TContractPerson>> cases = {
        {"first name", [](auto& p) { p.FirstName = "  "; }, cfFirstName, "Podaj imię wykonawcy."},
        {"last name", [](auto& p) { p.LastName = ""; }, cfLastName, "Podaj nazwisko wykonawcy."},
        {"no PESEL", [](auto& p) { p.Pesel = " - "; }, cfPesel,
         "Podaj PESEL wykonawcy (PIT-11, zgłoszenie do ZUS)."},
        {"bad PESEL", [](auto& p) { p.Pesel = "90010112357"; }, cfPesel,
         "PESEL jest niepoprawny (suma kontrolna lub data urodzenia)."},
        {"birth date", [](auto& p) { p.BirthDate = EncodeDate(1990, 1, 2); }, cfBirthDate,
         "Data urodzenia nie zgadza się z PESEL-em (01.01.1990)."},
        {"NIP", [](auto& p) { p.Nip = "123-456-32-19"; }, cfNip, "NIP wykonawcy jest niepoprawny."},
        {"city", [](auto& p) { p.City = ""; }, cfCity, "Podaj miejscowość adresu zamieszkania."},
        {"house", [](auto& p) { p.HouseNumber = ""; }, cfHouseNumber,
         "Podaj numer domu adresu zamieszkania."},
        {"postal code", [](auto& p) { p.PostalCode = "30001"; }, cfPostalCode,
         "Kod pocztowy ma postać 00-000."},
        {"tax office", [](auto& p) { p.TaxOfficeCode = "12a4"; }, cfTaxOffice,
         "Kod urzędu skarbowego ma 4 cyfry."},
        {"NFZ", [](auto& p) { p.NfzBranch = "17R"; }, cfNfz, "Oddział NFZ ma postać 01R..16R."},
        {"registered city",
         [](auto& p) {
             // The street alone makes the registered address non-empty, so the missing city is
             // reported.
             p.Registered.City = "";
             p.Registered.Street = "Długa";
         },
         cfRegisteredAddress, "Podaj miejscowość adresu zameldowania."},
        {"registered house",
         [](auto& p) {
             // Restores the city that the later cases cleared, so only the blank house number
             // fails.
             p.Registered.City = "Tarnów";
             p.Registered.HouseNumber = " ";
         },
         cfRegisteredAddress, "Podaj numer domu adresu zameldowania."},
        {"registered postal code",
         [](auto& p) {
             // City and house are present, so only the postal code without a hyphen fails.
             p.Registered.City = "Tarnów";
             p.Registered.HouseNumber = "3";
             p.Registered.PostalCode = "33100";
         },
         cfRegisteredAddress, "Kod pocztowy adresu zameldowania ma postać 00-000."},
    };
    ExpectFailures<TContractPerson>(ValidPerson(), cases, ValidateContractPerson);

    TContractPerson p = ValidPerson();
    p.Registered.City = "Tarnów";
    p.Registered.HouseNumber = "3";
    // Blanks around a well-formed postal code are trimmed before the format check.
    p.Registered.PostalCode = " 33-100 ";
    EXPECT_TRUE(ValidateContractPerson(p).Valid);
    p.Registered.PostalCode = "";  // city and house without a postal code
    EXPECT_EQ(ValidateContractPerson(p).Message, "Kod pocztowy adresu zameldowania ma postać 00-000.");
}

TEST(ValidateContractPerson, WhatNormalisationLetsThrough) {
    TContractPerson p = ValidPerson();
    p.Pesel = "900 101-123 56";  // typed with blanks and hyphens
    p.Nip = "526-025-02-74";
    // Lower case and blanks are accepted, since normalisation upper-cases and trims the NFZ
    // branch.
    p.NfzBranch = " 06r ";
    p.TaxOfficeCode = " 1206 ";
    EXPECT_TRUE(ValidateContractPerson(p).Valid);

    TContractPerson foreign = ValidPerson();
    // A non-Polish country drops the postal code requirement. A registered address with only
    // commune and flat counts as empty, so it is not checked.
    foreign.CountryCode = "de";
    foreign.PostalCode = "";
    foreign.Registered.Commune = "Gmina";  // the commune alone leaves the address empty
    foreign.Registered.FlatNumber = "2";
    EXPECT_TRUE(ValidateContractPerson(foreign).Valid);
    foreign.CountryCode = " ";  // empty means Poland
    EXPECT_EQ(ValidateContractPerson(foreign).Field, cfPostalCode);
}

// Names, street, city and phone have runs of blanks collapsed to one. PESEL, NIP and bank account
// lose their blanks and hyphens. Country and NFZ branch are upper-cased. With no birth date
// entered, it is read from the PESEL: 900101 gives 1990-01-01.
TEST(ContractPersonNormalized, CleansEveryTextAndTakesTheBirthDateFromThePesel) {
    TContractPerson p;
    p.FirstName = " Jan  Maria ";
    p.LastName = "Nowak  Kowalski";
    p.Pesel = "900101-12356";
    p.Nip = "526 025 02 74";
    p.CountryCode = " de ";
    p.Street = "ul.  Długa";
    p.PostalCode = " 30-001 ";
    p.NfzBranch = " 06r";
    p.BankAccount = " 61 1090 1014 0000 0712 1981 2874 ";
    p.Email = " jan@example.pl ";
    p.Phone = "  600  100 200 ";
    p.Notes = "  uwaga ";
    p.Registered.PostalCode = " 33-100 ";
    p.Registered.City = "Nowy  Sącz ";
    const TContractPerson n = p.Normalized();
    EXPECT_EQ(n.FirstName, "Jan Maria");
    EXPECT_EQ(n.LastName, "Nowak Kowalski");
    EXPECT_EQ(n.Pesel, "90010112356");
    EXPECT_EQ(n.Nip, "5260250274");
    EXPECT_EQ(n.CountryCode, "DE");
    EXPECT_EQ(n.Street, "ul. Długa");
    EXPECT_EQ(n.PostalCode, "30-001");
    EXPECT_EQ(n.NfzBranch, "06R");
    EXPECT_EQ(n.BankAccount, "61109010140000071219812874");
    EXPECT_EQ(n.Email, "jan@example.pl");
    EXPECT_EQ(n.Phone, "600 100 200");
    EXPECT_EQ(n.Notes, "uwaga");
    EXPECT_EQ(n.Registered.PostalCode, "33-100");
    EXPECT_EQ(n.Registered.City, "Nowy Sącz");
    EXPECT_EQ(n.BirthDate, EncodeDate(1990, 1, 1));
    // A default person gets "PL" as its country.
    EXPECT_EQ(TContractPerson().Normalized().CountryCode, "PL");

    p.BirthDate = EncodeDate(1991, 5, 5);  // an entered date is kept, for the validation to compare
    EXPECT_EQ(p.Normalized().BirthDate, EncodeDate(1991, 5, 5));
    p.BirthDate = 0;
    // A PESEL too short to hold a date leaves the birth date at 0.
    p.Pesel = "9001";
    EXPECT_EQ(p.Normalized().BirthDate, 0);
}

// A statement needs a ValidFrom date. Voluntary social insurance is refused only together with the
// student status.
TEST(ValidatePersonStatement, ValidFromThenTheStudentsVoluntaryInsurance) {
    TPersonStatement s;
    s.ValidFrom = EncodeDate(2025, 1, 1);
    s.Student = true;
    s.EmployedMinWage = true;
    const std::vector<FailCase<TPersonStatement>> cases = {
        {"valid from", [](auto& x) { x.ValidFrom = 0; }, cfValidFrom,
         "Podaj datę, od której obowiązuje oświadczenie."},
        {"student", [](auto& x) { x.VoluntarySocial = true; }, cfStatement,
         "Uczeń / student do 26 lat nie podlega ubezpieczeniom z umowy zlecenia - dobrowolne ubezpieczenia "
         "społeczne wyłącz albo usuń status ucznia."},
    };
    ExpectFailures<TPersonStatement>(s, cases, ValidatePersonStatement);
    // Without the student status, voluntary insurance is accepted.
    s.Student = false;
    s.VoluntarySocial = true;
    EXPECT_TRUE(ValidatePersonStatement(s).Valid);
}

// The end date equals the start date, which is allowed; only an earlier end fails.
TCivilContract ValidContract() {
    TCivilContract c;
    c.PersonId = 3;
    c.Number = "UZ/1/2025";
    c.ConclusionDate = EncodeDate(2025, 3, 5);
    c.StartDate = EncodeDate(2025, 3, 1);  // concluded after the start: allowed
    c.EndDate = EncodeDate(2025, 3, 1);
    c.Subject = "Sprzątanie";
    c.Amount = M("1000");
    c.CopyrightPercent = 100;
    c.OccupationCode = "411003";
    return c;
}

// The person check reports cfNone. A conclusion date of 0.4 counts as missing, because the time
// fraction is dropped before the check.
TEST(ValidateCivilContract, EveryCheckInItsOrder) {
    const std::vector<FailCase<TCivilContract>> cases = {
        {"person", [](auto& c) { c.PersonId = 0; }, cfNone, "Wybierz wykonawcę umowy."},
        {"number", [](auto& c) { c.Number = "   "; }, cfNumber, "Podaj numer umowy."},
        {"conclusion", [](auto& c) { c.ConclusionDate = 0.4; }, cfConclusionDate,
         "Podaj datę zawarcia umowy."},
        {"start", [](auto& c) { c.StartDate = 0; }, cfStartDate, "Podaj datę rozpoczęcia umowy."},
        {"end", [](auto& c) { c.StartDate = EncodeDate(2025, 3, 2); }, cfEndDate,
         "Data zakończenia jest wcześniejsza niż data rozpoczęcia."},
        {"subject", [](auto& c) { c.Subject = " "; }, cfSubject, "Podaj przedmiot umowy."},
        {"amount", [](auto& c) { c.Amount = Money(); }, cfAmount, "Podaj wynagrodzenie określone w umowie."},
        {"copyright", [](auto& c) { c.CopyrightPercent = 101; }, cfCopyright,
         "Część wynagrodzenia za prawa autorskie: 0-100%."},
        {"occupation", [](auto& c) { c.OccupationCode = "41100"; }, cfOccupation,
         "Kod wykonywanego zawodu ma 6 cyfr (klasyfikacja zawodów i specjalności, np. 411003)."},
    };
    ExpectFailures<TCivilContract>(ValidContract(), cases, ValidateCivilContract);

    TCivilContract hourly = ValidContract();
    hourly.PayKind = cpkHourly;  // the amount no longer counts: the rate must be given
    EXPECT_EQ(ValidateCivilContract(hourly).Message, "Podaj stawkę za godzinę.");
    EXPECT_EQ(ValidateCivilContract(hourly).Field, cfHourlyRate);
    // A negative rate fails on the same field as a missing one.
    hourly.HourlyRate = M("-1");
    EXPECT_EQ(ValidateCivilContract(hourly).Field, cfHourlyRate);
    hourly.HourlyRate = M("31");
    EXPECT_TRUE(ValidateCivilContract(hourly).Valid);

    TCivilContract negativeCopyright = ValidContract();
    negativeCopyright.CopyrightPercent = -1;
    EXPECT_EQ(ValidateCivilContract(negativeCopyright).Field, cfCopyright);

    // Specific work needs no occupation code, so normalisation empties it and the contract passes.
    TCivilContract specificWork = ValidContract();
    specificWork.Kind = ckSpecificWork;
    specificWork.OccupationCode = "abc";  // emptied by the normalisation
    EXPECT_TRUE(ValidateCivilContract(specificWork).Valid);
}

// Number has its inner blanks collapsed, while Subject is only trimmed, so "Prace  biurowe" keeps
// its double space. Dates lose their time of day. Fixed pay clears the hourly rate and hourly pay
// clears the amount. Specific work drops AtPayerPremises and the occupation code.
TEST(CivilContractNormalized, CleansTextsDatesAndTheFieldsTheKindDoesNotUse) {
    TCivilContract c = ValidContract();
    c.Number = " UZ/1/2025  A ";
    c.Subject = " Prace  biurowe ";
    c.Notes = " n ";
    c.OccupationCode = " 411 003 ";
    c.ConclusionDate = EncodeDate(2025, 3, 5) + 0.7;
    c.StartDate = EncodeDate(2025, 3, 6) + 0.2;
    c.EndDate = EncodeDate(2025, 3, 31) + 0.9;
    c.HourlyRate = M("30");
    c.AtPayerPremises = true;
    TCivilContract n = c.Normalized();
    EXPECT_EQ(n.Number, "UZ/1/2025 A");
    EXPECT_EQ(n.Subject, "Prace  biurowe");
    EXPECT_EQ(n.Notes, "n");
    EXPECT_EQ(n.OccupationCode, "411003");
    EXPECT_EQ(n.ConclusionDate, EncodeDate(2025, 3, 5));
    EXPECT_EQ(n.StartDate, EncodeDate(2025, 3, 6));
    EXPECT_EQ(n.EndDate, EncodeDate(2025, 3, 31));
    EXPECT_EQ(n.Amount, M("1000"));
    EXPECT_EQ(n.HourlyRate, Money());
    EXPECT_TRUE(n.AtPayerPremises);

    c.PayKind = cpkHourly;
    c.Kind = ckSpecificWork;
    n = c.Normalized();
    EXPECT_EQ(n.Amount, Money());
    EXPECT_EQ(n.HourlyRate, M("30"));
    EXPECT_FALSE(n.AtPayerPremises);
    EXPECT_EQ(n.OccupationCode, "");
}

// Emptiness depends only on postal code, city, street and house number, and whitespace counts as
// empty. Commune and flat number never count.
TEST(PersonAddress, EmptinessLooksAtPostalCodeCityStreetAndHouse) {
    TPersonAddress a;
    a.Commune = "Gmina";
    a.FlatNumber = "4";
    a.City = "  ";
    EXPECT_TRUE(a.IsEmpty());
    // Member pointers set each of the four parts in turn. Any one of them makes the address
    // non-empty.
    for (std::string TPersonAddress::*part : {&TPersonAddress::PostalCode, &TPersonAddress::City,
                                              &TPersonAddress::Street, &TPersonAddress::HouseNumber}) {
        TPersonAddress b = a;
        b.*part = "x";
        EXPECT_FALSE(b.IsEmpty());
    }
}

TEST(ValidateContractBill, EveryCheckInItsOrder) {
    // An hourly contract, so the hours check is active in the cases below.
    TCivilContract hourly = ValidContract();
    hourly.PayKind = cpkHourly;
    hourly.HourlyRate = M("31");
    TContractBill bill;
    bill.ContractId = 4;
    bill.Number = "R/1/2025";
    bill.PaymentDate = EncodeDate(2025, 3, 10);
    bill.Gross = M("310");
    bill.Hours = M("10");
    bill.PeriodFrom = EncodeDate(2025, 3, 1);
    bill.PeriodTo = EncodeDate(2025, 3, 1);
    // Binds the contract so ExpectFailures can call a one-argument validator.
    const auto validate = [&hourly](const TContractBill& b) { return ValidateContractBill(b, hourly); };
    const std::vector<FailCase<TContractBill>> cases = {
        {"contract", [](auto& b) { b.ContractId = 0; }, cfNone, "Rachunek wymaga zapisanej umowy."},
        {"number", [](auto& b) { b.Number = ""; }, cfNumber, "Podaj numer rachunku."},
        {"payment date", [](auto& b) { b.PaymentDate = 0; }, cfPaymentDate,
         "Podaj dzień wypłaty (miesiąc składek ZUS i zaliczki PIT)."},
        {"gross", [](auto& b) { b.Gross = Money(); }, cfGross,
         "Podaj kwotę rachunku (wynagrodzenie brutto)."},
        {"hours of an hourly contract", [](auto& b) { b.Hours = Money(); }, cfHours,
         "Umowa ze stawką godzinową - podaj liczbę godzin."},
        {"period", [](auto& b) { b.PeriodFrom = EncodeDate(2025, 3, 2); }, cfPeriod,
         "Okres rachunku: data końcowa jest wcześniejsza niż początkowa."},
    };
    ExpectFailures<TContractBill>(bill, cases, validate);

    // A fixed-amount contract accepts a bill with no hours but still refuses negative hours.
    TCivilContract fixed = ValidContract();
    TContractBill b = bill;
    b.Hours = Money();
    EXPECT_TRUE(ValidateContractBill(b, fixed).Valid);  // a fixed-amount bill may have no hours
    b.Hours = M("-1");
    TContractValidationResult r = ValidateContractBill(b, fixed);
    EXPECT_EQ(r.Field, cfHours);
    EXPECT_EQ(r.Message, "Liczba godzin nie może być ujemna.");
    b.Hours = M("2");
    // The period start of 2030 is accepted too, since an open period is not compared and nothing
    // is checked against the contract dates.
    b.PeriodTo = 0;  // an open period is not compared
    b.PeriodFrom = EncodeDate(2030, 1, 1);
    fixed.Status = cstFinished;
    EXPECT_TRUE(ValidateContractBill(b, fixed).Valid);
    // A finished contract still takes bills; only a cancelled one refuses. This refusal has no
    // field.
    fixed.Status = cstCancelled;
    r = ValidateContractBill(b, fixed);
    EXPECT_EQ(r.Field, cfNone);
    EXPECT_EQ(r.Message, "Umowa jest anulowana - nie można wystawić rachunku.");
    b.Gross = M("-5");  // the bill's own checks come first
    EXPECT_EQ(ValidateContractBill(b, fixed).Field, cfGross);
}

TEST(ValidatePayerSettings, EveryCheckInItsOrder) {
    // Make(1) gives settings that fail only on the fields the cases set, and it leaves the
    // document type empty.
    TContractPayerSettings s = TContractPayerSettings::Make(1);
    s.TaxOfficeCode = "1206";
    s.OwnerPesel = "90010112356";
    s.OwnerIdDocumentType = 1;
    s.OwnerIdDocumentNumber = "ABC123456";
    s.PayDay = 10;
    s.PayNextMonth = true;
    s.ZusAccount = "61 1090 1014 0000 0712 1981 2874";
    const std::vector<FailCase<TContractPayerSettings>> cases = {
        {"tax office", [](auto& x) { x.TaxOfficeCode = "120"; }, cfTaxOffice,
         "Kod urzędu skarbowego płatnika ma 4 cyfry."},
        {"owner PESEL", [](auto& x) { x.OwnerPesel = "90010112357"; }, cfPesel,
         "PESEL właściciela jest niepoprawny."},
        {"document", [](auto& x) { x.OwnerIdDocumentNumber = "AB1234567"; }, cfIdDocument,
         "Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456)."},
        {"pay day", [](auto& x) { x.PayDay = 32; }, cfPayDay,
         "Dzień wypłaty: od 1 do 31 albo ostatni dzień miesiąca."},
        {"next month", [](auto& x) { x.PayDay = 11; }, cfPayDay,
         "Wynagrodzenie za miesiąc wypłaca się najpóźniej 10. dnia następnego miesiąca (Kodeks pracy, art. "
         "85 § 2)."},
        {"ZUS account", [](auto& x) { x.ZusAccount = "PL61109010140000071219812874"; }, cfZusAccount,
         "Numer rachunku składkowego ZUS (NRS) ma 26 cyfr z poprawną liczbą kontrolną."},
    };
    ExpectFailures<TContractPayerSettings>(s, cases, ValidatePayerSettings);

    // Document type 3 is not one of the accepted kinds.
    TContractPayerSettings t = TContractPayerSettings::Make(1);
    t.OwnerIdDocumentType = 3;
    EXPECT_EQ(ValidatePayerSettings(t).Message, "Wybierz rodzaj dokumentu tożsamości właściciela.");
    t = TContractPayerSettings::Make(1);
    t.PayDay = -1;
    EXPECT_EQ(ValidatePayerSettings(t).Field, cfPayDay);
    // A PayDay of 0 means the last day of the month. That is valid for the same month but too late
    // when paying the next month.
    t.PayDay = 0;
    t.PayNextMonth = true;  // the last day of the next month is too late
    EXPECT_EQ(ValidatePayerSettings(t).Message,
              "Wynagrodzenie za miesiąc wypłaca się najpóźniej 10. dnia następnego miesiąca (Kodeks pracy, "
              "art. 85 § "
              "2).");
    // Day 31 of the same month is allowed.
    t.PayDay = 31;
    t.PayNextMonth = false;
    EXPECT_TRUE(ValidatePayerSettings(t).Valid);
}

}  // namespace
