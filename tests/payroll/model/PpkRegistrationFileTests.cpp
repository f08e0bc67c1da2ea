/*
 * Checks how TPpkFileBuilder turns a month's PPK entries, persons, settings, employment contracts
 * and company into registration files and declaration files. Each call picks the entries that
 * matter for the month and resolves each person's identity and address, and the settings in force
 * on the relevant day. It then groups people into one file per institution, sorted by Polish
 * surname. Problems that block a file are gathered across everyone and thrown together as one
 * EPpkFileError, while lesser ones become warnings on the file. Local helpers build settings with
 * one fixed account, entries from percent texts, contracts and expected declarations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/model/PpkFileTestSupport.h"
#include "payroll/model/uPayrollPpkFileBuilder.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::ThrowsMessage;

using namespace PpkFileTest;

// Every settings record carries the same valid account, so only the institution, agreement number
// and employer rate vary between records.
TPpkSettings Settings(int id, TDate from, const char* institution, const char* contract = "UZ/1",
                      const char* employerExtra = "0") {
    TPpkSettings s;
    s.Id = id;
    s.ValidFrom = from;
    s.Institution = institution;
    s.Account = "61109010140000071219812874";
    s.ContractNumber = contract;
    s.EmployerExtra = Pc(employerExtra);
    return s;
}

// Rates are given as text and parsed, with defaults of 2 for the basic rate and 0 for the extra
// rate.
TPpkMember Entry(int id, int personId, TDate from, TDate resign = 0, const char* basic = "2",
                 const char* extra = "0") {
    TPpkMember m;
    m.Id = id;
    m.PersonId = personId;
    m.DateFrom = from;
    m.ResignDate = resign;
    m.EmployeeBasic = Pc(basic);
    m.EmployeeExtra = Pc(extra);
    return m;
}

TEmploymentContract Contract(int personId, TDate start, TDate end = 0) {
    TEmploymentContract c = TEmploymentContract::Make(1, personId, start);
    c.EndDate = end;
    return c;
}

// Builds the declaration a file is expected to hold, with percent 0 for kinds that carry none.
TPpkDeclaration Decl(TDate date, const char* kind, const char* percent = "0") {
    return {date, kind, Pc(percent)};
}

// ---- registrations ----

TEST(PpkRegistrationFile, NobodyToRegister) {
    const std::vector<TPpkSettings> settings{Settings(1, D(2020, 1, 1), "TFI A")};
    // Person 1 joined long before the month, person 2 resigned from the start of the entry, and no
    // institution changes in the month. So nobody is registered, and the builder throws a message
    // that names the month.
    const std::vector<TPpkMember> members{
        Entry(1, 1, D(2023, 1, 1)), Entry(2, 2, D(2024, 5, 6), D(2024, 5, 20))};  // resigned from its start
    EXPECT_THAT(
        [&] {
            TPpkFileBuilder::Registrations(2024, 5, members,
                                           {Person(1, "Jan", "Kowalski"), Person(2, "Ewa", "Lis")}, settings,
                                           {}, TestCompany());
        },
        ThrowsMessage<EPpkFileError>(
            "Brak uczestników z umową o prowadzenie PPK od dnia w miesiącu 2024-05 (pierwszy "
            "wpis z wpłatami) i zmiany instytucji finansowej w tym miesiącu - nie ma kogo "
            "zgłosić."));
}

TEST(PpkRegistrationFile, FirstEntryOfTheMonthWithItsReducedRate) {
    TContractPerson jan = Person(1, "Jan", "Kowalski");
    // The postal code without a dash is reformatted, the phone is cut to nine digits, and the
    // email and flat number are trimmed, as the checks below expect.
    jan.PostalCode = "00950";
    jan.Phone = "+48 601 234 567";
    jan.Email = " jan@example.pl ";
    jan.FlatNumber = " 5 ";
    const std::vector<TPpkSettings> settings{Settings(1, D(2020, 1, 1), "TFI A", "UZ/7", "0.5")};
    const std::vector<TPpkMember> members{Entry(1, 1, D(2024, 5, 6), 0, "1.5")};
    const std::vector<TEmploymentContract> contracts{Contract(1, D(2024, 1, 1), D(2024, 1, 31)),
                                                     Contract(1, D(2024, 2, 1))};

    // The entry starting on the 6th is the person's first with contributions, so that day becomes
    // the obligation date. Its reduced basic rate of 1.5 goes out as a basic rate change
    // declaration dated the same day.
    const auto files =
        TPpkFileBuilder::Registrations(2024, 5, members, {jan}, settings, contracts, TestCompany());
    ASSERT_EQ(files.size(), 1u);
    const TPpkRegistrationFile& file = files[0];
    EXPECT_EQ(file.Institution, "TFI A");
    EXPECT_EQ(file.ContractNumber, "UZ/7");
    EXPECT_EQ(file.Year, 2024);
    EXPECT_EQ(file.Month, 5);
    EXPECT_EQ(file.Nip, "1234563218");
    EXPECT_THAT(file.Warnings, IsEmpty());
    ASSERT_EQ(file.Registrants.size(), 1u);
    const TPpkRegistrant& r = file.Registrants[0];
    EXPECT_EQ(r.Identity.FullName(), "Jan Kowalski");
    EXPECT_EQ(r.ObligationDate, D(2024, 5, 6));
    EXPECT_EQ(r.EmploymentDate, D(2024, 1, 1));  // the two contracts adjoin
    EXPECT_EQ(r.Email, "jan@example.pl");
    EXPECT_EQ(r.Phone, "601234567");
    EXPECT_EQ(r.Country, "PL");
    EXPECT_EQ(r.PostalCode, "00-950");
    EXPECT_EQ(r.City, "Warszawa");
    EXPECT_EQ(r.HouseNumber, "1");
    EXPECT_EQ(r.FlatNumber, "5");
    // Without an own employer rate the registrant takes the 0.5 from the settings in force.
    EXPECT_EQ(r.EmployerExtra, Pc("0.5"));
    EXPECT_THAT(r.Declarations, ElementsAre(Decl(D(2024, 5, 6), "UCZ_ZMIANA_SKŁADKI_POD", "1.5")));
}

TEST(PpkRegistrationFile, OwnEmployerRateAndExtraEmployeeRate) {
    // A basic rate of 2 needs no declaration, but the extra employee rate of 1 does. The entry's
    // own employer rate of 2.5 overrides the settings' 0.5.
    TPpkMember entry = Entry(1, 1, D(2024, 5, 6), 0, "2", "1");
    entry.EmployerExtraOwn = true;
    entry.EmployerExtra = Pc("2.5");
    const auto files = TPpkFileBuilder::Registrations(2024, 5, {entry}, {Person(1, "Jan", "Kowalski")},
                                                      {Settings(1, D(2020, 1, 1), "TFI A", "UZ/1", "0.5")},
                                                      {}, TestCompany());
    const TPpkRegistrant& r = files.at(0).Registrants.at(0);
    EXPECT_EQ(r.EmployerExtra, Pc("2.5"));
    EXPECT_EQ(r.EmploymentDate, 0);  // a contractor
    EXPECT_THAT(r.Declarations, ElementsAre(Decl(D(2024, 5, 6), "UCZ_ZMIANA_SKŁADKI_DOD", "1")));
}

TEST(PpkRegistrationFile, AddressAndPhoneProblems) {
    // The rows cover a four-digit Polish postal code, a lowercase pl with a space in the postal
    // code, a missing city, a blank house number and a German address. A Polish code must come out
    // as 99-999, while one abroad is only trimmed. Any incomplete address throws the same message
    // for the whole call.
    struct Case {
        const char* country;
        const char* postal;
        const char* city;
        const char* house;
        const char* expectedPostal;
        bool complete;
    } cases[] = {
        {"", "0095", "Warszawa", "1", "", false},
        {"pl", "00 950", "Warszawa", "1", "00-950", true},
        {"", "00-950", "", "1", "00-950", false},
        {"", "00-950", "Warszawa", " ", "00-950", false},
        {" de ", " D-10115 ", "Berlin", "7", "D-10115", true},  // abroad as written
    };
    const std::vector<TPpkSettings> settings{Settings(1, D(2020, 1, 1), "TFI A")};
    const std::vector<TPpkMember> members{Entry(1, 1, D(2024, 5, 6))};
    const std::string incomplete =
        "Jan Kowalski - adres zamieszkania niepełny (miejscowość, numer domu i kod pocztowy - w Polsce "
        "99-999) - "
        "uzupełnij dane osoby.";
    // Each row replaces the address fields of an otherwise complete person, so only that row's
    // change decides between a file and the error.
    for (const auto& c : cases) {
        TContractPerson jan = Person(1, "Jan", "Kowalski");
        jan.CountryCode = c.country;
        jan.PostalCode = c.postal;
        jan.City = c.city;
        jan.HouseNumber = c.house;
        if (c.complete) {
            const auto files =
                TPpkFileBuilder::Registrations(2024, 5, members, {jan}, settings, {}, TestCompany());
            EXPECT_EQ(files.at(0).Registrants.at(0).PostalCode, c.expectedPostal) << c.postal;
        } else {
            EXPECT_THAT(
                [&] { TPpkFileBuilder::Registrations(2024, 5, members, {jan}, settings, {}, TestCompany()); },
                ThrowsMessage<EPpkFileError>(incomplete))
                << c.postal;
        }
    }

    TContractPerson jan = Person(1, "Jan", "Kowalski");
    // A phone that is not a nine-digit Polish number does not block the file. It is left out and a
    // warning is added.
    jan.Phone = "12345";
    const auto files = TPpkFileBuilder::Registrations(2024, 5, members, {jan}, settings, {}, TestCompany());
    EXPECT_EQ(files.at(0).Registrants.at(0).Phone, "");
    EXPECT_THAT(files.at(0).Warnings, ElementsAre("Jan Kowalski - numer telefonu nie jest polskim numerem "
                                                  "komórkowym (9 cyfr) - w pliku bez telefonu."));
}

TEST(PpkRegistrationFile, ChangeOfInstitutionRegistersTheEmployedAgain) {
    // The settings switch from institution A to B on the 15th, so people still covered then are
    // registered again with B as of that day.
    const std::vector<TPpkSettings> settings{Settings(1, D(2020, 1, 1), "TFI A", "A/1"),
                                             Settings(2, D(2024, 5, 15), "TFI B", "B/1")};
    const std::vector<TPpkMember> members{
        Entry(1, 1, D(2023, 6, 1)),                   // employed, paying
        Entry(2, 2, D(2023, 6, 1), D(2024, 2, 10)),   // resigned before the change
        Entry(3, 3, D(2023, 6, 1)),                   // a contractor without employment contracts
        Entry(4, 4, D(2023, 6, 1)),                   // left before the change
        Entry(5, 5, D(2024, 5, 6)),                   // joins in the month with the old institution
        Entry(6, 6, D(2024, 5, 20)),                  // joins after the change
        Entry(7, 7, D(2024, 5, 15), D(2024, 5, 15)),  // resigned from its start
    };
    // Person 4's contract ends on 30 April, before the change. Person 3 has no contract at all and
    // counts as covered.
    const std::vector<TEmploymentContract> contracts{
        Contract(1, D(2023, 3, 1)), Contract(2, D(2023, 3, 1)), Contract(4, D(2023, 3, 1), D(2024, 4, 30)),
        Contract(5, D(2024, 2, 1)), Contract(6, D(2024, 2, 1)), Contract(7, D(2024, 2, 1))};
    const std::vector<TContractPerson> persons{Person(1, "Jan", "Zając"),    Person(2, "Ewa", "Lis"),
                                               Person(3, "Olga", "Adamska"), Person(4, "Piotr", "Nowak"),
                                               Person(5, "Adam", "Wrona"),   Person(6, "Anna", "Ćwik"),
                                               Person(7, "Igor", "Bąk")};

    // B's file holds the contractor, the paying employee and the person who resigned earlier but
    // is still employed, all dated the 15th, plus the person joining on the 20th, dated that day.
    // The one who left in April and the one resigned from the start are left out. The person
    // joining on the 6th is registered only with A, the institution in force then.
    const auto files =
        TPpkFileBuilder::Registrations(2024, 5, members, persons, settings, contracts, TestCompany());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].Institution, "TFI B");  // the first registrant's
    EXPECT_EQ(files[0].ContractNumber, "B/1");
    std::vector<std::string> names;
    for (const auto& r : files[0].Registrants) {
        names.push_back(r.Identity.LastName);
        EXPECT_EQ(r.ObligationDate, r.Identity.PersonId == 6 ? D(2024, 5, 20) : D(2024, 5, 15));
    }
    EXPECT_THAT(names, ElementsAre("Adamska", "Ćwik", "Lis", "Zając"));
    // The earlier resignation goes along with the new registration as a declaration dated the day
    // it was made.
    EXPECT_THAT(files[0].Registrants[2].Declarations, ElementsAre(Decl(D(2024, 2, 10), "UCZ_REZYGNACJA")));
    EXPECT_THAT(files[0].Registrants[0].Declarations, IsEmpty());
    EXPECT_EQ(files[1].Institution, "TFI A");
    ASSERT_EQ(files[1].Registrants.size(), 1u);
    EXPECT_EQ(files[1].Registrants[0].Identity.LastName, "Wrona");
    EXPECT_EQ(files[1].Registrants[0].ObligationDate, D(2024, 5, 6));
}

TEST(PpkRegistrationFile, EveryBlockingProblemInOneError) {
    // The only settings start in June, so none are in force on the obligation day of 6 May. The
    // company has neither NIP nor REGON, and entry 2 points to person 9, who is not in the list.
    // All three come in one exception, the company's problem first.
    const std::vector<TPpkSettings> settings{Settings(1, D(2024, 6, 1), "TFI A")};
    const std::vector<TPpkMember> members{Entry(1, 1, D(2024, 5, 6)), Entry(2, 9, D(2024, 5, 6))};
    TCompany company;
    EXPECT_THAT(
        [&] {
            TPpkFileBuilder::Registrations(2024, 5, members, {Person(1, "Jan", "Kowalski")}, settings, {},
                                           company);
        },
        ThrowsMessage<EPpkFileError>(
            "Firma bez NIP-u i REGON-u - uzupełnij dane firmy (identyfikacja pracodawcy w pliku).\r\n"
            "Jan Kowalski - brak ustawień PPK (instytucja finansowa) w dniu 2024-05-06.\r\n"
            "Nie znaleziono osoby (id 9) w kartotece."));
}

// ---- declarations ----

const std::vector<TPpkSettings> DeclSettings{Settings(1, D(2020, 1, 1), "TFI A", "A/1")};

TEST(PpkDeclarationFile, NothingToDeclare) {
    // The second entry starts on 1 April with a reduced rate, so its rate change belongs to April.
    // Month 5 has no declaration, and the builder throws.
    const std::vector<TPpkMember> members{Entry(1, 1, D(2023, 1, 1)), Entry(2, 1, D(2024, 4, 1), 0, "1")};
    EXPECT_THAT(
        [&] {
            TPpkFileBuilder::Declarations(2024, 5, members, {Person(1, "Jan", "Kowalski")}, DeclSettings,
                                          TestCompany());
        },
        ThrowsMessage<EPpkFileError>(
            "Brak deklaracji uczestników PPK z dniem w miesiącu 2024-05 (rezygnacja, "
            "wznowienie, zmiana wysokości wpłat) - nie ma czego zgłaszać."));
}

TEST(PpkDeclarationFile, TwoResignationsInAMonthGiveTheLaterOneAndAWarning) {
    // Both entries of person 1 resign in the month, on the 10th and the 20th. The file keeps the
    // later one and warns that one kind appeared twice.
    const std::vector<TPpkMember> members{Entry(1, 1, D(2023, 1, 1), D(2024, 5, 10)),
                                          Entry(2, 1, D(2024, 4, 15), D(2024, 5, 20))};
    const auto files = TPpkFileBuilder::Declarations(2024, 5, members, {Person(1, "Jan", "Kowalski")},
                                                     DeclSettings, TestCompany());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Institution, "TFI A");
    EXPECT_EQ(files[0].ContractNumber, "A/1");
    ASSERT_EQ(files[0].Declarants.size(), 1u);
    EXPECT_THAT(files[0].Declarants[0].Declarations, ElementsAre(Decl(D(2024, 5, 20), "UCZ_REZYGNACJA")));
    EXPECT_THAT(files[0].Warnings,
                ElementsAre("Jan Kowalski - kilka deklaracji tego samego rodzaju w miesiącu: w "
                            "pliku ostatnia (standard - jeden rodzaj raz na uczestnika w pliku)."));
}

TEST(PpkDeclarationFile, ResumptionAndRateChangesOfANewEntry) {
    const std::vector<TContractPerson> persons{Person(1, "Jan", "Kowalski"), Person(2, "Ewa", "Adamska"),
                                               Person(3, "Olga", "Lis")};
    // Person 1 resumes on 1 May after a February resignation, with a reduced rate, which gives a
    // resumption and a basic rate change on the same day. Person 2's new entry changes only the
    // extra rate, since the basic rate stays 2. Person 3's new entry resigns on its first day, and
    // that is still declared because the earlier entry had already paid.
    const std::vector<TPpkMember> members{
        Entry(1, 1, D(2023, 1, 1), D(2024, 2, 10)),
        Entry(2, 1, D(2024, 5, 1), 0, "1.5"),  // resumes, reduced
        Entry(3, 2, D(2023, 1, 1)),
        Entry(4, 2, D(2024, 5, 10), 0, "2", "0.5"),  // extra rate only
        Entry(5, 3, D(2023, 1, 1)),
        Entry(6, 3, D(2024, 5, 3), D(2024, 5, 3)),  // resigns before a payment
    };
    const auto files = TPpkFileBuilder::Declarations(2024, 5, members, persons, DeclSettings, TestCompany());
    ASSERT_EQ(files.size(), 1u);
    const auto& declarants = files[0].Declarants;
    ASSERT_EQ(declarants.size(), 3u);
    EXPECT_EQ(declarants[0].Identity.LastName, "Adamska");
    EXPECT_THAT(declarants[0].Declarations,
                ElementsAre(Decl(D(2024, 5, 10), "UCZ_ZMIANA_SKŁADKI_DOD", "0.5")));
    EXPECT_EQ(declarants[1].Identity.LastName, "Kowalski");
    EXPECT_THAT(declarants[1].Declarations,
                ElementsAre(Decl(D(2024, 5, 1), "UCZ_WZNOWIENIE"),
                            Decl(D(2024, 5, 1), "UCZ_ZMIANA_SKŁADKI_POD", "1.5")));
    EXPECT_EQ(declarants[2].Identity.LastName, "Lis");
    EXPECT_THAT(declarants[2].Declarations, ElementsAre(Decl(D(2024, 5, 3), "UCZ_REZYGNACJA")));
    EXPECT_THAT(files[0].Warnings, IsEmpty());
}

TEST(PpkDeclarationFile, ResignationBeforeTheFirstPaymentIsNotDeclared) {
    // The person's only entry resigns on its first day, before any contribution, so there is no
    // declaration and the builder throws.
    const std::vector<TPpkMember> members{Entry(1, 1, D(2024, 5, 6), D(2024, 5, 6))};
    EXPECT_THROW(TPpkFileBuilder::Declarations(2024, 5, members, {Person(1, "Jan", "Kowalski")}, DeclSettings,
                                               TestCompany()),
                 EPpkFileError);
}

TEST(PpkDeclarationFile, ReenrolmentByLawEveryFourYears) {
    const std::vector<TContractPerson> persons{Person(1, "Jan", "Kowalski"), Person(2, "Ewa", "Lis"),
                                               Person(3, "Olga", "Nowak")};
    // Jan resigned after paying; Ewa resigned before her first payment; Olga resumed on her own request.
    const std::vector<TPpkMember> members{
        Entry(1, 1, D(2020, 1, 1), D(2023, 5, 15)), Entry(2, 2, D(2023, 5, 10), D(2023, 5, 10)),
        Entry(3, 3, D(2020, 1, 1), D(2023, 5, 15)), Entry(4, 3, D(2024, 1, 1))};
    // April 2027 is a re-enrolment month. Only person 1, who resigned after paying, gets a
    // re-enrolment declaration dated 1 April. Person 2 resigned before the first payment and was
    // never reported, so a warning stands in for a declaration. Person 3 had already resumed and
    // needs nothing.
    const auto files = TPpkFileBuilder::Declarations(2027, 4, members, persons, DeclSettings, TestCompany());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].Declarants.size(), 1u);
    EXPECT_THAT(files[0].Declarants[0].Declarations, ElementsAre(Decl(D(2027, 4, 1), "UCZ_WZNOWIENIE_4")));
    const std::string unreported =
        "Ewa Lis - ponowne wpłaty z mocy ustawy od 2027-04-01 po deklaracji rezygnacji przed zapisem: "
        "uczestnik "
        "niezgłoszony - zgłoś go w serwisie instytucji.";
    EXPECT_THAT(files[0].Warnings, ElementsAre(unreported));

    // Without anybody to declare the warning follows the error.
    EXPECT_THAT(
        [&] { TPpkFileBuilder::Declarations(2027, 4, {members[1]}, persons, DeclSettings, TestCompany()); },
        ThrowsMessage<EPpkFileError>(
            "Brak deklaracji uczestników PPK z dniem w miesiącu 2027-04 (rezygnacja, "
            "wznowienie, zmiana wysokości wpłat) - nie ma czego zgłaszać.\r\n" +
            unreported));

    // 55 or older on the re-enrolment day: no contributions by law, nothing to declare.
    std::vector<TContractPerson> older = persons;
    // Born in 1970, person 1 is 57 on 1 April 2027, past the age of 55. So re-enrolment does not
    // apply and nothing is left to declare.
    older[0].BirthDate = D(1970, 1, 1);
    EXPECT_THROW(TPpkFileBuilder::Declarations(2027, 4, {members[0]}, older, DeclSettings, TestCompany()),
                 EPpkFileError);
}

TEST(PpkDeclarationFile, EveryBlockingProblemInOneError) {
    const std::vector<TPpkMember> members{Entry(1, 1, D(2023, 1, 1), D(2024, 5, 10)),
                                          Entry(2, 9, D(2023, 1, 1), D(2024, 5, 10))};
    TContractPerson jan = Person(1, "Jan", "Kowalski");
    jan.Pesel = "";
    // With no settings at all, none are in force on the resignation day, the 10th, and person 9 is
    // missing. Both errors come in one message.
    EXPECT_THAT([&] { TPpkFileBuilder::Declarations(2024, 5, members, {jan}, {}, TestCompany()); },
                ThrowsMessage<EPpkFileError>(
                    "Jan Kowalski - brak ustawień PPK (instytucja finansowa) w dniu 2024-05-10.\r\n"
                    "Nie znaleziono osoby (id 9) w kartotece."));
    // Once settings are found for the same person, the missing PESEL is the only blocking error
    // reported.
    EXPECT_THAT(
        [&] { TPpkFileBuilder::Declarations(2024, 5, {members[0]}, {jan}, DeclSettings, TestCompany()); },
        ThrowsMessage<EPpkFileError>(
            "Jan Kowalski - brak numeru PESEL (cudzoziemiec bez PESEL-u: plik wymaga "
            "dokumentu tożsamości - wpisz uczestnika w serwisie instytucji)."));
}

TEST(PpkDeclarationFile, FilesPerInstitutionOfTheLastDeclaration) {
    const std::vector<TPpkSettings> settings{Settings(1, D(2020, 1, 1), "TFI A", "A/1"),
                                             Settings(2, D(2024, 5, 15), "TFI B", "B/1")};
    const std::vector<TPpkMember> members{Entry(1, 1, D(2023, 1, 1), D(2024, 5, 10)),
                                          Entry(2, 2, D(2023, 1, 1), D(2024, 5, 20))};
    // Each declarant goes to the institution in force on the date of their last declaration. The
    // resignation on the 10th comes before B starts on the 15th and goes to A, and the one on the
    // 20th goes to B.
    const auto files = TPpkFileBuilder::Declarations(
        2024, 5, members, {Person(1, "Jan", "Kowalski"), Person(2, "Ewa", "Lis")}, settings, TestCompany());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].Institution, "TFI A");
    EXPECT_EQ(files[0].Declarants.at(0).Identity.PersonId, 1);
    EXPECT_EQ(files[1].Institution, "TFI B");
    EXPECT_EQ(files[1].ContractNumber, "B/1");
    EXPECT_EQ(files[1].Declarants.at(0).Identity.PersonId, 2);
}

}  // namespace
