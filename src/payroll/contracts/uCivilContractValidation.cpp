// Cleaning and checking of the civil-contract records before a store writes them.
#include <utility>

#include "core/IdentifierChecks.h"
#include "core/Text.h"
#include "foundation/uAppDateText.h"
#include "payroll/contracts/uCivilContract.h"

using namespace CivilContract;

namespace {

using Result = TContractValidationResult;

std::string WithoutSpaces(std::string_view text) {
    // Removes plain spaces only, not tabs or other whitespace.
    return StringReplaceAll(text, " ", "");
}

bool IsFourDigits(const std::string& text) {
    // Comparing with DigitsOnly of the text holds only when every character is a digit, so "12 4"
    // and "12a4" both fail.
    return text.size() == 4 && DigitsOnly(text) == text;
}

// An address counted as empty passes. Otherwise the city, the house number and the postal code are
// checked in that order, and the first failure is returned.
Result ValidateRegisteredAddress(const TPersonAddress& address) {
    if (address.IsEmpty()) return Result::Ok();
    if (address.City.empty())
        return Result::Fail(cfRegisteredAddress, "Podaj miejscowość adresu zameldowania.");
    if (address.HouseNumber.empty())
        return Result::Fail(cfRegisteredAddress, "Podaj numer domu adresu zameldowania.");
    if (!IsValidPostalCode(address.PostalCode))
        return Result::Fail(cfRegisteredAddress, "Kod pocztowy adresu zameldowania ma postać 00-000.");
    return Result::Ok();
}

}  // namespace

TContractValidationResult TContractValidationResult::Ok() {
    return {};
}

TContractValidationResult TContractValidationResult::Fail(TContractField field, std::string message) {
    // The braces fill the result in order: success flag false, then the field, then the message.
    return {false, field, std::move(message)};
}

TPersonAddress TPersonAddress::Normalized() const {
    // The postal code is only trimmed, while the other text fields also have their inner spaces
    // normalized.
    TPersonAddress a = *this;
    a.PostalCode = Trim(PostalCode);
    a.City = NormalizeSpaces(City);
    a.Commune = NormalizeSpaces(Commune);
    a.Street = NormalizeSpaces(Street);
    a.HouseNumber = NormalizeSpaces(HouseNumber);
    a.FlatNumber = NormalizeSpaces(FlatNumber);
    return a;
}

bool TPersonAddress::IsEmpty() const {
    // Whitespace-only fields count as empty, and the commune and flat number are not looked at. An
    // address with only those two filled in therefore counts as empty and skips validation.
    return Trim(PostalCode).empty() && Trim(City).empty() && Trim(Street).empty() &&
           Trim(HouseNumber).empty();
}

TContractPerson TContractPerson::Normalized() const {
    TContractPerson p = *this;
    for (std::string* text :
         {&p.FirstName, &p.SecondName, &p.LastName, &p.FamilyName, &p.Citizenship, &p.Voivodeship, &p.County,
          &p.Commune, &p.Street, &p.HouseNumber, &p.FlatNumber, &p.City, &p.Post, &p.Phone})
        *text = NormalizeSpaces(*text);
    p.Registered = Registered.Normalized();
    // Any separators typed into PESEL or NIP are dropped, leaving digits only.
    p.Pesel = DigitsOnly(Pesel);
    p.Nip = DigitsOnly(Nip);
    p.CountryCode = AsciiUpperCase(Trim(CountryCode));
    // A blank country code defaults to "PL".
    if (p.CountryCode.empty()) p.CountryCode = "PL";
    p.PostalCode = Trim(PostalCode);
    p.TaxOfficeCode = Trim(TaxOfficeCode);
    p.NfzBranch = AsciiUpperCase(Trim(NfzBranch));
    p.BankAccount = WithoutSpaces(Trim(BankAccount));
    p.Email = Trim(Email);
    p.Notes = Trim(Notes);
    TDate fromPesel = 0;
    // A birth date is taken from the PESEL only when none was given and the PESEL yields one. An
    // entered date is kept, and ValidateContractPerson checks it.
    if (p.BirthDate == 0 && PeselBirthDate(p.Pesel, fromPesel)) p.BirthDate = fromPesel;
    return p;
}

TCivilContract TCivilContract::Normalized() const {
    TCivilContract c = *this;
    c.Number = NormalizeSpaces(Number);
    c.Subject = Trim(Subject);
    c.Notes = Trim(Notes);
    c.OccupationCode = WithoutSpaces(Trim(OccupationCode));
    // DateOf keeps only the date part, so a time of day cannot affect the comparisons in
    // ValidateCivilContract.
    c.ConclusionDate = DateOf(ConclusionDate);
    c.StartDate = DateOf(StartDate);
    c.EndDate = DateOf(EndDate);
    // The amount that the pay kind does not use is cleared, so only the relevant one is kept.
    if (PayKind == cpkAmount) c.HourlyRate = Money();
    if (PayKind == cpkHourly) c.Amount = Money();
    // Specific-work contracts drop the on-premises flag and the occupation code.
    if (Kind == ckSpecificWork) {
        c.AtPayerPremises = false;
        c.OccupationCode.clear();
    }
    return c;
}

TContractValidationResult ValidateContractPerson(const TContractPerson& person) {
    // The checks run on a normalized copy. The caller's record is not changed, so a store has to
    // write the normalized form to keep what was checked.
    const TContractPerson p = person.Normalized();
    if (p.FirstName.empty()) return Result::Fail(cfFirstName, "Podaj imię wykonawcy.");
    if (p.LastName.empty()) return Result::Fail(cfLastName, "Podaj nazwisko wykonawcy.");
    if (p.Pesel.empty()) return Result::Fail(cfPesel, "Podaj PESEL wykonawcy (PIT-11, zgłoszenie do ZUS).");
    if (!IsValidPesel(p.Pesel))
        return Result::Fail(cfPesel, "PESEL jest niepoprawny (suma kontrolna lub data urodzenia).");
    TDate peselDate = 0;
    // The result is ignored here because IsValidPesel has just accepted the number, which includes
    // its date.
    PeselBirthDate(p.Pesel, peselDate);
    if (p.BirthDate != 0 && DateOf(p.BirthDate) != peselDate)
        return Result::Fail(cfBirthDate, "Data urodzenia nie zgadza się z PESEL-em (" +
                                             AppDateText::DateText(peselDate) + ").");
    if (!p.Nip.empty() && !IsValidNip(p.Nip)) return Result::Fail(cfNip, "NIP wykonawcy jest niepoprawny.");
    if (p.City.empty()) return Result::Fail(cfCity, "Podaj miejscowość adresu zamieszkania.");
    if (p.HouseNumber.empty()) return Result::Fail(cfHouseNumber, "Podaj numer domu adresu zamieszkania.");
    // The postal-code pattern is enforced only for domestic persons.
    if (p.IsDomestic() && !IsValidPostalCode(p.PostalCode))
        return Result::Fail(cfPostalCode, "Kod pocztowy ma postać 00-000.");
    if (!p.TaxOfficeCode.empty() && !IsFourDigits(p.TaxOfficeCode))
        return Result::Fail(cfTaxOffice, "Kod urzędu skarbowego ma 4 cyfry.");
    if (!p.NfzBranch.empty() && !IsValidNfzBranch(p.NfzBranch))
        return Result::Fail(cfNfz, "Oddział NFZ ma postać 01R..16R.");
    return ValidateRegisteredAddress(p.Registered);
}

TContractValidationResult ValidatePersonStatement(const TPersonStatement& statement) {
    // The statement is not normalized, and only its start date and one conflicting pair of flags
    // are checked.
    if (statement.ValidFrom == 0)
        return Result::Fail(cfValidFrom, "Podaj datę, od której obowiązuje oświadczenie.");
    if (statement.VoluntarySocial && statement.Student)
        return Result::Fail(
            cfStatement,
            "Uczeń / student do 26 lat nie podlega ubezpieczeniom z umowy zlecenia - dobrowolne "
            "ubezpieczenia społeczne wyłącz albo usuń status ucznia.");
    return Result::Ok();
}

TContractValidationResult ValidateCivilContract(const TCivilContract& contract) {
    const TCivilContract c = contract.Normalized();
    if (c.PersonId == 0) return Result::Fail(cfNone, "Wybierz wykonawcę umowy.");
    if (c.Number.empty()) return Result::Fail(cfNumber, "Podaj numer umowy.");
    if (c.ConclusionDate == 0) return Result::Fail(cfConclusionDate, "Podaj datę zawarcia umowy.");
    if (c.StartDate == 0) return Result::Fail(cfStartDate, "Podaj datę rozpoczęcia umowy.");
    // An end date of 0 means the contract has no end, so the order check is skipped.
    if (c.EndDate != 0 && c.StartDate > c.EndDate)
        return Result::Fail(cfEndDate, "Data zakończenia jest wcześniejsza niż data rozpoczęcia.");
    if (c.Subject.empty()) return Result::Fail(cfSubject, "Podaj przedmiot umowy.");
    if (c.PayKind == cpkAmount && c.Amount <= Money())
        return Result::Fail(cfAmount, "Podaj wynagrodzenie określone w umowie.");
    if (c.PayKind == cpkHourly && c.HourlyRate <= Money())
        return Result::Fail(cfHourlyRate, "Podaj stawkę za godzinę.");
    if (c.CopyrightPercent < 0 || c.CopyrightPercent > 100)
        return Result::Fail(cfCopyright, "Część wynagrodzenia za prawa autorskie: 0-100%.");
    if (!c.OccupationCode.empty() && !IsValidOccupationCode(c.OccupationCode))
        return Result::Fail(
            cfOccupation,
            "Kod wykonywanego zawodu ma 6 cyfr (klasyfikacja zawodów i specjalności, np. 411003).");
    return Result::Ok();
}

TContractValidationResult ValidateContractBill(const TContractBill& bill, const TCivilContract& contract) {
    if (bill.ContractId == 0) return Result::Fail(cfNone, "Rachunek wymaga zapisanej umowy.");
    if (bill.Number.empty()) return Result::Fail(cfNumber, "Podaj numer rachunku.");
    if (bill.PaymentDate == 0)
        return Result::Fail(cfPaymentDate, "Podaj dzień wypłaty (miesiąc składek ZUS i zaliczki PIT).");
    if (bill.Gross <= Money()) return Result::Fail(cfGross, "Podaj kwotę rachunku (wynagrodzenie brutto).");
    // Hourly contracts need positive hours. For other pay kinds zero hours are allowed, but the
    // next check still rejects negative hours.
    if (contract.PayKind == cpkHourly && bill.Hours <= Money())
        return Result::Fail(cfHours, "Umowa ze stawką godzinową - podaj liczbę godzin.");
    if (bill.Hours < Money()) return Result::Fail(cfHours, "Liczba godzin nie może być ujemna.");
    if (bill.PeriodFrom != 0 && bill.PeriodTo != 0 && bill.PeriodFrom > bill.PeriodTo)
        return Result::Fail(cfPeriod, "Okres rachunku: data końcowa jest wcześniejsza niż początkowa.");
    // The cancelled-contract check comes last, so errors in the bill's own fields are reported
    // first.
    if (contract.Status == cstCancelled)
        return Result::Fail(cfNone, "Umowa jest anulowana - nie można wystawić rachunku.");
    return Result::Ok();
}

TContractValidationResult ValidatePayerSettings(const TContractPayerSettings& settings) {
    const TContractPayerSettings& s = settings;
    if (!s.TaxOfficeCode.empty() && !IsFourDigits(s.TaxOfficeCode))
        return Result::Fail(cfTaxOffice, "Kod urzędu skarbowego płatnika ma 4 cyfry.");
    if (!s.OwnerPesel.empty() && !IsValidPesel(s.OwnerPesel))
        return Result::Fail(cfPesel, "PESEL właściciela jest niepoprawny.");
    const std::string documentError = OwnerIdDocumentError(s.OwnerIdDocumentType, s.OwnerIdDocumentNumber);
    if (!documentError.empty()) return Result::Fail(cfIdDocument, documentError);
    // PayDay 0 passes this range check and is rejected only when PayNextMonth is set.
    if (s.PayDay < 0 || s.PayDay > 31)
        return Result::Fail(cfPayDay, "Dzień wypłaty: od 1 do 31 albo ostatni dzień miesiąca.");
    // Example: PayDay 15 with payment in the next month fails, while 10 passes.
    if (s.PayNextMonth && (s.PayDay == 0 || s.PayDay > 10))
        return Result::Fail(cfPayDay,
                            "Wynagrodzenie za miesiąc wypłaca się najpóźniej 10. dnia następnego miesiąca "
                            "(Kodeks pracy, art. 85 § 2).");
    if (!s.ZusAccount.empty() && !IsValidNrb(s.ZusAccount))
        return Result::Fail(cfZusAccount,
                            "Numer rachunku składkowego ZUS (NRS) ma 26 cyfr z poprawną liczbą kontrolną.");
    return Result::Ok();
}
