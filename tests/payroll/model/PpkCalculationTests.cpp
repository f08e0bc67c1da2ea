/*
 * Checks TPpkCalc, the PPK calculations of the payroll model. The tests cover which contribution
 * rates apply to a person on a date given enrolment and resignation, and when the duty to enrol
 * arises from employment length. They also cover which notices the employer gets, how a month's
 * payments become lines and per-institution groups, and when the institution changes over time.
 * Small builders give each record fixed rates (employee 2 % basic and 0.5 % extra, employer extra
 * 1 %) so the expected strings can be written by hand. Several calls pass noon (+0.5) to show the
 * time of day does not matter.
 */
#include "payroll/model/uPayrollPpk.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(double value) {
    return Money::FromDouble(value);
}

// Compared only as whole strings, to tell settings and groups apart.
const char* const Account1 = "61109010140000071219812874";
const char* const Account2 = "10105000997603123456789123";

TContractPerson Person(int id, TDate birth, const char* first = "Anna", const char* last = "Nowak") {
    TContractPerson p;
    p.Id = id;
    p.CompanyId = 1;
    p.FirstName = first;
    p.LastName = last;
    p.BirthDate = birth;
    return p;
}

// A zero resigned date means the member never resigned.
TPpkMember Member(int id, int personId, TDate from, TDate resigned = 0) {
    TPpkMember m;
    m.Id = id;
    m.PersonId = personId;
    m.DateFrom = from;
    m.ResignDate = resigned;
    m.EmployeeBasic = Zl(2);
    m.EmployeeExtra = Zl(0.5);
    return m;
}

TPpkSettings Settings(int id, TDate validFrom, const char* institution, const char* account = Account1) {
    TPpkSettings s;
    s.Id = id;
    s.ValidFrom = validFrom;
    s.Institution = institution;
    s.Account = account;
    s.EmployerExtra = Zl(1);
    return s;
}

TEmploymentContract Contract(int personId, TDate start, TDate end = 0) {
    TEmploymentContract c;
    c.PersonId = personId;
    c.StartDate = start;
    c.EndDate = end;
    return c;
}

// Flattens every field of TPpkRates into one string, so a case checks activity, ids and all four
// rates at once. Rates appear in the order employee basic/extra, then employer basic/extra.
std::string RatesText(const TPpkRates& r) {
    return std::string(r.Active ? "active" : "inactive") + " member " + std::to_string(r.MemberId) +
           " settings " + std::to_string(r.SettingsId) + " " + r.EmployeeBasic.ToPlainString() + "/" +
           r.EmployeeExtra.ToPlainString() + "/" + r.EmployerBasic.ToPlainString() + "/" +
           r.EmployerExtra.ToPlainString() + (r.Reenrolled ? " reenrolled" : "");
}

TEST(PpkRates, ResignationStopsContributionsUntilTheReenrolment) {
    const std::vector<TPpkSettings> settings = {Settings(3, D(2024, 1, 1), "Fundusz")};
    // Member 9 belongs to person 6 and must be ignored for person 5; member 8 resigned on 20 June
    // 2025.
    const std::vector<TPpkMember> members = {Member(8, 5, D(2025, 1, 1), D(2025, 6, 20)),
                                             Member(9, 6, D(2025, 1, 1))};
    const TContractPerson young = Person(5, D(1980, 5, 5));
    const TContractPerson older = Person(5, D(1972, 3, 15));  // 55 on 15 March 2027
    // Employer basic 1.5 is set by none of the builders here; employer extra 1 comes from settings
    // 3.
    const std::string active = "active member 8 settings 3 2/0.5/1.5/1";
    // An inactive result zeroes the ids as well as the rates.
    const std::string inactive = "inactive member 0 settings 0 0/0/0/0";
    // RatesOn stops contributions from the first day of the resignation's month, while
    // RatesForPayment still pays for a payment inside that month and stops from the next. On 1
    // April 2027 contributions resume with the Reenrolled flag, but not for a person already 55
    // then. Nothing applies before the member's start date.
    struct Case {
        const char* name;
        // Refers to the two persons above, which outlive the loop.
        const TContractPerson& person;
        TDate date;
        bool forPayment;
        std::string expected;
    } cases[] = {
        {"before the resignation's month", young, D(2025, 5, 31), false, active},
        {"from the first day of the resignation's month", young, D(2025, 6, 1), false, inactive},
        {"a payment in the resignation's month", young, D(2025, 6, 30), true, active},
        {"a payment in the next month", young, D(2025, 7, 1), true, inactive},
        {"the day before the re-enrolment", young, D(2027, 3, 31), false, inactive},
        {"re-enrolled", young, D(2027, 4, 1), false, active + " reenrolled"},
        {"re-enrolled, a payment", young, D(2027, 4, 30), true, active + " reenrolled"},
        {"55 on the re-enrolment day", older, D(2027, 4, 1), false, inactive},
        {"before the first entry", young, D(2024, 12, 31), false, inactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Noon on the case date, to show the time of day does not change the result.
        const TPpkRates r = c.forPayment
                                ? TPpkCalc::RatesForPayment(members, settings, c.person, c.date + 0.5)
                                : TPpkCalc::RatesOn(members, settings, c.person, c.date + 0.5);
        EXPECT_EQ(RatesText(r), c.expected);
    }
}

TEST(PpkRates, EmployerRatesComeFromTheSettingsUnlessTheMemberHasItsOwn) {
    std::vector<TPpkMember> members = {Member(8, 5, D(2025, 1, 1))};
    const TContractPerson person = Person(5, D(1990, 1, 1));
    // With no settings the member is still active, with settings id 0 and employer extra 0.
    EXPECT_EQ(RatesText(TPpkCalc::RatesOn(members, {}, person, D(2026, 1, 1))),
              "active member 8 settings 0 2/0.5/1.5/0");
    const std::vector<TPpkSettings> settings = {Settings(3, D(2024, 1, 1), "Fundusz"),
                                                Settings(4, D(2026, 2, 1), "Fundusz")};
    // Settings 4 applies from its own ValidFrom day inclusive, yet the member's own employer extra
    // of 0.25 replaces its rate of 1.
    members[0].EmployerExtraOwn = true;
    members[0].EmployerExtra = Zl(0.25);
    EXPECT_EQ(RatesText(TPpkCalc::RatesOn(members, settings, person, D(2026, 2, 1))),
              "active member 8 settings 4 2/0.5/1.5/0.25");
}

// ObligationDate returns the day on which three months of employment end, brought forward by
// earlier employment of the same person. It writes the start of the employment in force to start.
// With no contract of that person in force on the date, both are 0.
TEST(PpkObligation, ThreeMonthsOfEmploymentWithEarlierEmploymentCounted) {
    struct Case {
        const char* name;
        std::vector<TEmploymentContract> contracts;
        // date is the day asked about, expected the obligation day, and start the employment start
        // written back.
        TDate date, expected, start;
    } cases[] = {
        {"no earlier employment",
         {Contract(5, D(2026, 3, 1))},
         D(2026, 4, 15),
         D(2026, 5, 31),
         D(2026, 3, 1)},
        {"40 earlier days",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2025, 12, 2), D(2026, 1, 10))},
         D(2026, 4, 15),
         D(2026, 4, 19),
         D(2026, 3, 1)},
        {"90 earlier days and more",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2025, 6, 1), D(2025, 9, 30))},
         D(2026, 4, 15),
         D(2026, 3, 1),
         D(2026, 3, 1)},
        {"only the last 12 months count",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2024, 12, 1), D(2025, 3, 31))},
         D(2026, 4, 15),
         D(2026, 4, 28),
         D(2026, 3, 1)},
        {"adjoining contracts are one employment",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2026, 1, 1), D(2026, 2, 28)),
          Contract(5, D(2025, 10, 1), D(2025, 12, 31))},
         D(2026, 4, 15),
         D(2025, 12, 31),
         D(2025, 10, 1)},
        {"a gap of one day separates them",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2026, 1, 1), D(2026, 2, 27))},
         D(2026, 4, 15),
         D(2026, 4, 1),
         D(2026, 3, 1)},
        {"the earliest of overlapping contracts in force",
         {Contract(5, D(2026, 3, 1)), Contract(5, D(2026, 2, 1), D(2026, 12, 31))},
         D(2026, 4, 15),
         D(2026, 4, 30),
         D(2026, 2, 1)},
        {"another person's contract", {Contract(6, D(2026, 3, 1))}, D(2026, 4, 15), 0, 0},
        {"no contract on the date", {Contract(5, D(2026, 3, 1), D(2026, 3, 31))}, D(2026, 4, 15), 0, 0},
    };
    // A contract from 1 March alone gives 31 May. Earlier days bring that day forward, and with 90
    // or more the obligation holds from the start itself; only days within the last 12 months
    // count. Contracts ending the day before the next one starts merge into one employment, moving
    // start back to 1 October 2025 and the day to 31 December 2025; a one-day gap keeps them
    // apart. Among overlapping contracts, the earliest in force gives start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 proves start is written on every path, including those returning 0.
        TDate start = -1;
        EXPECT_EQ(TPpkCalc::ObligationDate(c.contracts, 5, c.date + 0.5, start), c.expected);
        EXPECT_EQ(start, c.start);
    }
}

// Notices come first for the company settings, then for persons in the order of the persons
// vector. Persons 4, 5, 8 and 9 get none here: person 5's contract ended on 31 March, and person 8
// is a member who never resigned.
TEST(PpkNotices, CompanySettingsThenEachPersonInOrder) {
    const TDate today = D(2026, 4, 15);
    std::vector<TContractPerson> persons = {
        Person(1, D(1990, 1, 1), "Anna", "Nowak"), Person(2, D(1990, 1, 1), "Jan", "Kowalski"),
        Person(3, D(1970, 1, 1), "Ewa", "Lis"),    Person(4, D(1956, 4, 15), "Adam", "Stary"),
        Person(5, D(1990, 1, 1), "Ola", "Bez"),    Person(6, D(1990, 1, 1), "Piotr", "Wrona"),
        Person(7, D(1972, 1, 1), "Marek", "Sowa"), Person(8, D(1990, 1, 1), "Iga", "Zięba"),
        Person(9, D(1957, 3, 1), "Olga", "Kruk")};
    std::vector<TEmploymentContract> contracts = {Contract(1, D(2026, 3, 1)), Contract(2, D(2025, 10, 1)),
                                                  Contract(3, D(2026, 1, 1)), Contract(4, D(2026, 1, 1)),
                                                  Contract(5, D(2026, 1, 1), D(2026, 3, 31))};
    // Persons 6 to 9 have been employed since 2020, long past three months.
    for (int id : {6, 7, 8, 9}) contracts.push_back(Contract(id, D(2020, 1, 1)));
    // Person 6 has two member entries, one of them resigned, and still gets a single notice.
    const std::vector<TPpkMember> members = {
        Member(1, 6, D(2020, 4, 1), D(2025, 6, 20)), Member(2, 7, D(2020, 4, 1), D(2025, 6, 20)),
        Member(3, 8, D(2020, 4, 1)), Member(4, 9, D(2020, 4, 1), D(2025, 6, 20)),
        Member(5, 6, D(2019, 4, 1))};

    // With no settings given, the first notice asks for them.
    const auto notices = TPpkCalc::Notices(contracts, persons, members, {}, today + 0.5);
    struct Expected {
        int personId;
        const char* name;
        TPpkNoticeKind kind;
        TDate date;
        const char* text;
    } expected[] = {
        {0, "", pnkSettings, 0,
         "Wpisz ustawienia PPK firmy (instytucja finansowa, rachunek do wpłat, wpłata dodatkowa pracodawcy) "
         "obowiązujące od dnia umowy o zarządzanie PPK."},
        {1, "Nowak Anna", pnkEnrol, D(2026, 6, 10),
         "3 miesiące zatrudnienia upływają 31.05.2026. Umowa o prowadzenie PPK - nie wcześniej niż "
         "15.03.2026, "
         "najpóźniej do 10.06.2026 (art. 16 ust. 1), chyba że pracownik złoży deklarację rezygnacji (wpis z "
         "dniem "
         "od równym dniu deklaracji)."},
        {2, "Kowalski Jan", pnkEnrolLate, D(2026, 1, 10),
         "Termin zawarcia umowy o prowadzenie PPK minął 10.01.2026 - umowa zawarta z mocy prawa (art. 17); "
         "wpisz "
         "uczestnika od dnia umowy i przelicz listy płac (zaległe wpłaty)."},
        {3, "Lis Ewa", pnkOnRequest, 0,
         "Pracownik ma ukończone 55 lat - umowę o prowadzenie PPK zawiera się tylko na jego wniosek (art. 15 "
         "ust. 2 "
         "ustawy o PPK); bez wniosku wpłat nie nalicza się."},
        {6, "Wrona Piotr", pnkReenrol, D(2027, 2, 28),
         "Deklaracja rezygnacji z 20.06.2025: od 01.04.2027 wpłaty naliczane ponownie (art. 23 ust. 6) - "
         "poinformuj "
         "pracownika do 28.02.2027 (ust. 5). Ponowna deklaracja (od 1 marca) - nowy wpis z dniem od i dniem "
         "rezygnacji równym dniu deklaracji."},
        {7, "Sowa Marek", pnkReenrolOnRequest, D(2027, 2, 28),
         "Deklaracja rezygnacji z 20.06.2025: wznowienie wpłat od 01.04.2027 tylko na wniosek pracownika "
         "złożony do "
         "28.02.2027 (art. 23 ust. 9) - wniosek: nowy wpis od 1. dnia następnego miesiąca."},
    };
    // Person 1 reaches three months on 31 May 2026 and must be enrolled by 10 June. Person 2's
    // deadline passed on 10 January. Person 3, over 55, is enrolled only on request. Persons 6 and
    // 7 resigned on 20 June 2025 and resume on 1 April 2027, person 7 only on request since it
    // turns 55 before then; both carry 28 February 2027 as their date.
    ASSERT_EQ(notices.size(), std::size(expected));
    for (size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notices[i].PersonId, expected[i].personId);
        EXPECT_EQ(notices[i].PersonName, expected[i].name);
        EXPECT_EQ(notices[i].Kind, expected[i].kind);
        EXPECT_EQ(notices[i].Date, expected[i].date);
        EXPECT_EQ(notices[i].Text, expected[i].text);
    }
}

TEST(PpkNotices, SettingsWithoutAnAccountAndNoPpkAtAll) {
    const TDate today = D(2026, 4, 15);
    // Settings in force on the day without an account give a notice even with nobody employed.
    auto notices = TPpkCalc::Notices({}, {}, {}, {Settings(1, D(2026, 1, 1), "Fundusz A", "")}, today);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Kind, pnkSettings);
    EXPECT_EQ(notices[0].PersonId, 0);
    EXPECT_EQ(notices[0].Text,
              "Ustawienia PPK bez rachunku do wpłat - przelew wpłat do Fundusz A niemożliwy.");
    // The later settings with an account are not yet in force; the earlier ones had one.
    notices = TPpkCalc::Notices(
        {}, {}, {}, {Settings(1, D(2026, 1, 1), "Fundusz A"), Settings(2, D(2026, 5, 1), "Fundusz B", "")},
        today);
    // Only settings in force on the day are checked, so the later settings without an account give
    // nothing.
    EXPECT_TRUE(notices.empty());
    // A company without settings and without members: nothing to say.
    EXPECT_TRUE(TPpkCalc::Notices({}, {}, {}, {}, today).empty());
}

// Ids are offset (payroll 40+id, person 100+id) so each line's fields show which record they came
// from; extras are fixed at 5 and 10.
TPayrollItem Item(int id, TDate paid, TPayrollStatus status, Money employee, Money employer) {
    TPayrollItem item;
    item.Id = id;
    item.PayrollId = 40 + id;
    item.PersonId = 100 + id;
    item.PersonName = "Osoba " + std::to_string(id);
    item.PayrollNumber = "LP/" + std::to_string(id);
    item.Year = 2026;
    item.Month = 2;  // a February list paid in March
    item.PaymentDate = paid;
    item.PayrollStatus = status;
    item.PpkBase = Money(5000);
    item.PpkEmployee = employee;
    item.PpkEmployeeExtra = Zl(5);
    item.PpkEmployer = employer;
    item.PpkEmployerExtra = Zl(10);
    return item;
}

// Bills give person 200+id and fixed contributions of 20 and 15.
TContractBill Bill(int id, TDate paid, TContractBillStatus status) {
    TContractBill bill;
    bill.Id = id;
    bill.PersonId = 200 + id;
    bill.PersonName = "Wykonawca";
    bill.Number = "R/" + std::to_string(id);
    bill.PaymentDate = paid;
    bill.Status = status;
    bill.PpkBase = Money(1000);
    bill.PpkEmployee = Zl(20);
    bill.PpkEmployer = Zl(15);
    return bill;
}

TEST(PpkMonth, LinesOfTheMonthsPaymentsGroupedByInstitutionAndAccount) {
    const std::vector<TPpkSettings> settings = {Settings(1, D(2025, 1, 1), "Fundusz A"),
                                                Settings(2, D(2026, 3, 20), "FUNDUSZ a"),
                                                Settings(3, D(2026, 3, 25), "Fundusz A", Account2)};
    std::vector<TPayrollItem> items = {Item(1, D(2026, 3, 10), prsApproved, Money(100), Money(75)),
                                       Item(2, D(2026, 3, 21), prsDraft, Money(50), Money(75)),
                                       Item(3, D(2026, 3, 26), prsApproved, Money(100), Money(75)),
                                       Item(4, D(2026, 3, 10), prsApproved, Money(100), Money(75)),
                                       Item(5, D(2026, 4, 1), prsApproved, Money(100), Money(75)),
                                       Item(6, D(2026, 3, 10), prsApproved, Money(0), Money(0))};
    items[5].PpkEmployeeExtra = items[5].PpkEmployerExtra = Money();  // no contributions at all
    const std::vector<TContractBill> bills = {Bill(1, D(2026, 3, 15), cbsApproved),
                                              Bill(2, D(2026, 3, 16), cbsDraft),
                                              Bill(3, D(2026, 2, 28), cbsApproved)};
    TPpkExclusions exclusions;
    exclusions.ItemIds = {4};
    exclusions.BillIds = {2};

    // BuildMonth keeps items and bills paid in the month (item 5 in April and bill 3 in February
    // drop out) and drops item 6, which has no contributions; items come before bills. Each line
    // takes the settings in force on its payment date: item 2 on 21 March uses those from 20
    // March, and item 3 on 26 March uses those from 25 March with Account2. Excluded ids stay as
    // lines marked Refunded.
    const TPpkMonth month = TPpkCalc::BuildMonth(items, bills, settings, 2026, 3, exclusions);
    EXPECT_EQ(month.Year, 2026);
    EXPECT_EQ(month.Month, 3);
    // Due on the 15th of the following month.
    EXPECT_EQ(month.DueDate, D(2026, 4, 15));
    ASSERT_EQ(month.Lines.size(), 6u);
    const int itemIds[] = {1, 2, 3, 4, 0, 0}, billIds[] = {0, 0, 0, 0, 1, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(month.Lines[i].ItemId, itemIds[i]);
        EXPECT_EQ(month.Lines[i].BillId, billIds[i]);
    }
    const TPpkMonthLine& first = month.Lines[0];
    EXPECT_EQ(first.PersonId, 101);
    EXPECT_EQ(first.PersonName, "Osoba 1");
    EXPECT_EQ(first.PayrollId, 41);
    EXPECT_EQ(first.PayrollNumber, "LP/1");
    EXPECT_TRUE(first.Approved);
    // 100 + 5 employee and 75 + 10 employer.
    EXPECT_EQ(first.Total(), Money(190));
    EXPECT_EQ(first.Institution, "Fundusz A");
    // Lines keep their own settings' spelling of the institution.
    EXPECT_EQ(month.Lines[1].Institution, "FUNDUSZ a");
    EXPECT_EQ(month.Lines[2].Account, Account2);
    EXPECT_TRUE(month.Lines[3].Refunded);
    EXPECT_EQ(month.Lines[4].PayrollNumber, "R/1");
    EXPECT_EQ(month.Lines[4].PersonId, 201);
    EXPECT_TRUE(month.Lines[4].Approved);
    EXPECT_FALSE(month.Lines[5].Approved);
    EXPECT_TRUE(month.Lines[5].Refunded);

    // Groups compare institutions without regard to letter case but split on account. Employee and
    // Employer sum only approved lines, and the draft item 2 goes into Draft in full: 50 + 5 + 75
    // + 10 = 140.
    ASSERT_EQ(month.Groups.size(), 2u);
    const TPpkMonthGroup& a = month.Groups[0];
    EXPECT_EQ(a.Institution, "Fundusz A");
    EXPECT_EQ(a.Account, Account1);
    EXPECT_EQ(a.Count, 3);  // items 1 and 2 and bill 1; the refunded ones in no group
    EXPECT_EQ(a.Employee, Money(105 + 20));
    EXPECT_EQ(a.Employer, Money(85 + 15));
    EXPECT_EQ(a.Draft, Money(140));
    const TPpkMonthGroup& b = month.Groups[1];
    EXPECT_EQ(b.Account, Account2);
    EXPECT_EQ(b.Count, 1);
    EXPECT_EQ(b.Employee, Money(105));
    EXPECT_EQ(b.Draft, Money());
}

// IsReducedRate compares the employee basic with 2 % of the base rounded to the grosz. 2 % of
// 3333.33 is 66.6666, which rounds to 66.67, so 66.66 counts as reduced. A zero base with a zero
// contribution is not reduced.
TEST(PpkMonth, ReducedEmployeeRate) {
    TPpkMonthLine line;
    line.Base = Zl(3333.33);
    line.EmployeeBasic = Zl(66.67);  // 2 % to the grosz
    EXPECT_FALSE(line.IsReducedRate());
    line.EmployeeBasic = Zl(66.66);
    EXPECT_TRUE(line.IsReducedRate());
    line.Base = Money();
    line.EmployeeBasic = Money();
    EXPECT_FALSE(line.IsReducedRate());
}

// InstitutionChanges orders settings by date and records an entry only where the trimmed
// institution differs, ignoring letter case, from the one before; the earliest entry gives no
// record. The two 1 January 2026 entries match Fundusz A, so the next change is settings 9, and
// its OldInstitution keeps the spelling of settings 7.
TEST(PpkInstitutionChanges, EachChangeOfTheTrimmedInstitutionInDateOrder) {
    const std::vector<TPpkSettings> settings = {
        Settings(5, D(2026, 1, 1) + 0.5, " Fundusz A "), Settings(2, D(2025, 1, 1), "Fundusz A"),
        Settings(9, D(2026, 6, 1), "Fundusz B "), Settings(7, D(2026, 1, 1), "fundusz a"),
        Settings(3, D(2024, 1, 1), "Stary")};
    const auto changes = TPpkCalc::InstitutionChanges(settings);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].SettingsId, 2);
    EXPECT_EQ(changes[0].Date, D(2025, 1, 1));
    EXPECT_EQ(changes[0].OldInstitution, "Stary");
    EXPECT_EQ(changes[0].NewInstitution, "Fundusz A");
    EXPECT_EQ(changes[1].SettingsId, 9);
    EXPECT_EQ(changes[1].Date, D(2026, 6, 1));
    EXPECT_EQ(changes[1].OldInstitution, "fundusz a");
    EXPECT_EQ(changes[1].NewInstitution, "Fundusz B");
    // No settings give no changes.
    EXPECT_TRUE(TPpkCalc::InstitutionChanges({}).empty());
}

}  // namespace
