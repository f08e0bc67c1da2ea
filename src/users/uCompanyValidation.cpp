// ValidateCompany: the checks in the order users see their messages.
#include "core/Format.h"
#include "core/Text.h"
#include "users/uCompany.h"

namespace {

using R = TCompanyValidationResult;

// The earliest year accepted for the birth and start dates.
constexpr int MinYear = 1900;
// How many days after today a start date may lie.
constexpr int StartDateDaysAhead = 366;

bool Longer(const std::string& text, int limit) {
    // Counts UTF-16 units, not bytes, so a Polish letter counts once and a character outside the
    // Basic Multilingual Plane counts twice. The limits used here match the column widths in the
    // schema.
    return Utf16Length(text) > limit;
}

// A failure whose message takes one number.
R FailWith(TCompanyField field, const char* pattern, int number) {
    return R::Fail(field, Format(pattern, number));
}

// Rows 1-9: names and the identifiers.
R CheckNamesAndNumbers(const TCompany& c) {
    // The fields arrive normalised, so a name made only of spaces is empty here.
    if (c.ShortName.empty())
        return R::Fail(cpfShortName, "Podaj skróconą nazwę firmy - pokazywana na liście firm.");
    if (Longer(c.ShortName, 100))
        return FailWith(cpfShortName, "Skrócona nazwa może mieć najwyżej %d znaków.", 100);
    if (c.Name.empty()) return R::Fail(cpfName, "Podaj pełną nazwę firmy.");
    if (Longer(c.Name, 512)) return FailWith(cpfName, "Nazwa może mieć najwyżej %d znaków.", 512);
    if (c.Kind == ckBusiness && c.Nip.empty())
        return R::Fail(cpfNip, "Podaj NIP firmy - jest wymagany dla działalności gospodarczej.");
    // Checked for both kinds: a revenue-records company may still give a NIP, and it must then be
    // valid.
    if (!c.Nip.empty() && !Company::IsValidNip(c.Nip))
        return R::Fail(cpfNip, Format("NIP %s jest niepoprawny - sprawdź cyfry.", c.FormattedNip()));
    if (!c.Regon.empty() && !IsValidRegon(c.Regon))
        return R::Fail(cpfRegon,
                       Format("REGON %s jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź "
                              "cyfry.",
                              c.Regon));
    if (!c.Bdo.empty() && !IsValidBdo(c.Bdo))
        return R::Fail(
            cpfBdo, Format("Numer rejestrowy BDO %s jest niepoprawny - ma 9 cyfr (np. 000012345).", c.Bdo));
    if (Longer(c.ZusShortName, 31))
        return FailWith(
            cpfZusShortName,
            "Nazwa skrócona w ZUS może mieć najwyżej %d znaków - wpisz ją tak jak w ZUS (PUE/eZUS, dane "
            "płatnika).",
            31);
    return {};
}

// Rows 10-15: contact and owner.
R CheckOwnerAndContact(const TCompany& c, TDate today) {
    if (c.Kind == ckRevenueRecords && c.Email.empty())
        return R::Fail(cpfEmail, "Podaj adres e-mail firmy - jest wymagany dla ewidencji przychodów.");
    if (!c.Email.empty() && !IsValidCompanyEmail(c.Email))
        return R::Fail(cpfEmail, "Adres e-mail jest niepoprawny.");
    if (Longer(c.FirstName, 100)) return FailWith(cpfFirstName, "Imię może mieć najwyżej %d znaków.", 100);
    if (Longer(c.LastName, 100)) return FailWith(cpfLastName, "Nazwisko może mieć najwyżej %d znaków.", 100);
    // A date of 0 means not given. Otherwise the year must be 1900 or later and the date not after
    // today.
    if (c.BirthDate != 0 && (YearOf(c.BirthDate) < MinYear || c.BirthDate > today))
        return R::Fail(cpfBirthDate, "Data urodzenia jest niepoprawna.");
    // Spaces are already removed from the phone, so the limit of 16 counts the remaining
    // characters.
    if (Longer(c.Phone, 16))
        return FailWith(cpfPhone, "Telefon bez spacji może mieć najwyżej %d znaków.", 16);
    return {};
}

// Rows 16-24: addresses, administrative units and the start date.
R CheckAddresses(const TCompany& c, TDate today) {
    const char* line = "Linia adresu może mieć najwyżej %d znaków.";
    const char* corrLine = "Linia adresu do korespondencji może mieć najwyżej %d znaków.";
    if (Longer(c.AddressLine1, 512)) return FailWith(cpfAddressLine1, line, 512);
    if (Longer(c.AddressLine2, 512)) return FailWith(cpfAddressLine2, line, 512);
    if (Longer(c.CorrAddressLine1, 512)) return FailWith(cpfCorrAddressLine1, corrLine, 512);
    if (Longer(c.CorrAddressLine2, 512)) return FailWith(cpfCorrAddressLine2, corrLine, 512);
    // A second correspondence line without a first one is refused, and the error is reported on
    // the first line's field.
    if (c.CorrAddressLine1.empty() && !c.CorrAddressLine2.empty())
        return R::Fail(cpfCorrAddressLine1,
                       "Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą.");
    if (Longer(c.Voivodeship, 36))
        return FailWith(cpfVoivodeship, "Województwo może mieć najwyżej %d znaków.", 36);
    if (Longer(c.County, 36)) return FailWith(cpfCounty, "Powiat może mieć najwyżej %d znaków.", 36);
    if (Longer(c.Commune, 36)) return FailWith(cpfCommune, "Gmina może mieć najwyżej %d znaków.", 36);
    // Dates from 1900 up to today + 366 days pass. The message fills in only the year 1900.
    if (c.StartDate != 0 && (YearOf(c.StartDate) < MinYear || c.StartDate > today + StartDateDaysAhead))
        return FailWith(cpfStartDate,
                        "Data rozpoczęcia działalności jest niepoprawna (od %d roku do roku naprzód).",
                        MinYear);
    return {};
}

}  // namespace

TCompanyValidationResult ValidateCompany(const TCompany& company, TDate today) {
    const TCompany c = company.Normalized();
    // Cut to the day, so a birth date equal to today passes whatever time the argument carries.
    today = DateOf(today);
    // All three groups are evaluated before the loop starts. The first group in this order that
    // fails wins, and within a group its first failing check.
    for (R result : {CheckNamesAndNumbers(c), CheckOwnerAndContact(c, today), CheckAddresses(c, today)})
        if (result.HasError()) return result;
    return {};
}

TCompanyValidationResult ValidateCompany(const TCompany& company) {
    // The system date is read on every call, so a fixed date can be passed to the other overload
    // instead.
    return ValidateCompany(company, Today());
}
