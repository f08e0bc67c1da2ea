/*
 * Checks the helpers that turn stored person, company and declaration data into the values a PPK
 * file carries. These are citizenship country codes, nine-digit phone numbers, trimmed and cut
 * identity fields with a sex taken from the PESEL, date and period texts, employer identification
 * errors, the joined error message, person lookup, the monthly declaration list with its change
 * flag, Polish surname ordering and employment coverage. Each test builds its input with the
 * shared PpkFileTest helpers and calls one free function or member directly, so the tests share no
 * state and can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/model/PpkFileTestSupport.h"
#include "payroll/model/uPayrollPpkFile.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::ThrowsMessage;

using namespace PpkFileTest;

// Blank input counts as Polish. A trimmed two-letter code is accepted in any case only when it is
// a known country code. Otherwise a Polish adjective is matched by its beginning, so "ukr", "u1"
// and an unknown adjective all give an empty code rather than a guess.
TEST(PpkCitizenship, CodesFromTypedCodesAndPolishAdjectives) {
    struct Case {
        const char* citizenship;
        const char* code;
    } cases[] = {
        {"", "PL"},
        {"   ", "PL"},
        {"ukraińskie", "UA"},
        {" de ", "DE"},
        {"Ua", "UA"},
        {"Białoruskie", "BY"},
        {"ŁOTEWSKIE", "LV"},           // Polish capitals are lowered before the prefixes are compared
        {"obywatelstwo polskie", ""},  // prefixes only match the beginning
        {"Polskie", "PL"},
        {"rosyjskie", "RU"},
        {"Mołdawskie", "MD"},
        {"słowackie", "SK"},
        {"Armeńskie", "AM"},
        {"chińskie", "CN"},
        {"indyjskie", "IN"},
        {"kanadyjskie", ""},
        {"łó", ""},  // two letters, but not an ISO code
        {"u1", ""},
        {"ukr", ""},
    };
    // The streamed input names the failing row, since one test body covers every case.
    for (const auto& c : cases) EXPECT_EQ(CitizenshipCountryCode(c.citizenship), c.code) << c.citizenship;
}

// Spaces and dashes are dropped and a leading 48 or 0048 prefix is removed, and what is left must
// be exactly nine digits. So the ten-digit 6012345678 and the 49-prefixed number both give an
// empty text, as does a five-digit one.
TEST(PpkPhone, NineDigitsOfAPolishNumberOrNothing) {
    struct Case {
        const char* phone;
        const char* number;
    } cases[] = {
        {"+48 601 234 567", "601234567"},
        {"0048601234567", "601234567"},
        {"22 123 45 67", "221234567"},
        {"601-234-567", "601234567"},
        {"6012345678", ""},
        {"48601234567", "601234567"},
        {"49601234567", ""},
        {"12345", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PolishMobileNumber(c.phone), c.number) << c.phone;
}

TEST(PpkIdentity, FromPersonTrimsCutsAndCodes) {
    // The PESEL written with a space and a dash comes out as its eleven digits only, and the
    // padded names are trimmed at both ends.
    TContractPerson person = Person(7, "  Anna ", " Nowak-Kowalska ", "85 0101-12348");
    person.SecondName = std::string(3, ' ') + "Maria";
    std::string longName;
    // Sixty two-byte letters make 120 bytes, more than the field takes, so the cut to 100 bytes
    // lands on a letter boundary and keeps 50 whole letters.
    for (int i = 0; i < 60; ++i) longName += "ż";
    person.LastName = longName;
    person.BirthDate = D(1985, 1, 1);
    person.Citizenship = "ukraińskie";

    const TPpkIdentity identity = TPpkIdentity::FromPerson(person);
    EXPECT_EQ(identity.PersonId, 7);
    EXPECT_EQ(identity.FirstName, "Anna");
    EXPECT_EQ(identity.SecondName, "Maria");
    EXPECT_EQ(identity.LastName, longName.substr(0, 100));  // 50 letters of two bytes each
    EXPECT_EQ(identity.Pesel, "85010112348");
    EXPECT_EQ(identity.BirthDate, D(1985, 1, 1));
    EXPECT_EQ(identity.Country, "UA");
}

// The tenth PESEL digit is 4, which is even, in the first number and 5, which is odd, in the
// second. An empty PESEL has no tenth digit and is treated as not female.
TEST(PpkIdentity, FemaleFollowsTheTenthDigitOfTheStoredPesel) {
    EXPECT_TRUE(TPpkIdentity::FromPerson(Person(1, "Anna", "Nowak", "85010112348")).Female);
    EXPECT_FALSE(TPpkIdentity::FromPerson(Person(1, "Jan", "Nowak", "85010112358")).Female);
    EXPECT_FALSE(TPpkIdentity::FromPerson(Person(1, "Jan", "Nowak", "")).Female);
}

TEST(PpkIdentity, ProblemsNameThePersonFirstNameFirst) {
    TContractPerson person = Person(3, "Jan", "Kowalski", "");
    person.Citizenship = "kanadyjskie";
    const TPpkIdentity identity = TPpkIdentity::FromPerson(person);
    EXPECT_EQ(identity.FullName(), "Jan Kowalski");
    EXPECT_EQ(identity.Country, "");

    // The error list starts non-empty to show that Problems appends to what the caller already
    // gathered instead of replacing it.
    std::vector<std::string> errors{"earlier"}, warnings;
    // A missing PESEL is a blocking error. An unrecognised non-empty citizenship is only a
    // warning, and the file then goes without the country.
    identity.Problems(person.Citizenship, errors, warnings);
    EXPECT_THAT(errors, ElementsAre("earlier",
                                    "Jan Kowalski - brak numeru PESEL (cudzoziemiec bez PESEL-u: plik wymaga "
                                    "dokumentu tożsamości - wpisz uczestnika w serwisie instytucji)."));
    EXPECT_THAT(warnings, ElementsAre("Jan Kowalski - nie rozpoznano kodu kraju obywatelstwa „kanadyjskie” "
                                      "(w pliku bez OBYW - identyfikacja po PESEL-u)."));

    errors.clear();
    warnings.clear();
    // The default PESEL from Person and an empty citizenship, which codes as PL, raise nothing at
    // all.
    TPpkIdentity::FromPerson(Person(4, "Ewa", "Lis")).Problems("", errors, warnings);
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_THAT(warnings, IsEmpty());
}

TEST(PpkIdentity, FullNameWithoutFirstName) {
    // With no first name the full name is the last name alone, without a leading space.
    TPpkIdentity identity;
    identity.LastName = "Kowalski";
    EXPECT_EQ(identity.FullName(), "Kowalski");
}

TEST(PpkFileTexts, DatesPeriodsAndDigits) {
    // Only the whole day is printed, so the 0.75 fraction of a day is dropped, and a zero date
    // means no date and prints as empty.
    EXPECT_EQ(PpkDateText(D(2024, 5, 6)), "2024-05-06");
    EXPECT_EQ(PpkDateText(D(2024, 5, 6) + 0.75), "2024-05-06");
    EXPECT_EQ(PpkDateText(0), "");
    EXPECT_EQ(PpkPeriodText(2024, 5), "2024-05");
    // The year is zero-padded to four digits and the month to two.
    EXPECT_EQ(PpkPeriodText(987, 12), "0987-12");
    EXPECT_EQ(PpkDigits(" 123-456-32-18 "), "1234563218");
    EXPECT_EQ(PpkNamePart("  Jan  "), "Jan");
}

TEST(PpkEmployerIdentity, EitherNumberIdentifiesTheEmployer) {
    // Either the NIP or the REGON alone is enough. Only both empty gives the single error.
    EXPECT_THAT(
        EmployerIdentityErrors("", ""),
        ElementsAre("Firma bez NIP-u i REGON-u - uzupełnij dane firmy (identyfikacja pracodawcy w pliku)."));
    EXPECT_THAT(EmployerIdentityErrors("1234563218", ""), IsEmpty());
    EXPECT_THAT(EmployerIdentityErrors("", "123456785"), IsEmpty());
}

TEST(PpkFileErrors, AllProblemsInOneMessage) {
    // An empty list returns without throwing, so a caller can always call it after collecting
    // problems.
    EXPECT_NO_THROW(RaisePpkFileErrors({}));
    EXPECT_THAT(
        [] {
            // The messages are joined with CRLF in the order given and thrown as one exception.
            RaisePpkFileErrors({"Pierwszy.", "Drugi."});
        },
        ThrowsMessage<EPpkFileError>("Pierwszy.\r\nDrugi."));
}

TEST(PpkPersons, FoundByIdOrAnEmptyRecord) {
    const std::vector<TContractPerson> persons{Person(1, "Jan", "Lis"), Person(2, "Ewa", "Nowak")};
    // found starts filled so the test can see that a miss resets it to an empty record with Id 0
    // rather than leaving the old values.
    TContractPerson found = Person(99, "x", "y");
    EXPECT_TRUE(FindPpkPerson(persons, 2, found));
    EXPECT_EQ(found.FirstName, "Ewa");
    EXPECT_FALSE(FindPpkPerson(persons, 3, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(found.FirstName, "");
}

TEST(PpkDeclarations, OnlyTheMonthsAndTheLatestOfEachKind) {
    std::vector<TPpkDeclaration> list;
    bool changed = false;
    // The end of April and 1 June fall outside month 5 of 2024, and a zero date is no declaration
    // at all, so none of the three is kept.
    AddPpkDeclaration(list, 2024, 5, D(2024, 4, 30), PpkResignation, 0, changed);
    AddPpkDeclaration(list, 2024, 5, D(2024, 6, 1), PpkResignation, 0, changed);
    AddPpkDeclaration(list, 2024, 5, 0, PpkResignation, 0, changed);
    EXPECT_THAT(list, IsEmpty());

    // The time of day is dropped, so the repeat on the same day with the same kind and percent
    // counts as the same declaration and leaves changed false.
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 10) + 0.5, PpkResignation, 0, changed);
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 10), PpkResignation, 0, changed);  // the same again
    EXPECT_FALSE(changed);
    // A declaration of a different kind is kept alongside the first. Each kind appears at most
    // once, and the list keeps the order in which kinds first arrived.
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 3), PpkBasicRateChange, Money::Parse("1.5"), changed);
    EXPECT_THAT(list,
                ElementsAre(TPpkDeclaration{D(2024, 5, 10), "UCZ_REZYGNACJA", 0},
                            TPpkDeclaration{D(2024, 5, 3), "UCZ_ZMIANA_SKŁADKI_POD", Money::Parse("1.5")}));
    EXPECT_FALSE(changed);

    // A later resignation replaces the kept one in its place and raises changed.
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 20), PpkResignation, 0, changed);  // later: replaces
    EXPECT_TRUE(changed);
    // The test clears the flag itself before each check, so each expectation sees only that one
    // call.
    changed = false;
    // An earlier date of the same kind does not replace the kept one, yet it still raises changed.
    // Two declarations of one kind met in the month either way.
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 2), PpkBasicRateChange, Money::Parse("1"),
                      changed);  // earlier
    EXPECT_TRUE(changed);
    changed = false;
    // On the same day with a different percent the newer call wins, and the kept rate becomes 0.5.
    AddPpkDeclaration(list, 2024, 5, D(2024, 5, 3), PpkBasicRateChange, Money::Parse("0.5"),
                      changed);  // same day
    EXPECT_TRUE(changed);
    EXPECT_THAT(list,
                ElementsAre(TPpkDeclaration{D(2024, 5, 20), "UCZ_REZYGNACJA", 0},
                            TPpkDeclaration{D(2024, 5, 3), "UCZ_ZMIANA_SKŁADKI_POD", Money::Parse("0.5")}));
}

TEST(PpkDeclarations, OnlyTheRateChangesCarryAPercent) {
    // Resignation, resumption and re-enrolment carry no percent. Only the two rate changes do.
    for (const auto kind : {PpkResignation, PpkResumption, PpkReenrolment})
        EXPECT_FALSE((TPpkDeclaration{0, std::string(kind), 0}.HasPercent())) << kind;
    for (const auto kind : {PpkBasicRateChange, PpkExtraRateChange})
        EXPECT_TRUE((TPpkDeclaration{0, std::string(kind), 0}.HasPercent())) << kind;
}

TEST(PpkDeclarants, SortedByPolishSurnameThenNameThenId) {
    auto declarant = [](int id, const char* first, const char* last) {
        return TPpkDeclarant{TPpkIdentity::FromPerson(Person(id, first, last)), {}};
    };
    // Surnames compare in Polish alphabet order with case ignored, so the surname beginning with Ć
    // sorts after both C surnames and before Z. Equal surnames fall back to the first name, Adam
    // before Piotr. Rows differing only in case fall back to the Id, 3 before 9.
    const std::vector<TPpkDeclarant> input{declarant(1, "Jan", "Zając"),    declarant(2, "Ewa", "Ćwik"),
                                           declarant(9, "anna", "adamska"), declarant(3, "Anna", "Adamska"),
                                           declarant(4, "Piotr", "Cygan"),  declarant(5, "Adam", "Cygan")};
    std::vector<int> ids;
    for (const auto& d : SortDeclarants(input)) ids.push_back(d.Identity.PersonId);
    EXPECT_THAT(ids, ElementsAre(3, 9, 5, 4, 2, 1));

    // Registrants follow the same ordering rule: the Ć surname (Id 2) comes before the Z surname
    // (Id 1).
    std::vector<TPpkRegistrant> registrants(2);
    registrants[0].Identity = input[0].Identity;
    registrants[1].Identity = input[1].Identity;
    const auto sorted = SortRegistrants(registrants);
    EXPECT_EQ(sorted[0].Identity.PersonId, 2);
    EXPECT_EQ(sorted[1].Identity.PersonId, 1);
}

TEST(PpkEmployment, CoveredByAContractOrWithoutAny) {
    // The contract's end date is inclusive. Its last day counts, but the day after the end and the
    // day before the start do not.
    TEmploymentContract first = TEmploymentContract::Make(1, 7, D(2024, 1, 1));
    first.EndDate = D(2024, 3, 31);
    TEmploymentContract other = TEmploymentContract::Make(1, 8, D(2020, 1, 1));
    const std::vector<TEmploymentContract> contracts{other, first};
    EXPECT_TRUE(EmployedOnOrNoContract(contracts, 7, D(2024, 3, 31)));
    EXPECT_FALSE(EmployedOnOrNoContract(contracts, 7, D(2024, 4, 1)));
    EXPECT_FALSE(EmployedOnOrNoContract(contracts, 7, D(2023, 12, 31)));
    // A person with no employment contract at all counts as covered on any day.
    EXPECT_TRUE(EmployedOnOrNoContract(contracts, 9, D(2024, 4, 1)));  // a contractor
}

}  // namespace
