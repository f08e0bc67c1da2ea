/*
 * Checks TPpkFileBuilder::Contributions, which turns one group of a TPpkMonth into the
 * contributions file for an institution. It sums the group's approved, not refunded lines per
 * person in the month's order. It takes the contract number and file format from the settings of
 * the latest approved payment, and fills in the company's identification. Problems that stop the
 * file are gathered into one EPpkFileError, while lesser ones become warnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/model/PpkFileTestSupport.h"
#include "payroll/model/uPayrollItem.h"
#include "payroll/model/uPayrollPpkFileBuilder.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using testing::ThrowsMessage;

using namespace PpkFileTest;

const char* const AccountA = "61109010140000071219812874";
const char* const AccountB = "27114020040000300201355387";

// All settings share AccountA unless changed afterwards; the format is XML by default.
TPpkSettings Settings(int id, TDate from, const char* institution, const char* contract,
                      TPpkFileFormat format = pffXml) {
    TPpkSettings s;
    s.Id = id;
    s.ValidFrom = from;
    s.Institution = institution;
    s.Account = AccountA;
    s.ContractNumber = contract;
    s.FileFormat = format;
    return s;
}

// A payment of 2 % + 1.5 % of the base (or a reduced employee rate with `basic`).
TPpkMonthLine Line(int personId, TDate paid, bool approved, const char* base = "1000",
                   const char* basic = "20", const char* institution = "TFI A",
                   const char* account = AccountA) {
    // The employer basic here is 1.5 % of the base, so a base of 1000 gives 15, while the employee
    // basic is given as text.
    TPpkMonthLine line;
    line.PersonId = personId;
    line.PaymentDate = paid;
    line.Approved = approved;
    line.Base = Pc(base);
    line.EmployeeBasic = Pc(basic);
    line.EmployerBasic = ApplyPercentRate(line.Base, Pc("1.5"));
    line.Institution = institution;
    line.Account = account;
    return line;
}

TPpkMonth Month(std::vector<TPpkMonthLine> lines, std::vector<TPpkMonthGroup> groups) {
    TPpkMonth month;
    month.Year = 2024;
    month.Month = 5;
    month.Lines = std::move(lines);
    month.Groups = std::move(groups);
    return month;
}

TPpkMonthGroup Group(const char* institution = "TFI A", const char* account = AccountA) {
    TPpkMonthGroup group;
    group.Institution = institution;
    group.Account = account;
    return group;
}

const std::vector<TContractPerson> Persons{Person(1, "Jan", "Kowalski"), Person(2, "Ewa", "Lis")};
// From 20 May 2024 contract UZ/2 and CSV apply, so a payment's day decides which of the two the
// file takes.
const std::vector<TPpkSettings> AllSettings{Settings(1, D(2020, 1, 1), "TFI A", "UZ/1"),
                                            Settings(2, D(2024, 5, 20), "TFI A", "UZ/2", pffCsv)};

// An empty month with any index, and an index past the single group, give the same error; a bad
// index is reported before anything about the empty company.
TEST(PpkContributionsFile, NoSuchGroupRaisesAtOnce) {
    const TPpkMonth empty = Month({}, {});
    for (int index : {-1, 0, 1})
        EXPECT_THAT([&] { TPpkFileBuilder::Contributions(empty, index, Persons, AllSettings, TCompany()); },
                    ThrowsMessage<EPpkFileError>("Brak wpłat PPK do zapisania w pliku za ten miesiąc."));
    const TPpkMonth one = Month({Line(1, D(2024, 5, 10), true)}, {Group()});
    EXPECT_THAT([&] { TPpkFileBuilder::Contributions(one, 1, Persons, AllSettings, TestCompany()); },
                ThrowsMessage<EPpkFileError>("Brak wpłat PPK do zapisania w pliku za ten miesiąc."));
}

TEST(PpkContributionsFile, OnlyUnapprovedPaymentsGiveNoFile) {
    const TPpkMonth month = Month(
        {Line(1, D(2024, 5, 10), false), Line(2, D(2024, 5, 10), false), Line(1, D(2024, 5, 28), false)},
        {Group()});
    // With only draft lines, the error counts them, 3 here.
    EXPECT_THAT(
        [&] { TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany()); },
        ThrowsMessage<EPpkFileError>("Brak wpłat z list płac i rachunków zatwierdzonych (pozycji roboczych: "
                                     "3) - zatwierdź listy przed zapisem pliku."));
}

TEST(PpkContributionsFile, OnePersonsItemAndBillMakeOneParticipant) {
    // Person 1 has an item with base 5000, basic 100 and extras, plus a bill with base 1000 and
    // basic 5.
    TPpkMonthLine item = Line(1, D(2024, 5, 10), true, "5000", "100");
    item.EmployeeExtra = Pc("25");
    item.EmployerExtra = Pc("12.5");
    TPpkMonthLine bill = Line(1, D(2024, 5, 24), true, "1000", "5");  // reduced: 0.5 %
    bill.BillId = 9;
    const TPpkMonth month =
        Month({Line(2, D(2024, 5, 10), true), item, Line(1, D(2024, 5, 30), false), bill}, {Group()});

    // The NIP is stored without its dashes.
    const TPpkFile file =
        TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany("123-456-32-18"));
    EXPECT_EQ(file.Year, 2024);
    EXPECT_EQ(file.Month, 5);
    EXPECT_EQ(file.Institution, "TFI A");
    EXPECT_EQ(file.Account, AccountA);
    EXPECT_EQ(file.Nip, "1234563218");
    EXPECT_EQ(file.Regon, "");
    ASSERT_EQ(file.Participants.size(), 2u);
    EXPECT_EQ(file.Participants[0].Identity.LastName, "Lis");  // the month's order
    EXPECT_FALSE(file.Participants[0].Reduced);
    const TPpkFileParticipant& jan = file.Participants[1];
    EXPECT_EQ(jan.Identity.FullName(), "Jan Kowalski");
    EXPECT_EQ(jan.Identity.Pesel, "90010112345");
    EXPECT_EQ(jan.Identity.Country, "PL");
    // Employee 100 + 5 from the item and the bill; employer 75 + 15.
    EXPECT_EQ(jan.EmployeeBasic, Pc("105"));
    EXPECT_EQ(jan.EmployeeExtra, Pc("25"));
    EXPECT_EQ(jan.EmployerBasic, Pc("90"));
    EXPECT_EQ(jan.EmployerExtra, Pc("12.5"));
    // The bill's 5 is under 2 % of its base of 1000, and the participant is marked reduced.
    EXPECT_TRUE(jan.Reduced);
    // The 30 May line of person 1 is a draft: it is counted and warned about, not summed.
    EXPECT_EQ(file.Drafts, 1);
    EXPECT_THAT(
        file.Warnings,
        ElementsAre("Pominięto pozycje list i rachunki robocze: 1 - po zatwierdzeniu zapisz plik ponownie."));
    // The settings of the latest approved payment (24 May), not of the unapproved one.
    EXPECT_EQ(file.ContractNumber, "UZ/2");
    EXPECT_EQ(file.Format, pffCsv);
}

TEST(PpkContributionsFile, SettingsOfTheLatestApprovedPayment) {
    const TPpkMonth month = Month({Line(1, D(2024, 5, 19), true), Line(1, D(2024, 5, 21), false)}, {Group()});
    // The latest approved payment is on 19 May, before settings 2 starts, so settings 1 applies
    // even though the draft of 21 May falls after that start.
    const TPpkFile file = TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany());
    EXPECT_EQ(file.ContractNumber, "UZ/1");
    EXPECT_EQ(file.Format, pffXml);
}

TEST(PpkContributionsFile, InstitutionInAnyLetterCaseSameAccountOnlyAndNoRefunds) {
    TPpkMonthLine refunded = Line(1, D(2024, 5, 10), true, "1000", "20");
    refunded.Refunded = true;
    TPpkMonthLine refundedDraft = Line(2, D(2024, 5, 10), false);
    refundedDraft.Refunded = true;
    const TPpkMonth month =
        Month({Line(1, D(2024, 5, 10), true), Line(1, D(2024, 5, 12), true, "1000", "20", "tfi a"),
               Line(2, D(2024, 5, 12), true, "1000", "20", "TFI A", AccountB), refunded, refundedDraft},
              {Group("TFI A", AccountA), Group("TFI A", AccountB)});

    // Group 0 is TFI A with AccountA. The lower-case tfi a line joins it (20 + 20 = 40), the
    // AccountB line does not, and refunded lines are skipped; the refunded draft is not counted as
    // a draft either.
    const TPpkFile first = TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany());
    ASSERT_EQ(first.Participants.size(), 1u);
    EXPECT_EQ(first.Participants[0].Identity.PersonId, 1);
    EXPECT_EQ(first.Participants[0].EmployeeBasic, Pc("40"));
    EXPECT_EQ(first.Drafts, 0);
    EXPECT_THAT(first.Warnings, IsEmpty());

    const TPpkFile second = TPpkFileBuilder::Contributions(month, 1, Persons, AllSettings, TestCompany());
    ASSERT_EQ(second.Participants.size(), 1u);
    EXPECT_EQ(second.Participants[0].Identity.PersonId, 2);
    EXPECT_EQ(second.Account, AccountB);
}

TEST(PpkContributionsFile, EveryBlockingProblemInOneError) {
    std::vector<TContractPerson> persons = Persons;
    persons[0].Pesel = "";
    persons[0].Citizenship = "kanadyjskie";
    TPpkMonthLine correction = Line(2, D(2024, 5, 10), true, "0", "-20");
    // A base of 0 with a basic of -20 gives a negative contribution; person 5 is not in the
    // persons list.
    const TPpkMonth month =
        Month({Line(1, D(2024, 5, 10), true), correction, Line(5, D(2024, 5, 10), true)}, {Group()});
    // Problems are joined with CRLF: the company first, then one per line in the month's order.
    EXPECT_THAT(
        [&] { TPpkFileBuilder::Contributions(month, 0, persons, AllSettings, TestCompany("", "")); },
        ThrowsMessage<EPpkFileError>(
            "Firma bez NIP-u i REGON-u - uzupełnij dane firmy (identyfikacja pracodawcy w pliku).\r\n"
            "Jan Kowalski - brak numeru PESEL (cudzoziemiec bez PESEL-u: plik wymaga dokumentu tożsamości - "
            "wpisz "
            "uczestnika w serwisie instytucji).\r\n"
            "Ewa Lis - ujemna wpłata w miesiącu (zwrot nadpłaty z poprzednich miesięcy - korekta w serwisie "
            "instytucji; w pliku wpłat kwoty nie mogą być ujemne).\r\n"
            "Nie znaleziono osoby (id 5) w kartotece."));
}

TEST(PpkContributionsFile, CompanyWithoutNumbersAloneBlocks) {
    const TPpkMonth month = Month({Line(1, D(2024, 5, 10), true)}, {Group()});
    // Text with no digits counts as no number, while a REGON alone is enough.
    EXPECT_THAT(
        [&] { TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany("brak", " - ")); },
        ThrowsMessage<EPpkFileError>(StartsWith("Firma bez NIP-u i REGON-u")));
    EXPECT_NO_THROW(
        TPpkFileBuilder::Contributions(month, 0, Persons, AllSettings, TestCompany("", "123456785")));
}

TEST(PpkContributionsFile, UnrecognisedCitizenshipIsAWarningBeforeTheDrafts) {
    std::vector<TContractPerson> persons = Persons;
    persons[0].Citizenship = "kanadyjskie";
    const TPpkMonth month = Month({Line(1, D(2024, 5, 10), true), Line(1, D(2024, 5, 11), false)}, {Group()});
    // An unrecognised citizenship leaves Country empty and adds a warning quoting the value,
    // placed ahead of the drafts warning.
    const TPpkFile file = TPpkFileBuilder::Contributions(month, 0, persons, AllSettings, TestCompany());
    EXPECT_EQ(file.Participants[0].Identity.Country, "");
    EXPECT_THAT(file.Warnings, ElementsAre(HasSubstr("„kanadyjskie”"), StartsWith("Pominięto pozycje")));
}

// The files of all the month's groups together carry every approved payment once: the month and the
// files compare institutions the same way.
TEST(PpkContributionsFile, EveryApprovedPaymentOfTheMonthLandsInExactlyOneFile) {
    // The names differ in the case of a non-ASCII letter, and settings 3 moves to AccountB, so the
    // month has more than one group.
    std::vector<TPpkSettings> settings{
        Settings(1, D(2024, 1, 1), "TFI Ś A", "A"), Settings(2, D(2024, 5, 8), "tfi ś a", "B"),
        Settings(3, D(2024, 5, 16), "TFI ś a", "C"), Settings(4, D(2024, 5, 24), "tfi Ś a", "D")};
    settings[2].Account = AccountB;
    std::vector<TPayrollItem> items;
    int id = 0;
    for (int day : {5, 10, 18, 26})
        for (int personId : {1, 2}) {
            TPayrollItem item;
            item.Id = ++id;
            item.PersonId = personId;
            item.PaymentDate = D(2024, 5, day);
            item.PayrollStatus = prsApproved;
            item.PpkBase = Pc("1000");
            item.PpkEmployee = Pc("20");
            item.PpkEmployer = Pc("15");
            items.push_back(item);
        }
    // Eight approved items, two persons on four days, give 8 × 20 employee and 8 × 15 employer,
    // which the files together must reproduce exactly.
    const TPpkMonth month = TPpkCalc::BuildMonth(items, {}, settings, 2024, 5, TPpkExclusions());
    ASSERT_GE(month.Groups.size(), 2u);
    Money employee, employer;
    for (int group = 0; group < static_cast<int>(month.Groups.size()); ++group)
        for (const auto& participant :
             TPpkFileBuilder::Contributions(month, group, Persons, settings, TestCompany()).Participants) {
            employee += participant.EmployeeBasic;
            employer += participant.EmployerBasic;
        }
    EXPECT_EQ(employee, Pc("160"));
    EXPECT_EQ(employer, Pc("120"));
}

}  // namespace
