// The month's PPK payments as the repository gathers them from stored items, bills, settings and refunds,
// the three monthly files built from the stored data, and the PPK notices of a company.
#include <algorithm>

#include "PayrollReadDb.h"

namespace {

// Fixture that builds PPK data row by row. Numbers, ids and dates come from running counters and
// LastId, so each helper returns the key of what it just stored.
class PayrollPpkMonth : public PayrollReadDb {
protected:
    // PPK settings of company 1, valid from AFrom, with contract number UZ/7. AMoment fills
    // przychod_pracodawcy: under the default 1 a January payout is treated as February income,
    // while under 2 the tests expect no notice for a same-month payout.
    int32_t Settings(TDate AFrom, const char* AInstitution, const char* AAccount, int32_t AMoment = 1) {
        Exec(Format(
            "INSERT INTO ppk_ustawienia (id_firma, obowiazuje_od, instytucja, rachunek, numer_umowy, "
            "plik_format, pracodawca_dodatkowa, przychod_pracodawcy, wersja) VALUES (1, %s, '%s', '%s', "
            "'UZ/7', 1, 0, %d, 0)",
            Sql(AFrom), AInstitution, AAccount, AMoment));
        return LastId();
    }
    // A PPK participant of company 1 with basic contribution 2, joining on AFrom. AResign 0 is the
    // default for a participant who has not resigned.
    int32_t Member(int32_t APerson, TDate AFrom, TDate AResign = 0) {
        Exec(Format(
            "INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, data_rezygnacji, "
            "wplata_podstawowa, wplata_dodatkowa, pracodawca_indywidualna, pracodawca_dodatkowa, wersja) "
            "VALUES (1, %d, %s, %s, 2, 0, 0, 0, 0)",
            APerson, Sql(AFrom), Sql(AResign)));
        return LastId();
    }
    // A person of company 1 with an address the registration file accepts.
    int32_t Employee(const std::string& ALast, const std::string& AFirst = "Jan") {
        const int32_t person = AddNamedPerson(ALast, AFirst);
        Exec(Format(
            "UPDATE umowa_wykonawca SET miejscowosc = 'Warszawa', nr_domu = '1', kod_pocztowy = '00-950' "
            "WHERE id = %d",
            person));
        return person;
    }
    // AddContract gets the fixture's own running number as its first argument, and the same number
    // is returned as the contract id.
    int32_t Contract(int32_t APerson, TDate AStart = EncodeDate(2024, 1, 1)) {
        AddContract(++FContracts, APerson, AStart, 0);
        return FContracts;
    }
    // A list of the payment's month; state 1 open, 2 approved.
    int32_t List(TDate APaid, int32_t AState = 2) {
        // FLists makes each list number LP/n/year unique. The year and month are those of the
        // payment date, so a list dated 28 February belongs to February.
        Exec(
            Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                   "'LP/%d/%d', %d, %d, %s, %d)",
                   ++FLists, YearOf(APaid), YearOf(APaid), MonthOf(APaid), Sql(APaid), AState));
        return LastId();
    }
    // An item with its PPK contributions: the employee's basic at 2 % of the base, the employer's as given.
    int32_t Item(int32_t AList, int32_t APerson, const char* AEmployer, const char* AEmployerExtra = "0",
                 const char* AEmployee = "100") {
        // The PPK base is 5000, so the default employee amount 100 is the 2 % of it. The
        // employment contract comes from ContractOf, which reuses the person's first contract.
        Exec(
            Format("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                   "ppk_podstawa, ppk_pracownik, ppk_pracownik_dodatkowa, ppk_pracodawca, "
                   "ppk_pracodawca_dodatkowa) VALUES (%d, %d, %d, 5000, %s, 0, %s, %s)",
                   AList, ContractOf(APerson), APerson, std::string(AEmployee), std::string(AEmployer),
                   std::string(AEmployerExtra)));
        return LastId();
    }
    // A civil-law contract: kind 1 mandate, 2 specific work; state 3 cancelled; end 0 for an open one.
    int32_t CivilContract(int32_t APerson, TDate AStart, TDate AEnd = 0, int32_t AState = 1,
                          int32_t AKind = 1) {
        // The start date serves as both the signing date and the start date. The amount and
        // payment method are fixed because the PPK code under test reads only kind, dates and
        // state.
        Exec(Format(
            "INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, "
            "data_rozpoczecia, data_zakonczenia, przedmiot, sposob_wynagrodzenia, kwota, stan) VALUES (1, "
            "%d, %d, 'UZ/%d/2025', %s, %s, %s, 'Prace biurowe', 1, 3000, %d)",
            APerson, AKind, ++FCivil, Sql(AStart), Sql(AStart), Sql(AEnd), AState));
        return LastId();
    }
    // A bill; insurance 2 obligatory, 0 none; state 2 approved.
    int32_t Bill(int32_t AContract, int32_t APerson, TDate APaid, int32_t AInsurance = 2,
                 const char* AEmployee = "60", const char* AEmployer = "45", int32_t AState = 2) {
        // Gross pay and PPK base are both 3000, so the default amounts are 2 % (60) and 1.5 % (45)
        // of it.
        Exec(Format(
            "INSERT INTO umowa_rachunek (id_firma, id_umowa, id_umowa_wykonawca, numer, data_wyplaty, "
            "brutto, tytul_ubezpieczenia, ppk_podstawa, ppk_uczestnik, ppk_podmiot, stan) VALUES (1, %d, "
            "%d, 'R/%d/2025', %s, 3000, %d, 3000, %s, %s, %d)",
            AContract, APerson, ++FBills, Sql(APaid), AInsurance, std::string(AEmployee),
            std::string(AEmployer), AState));
        return LastId();
    }
    // A refund of the item's contributions; kept: not paid out to the person.
    void Refund(int32_t APerson, int32_t AItem, bool AKept) {
        // A PPK document of kind 1 dated 1 April 2025 is stored first. Its id is read through
        // LastId while the second statement is being formatted, so the two inserts must stay in
        // this order.
        Exec(Format(
            "INSERT INTO ppk_dokument (id_firma, id_umowa_wykonawca, rodzaj, data) VALUES (1, %d, 1, %s)",
            APerson, Sql(EncodeDate(2025, 4, 1))));
        Exec(Format(
            "INSERT INTO ppk_zwrot (id_firma, id_umowa_wykonawca, id_ppk_dokument, id_lista_plac_pozycja, "
            "bez_zwrotu) VALUES (1, %d, %d, %d, %d)",
            APerson, LastId(), AItem, AKept ? 1 : 0));
    }
    // PpkNotices also returns enrolment notices, which participants added by Member can raise, so
    // only the income kind is kept for these checks.
    std::vector<TPpkNotice> IncomeNotices(TDate AToday) {
        std::vector<TPpkNotice> notices = Payroll->PpkNotices(1, AToday);
        std::erase_if(notices, [](const TPpkNotice& n) { return n.Kind != pnkIncome; });
        return notices;
    }

private:
    // Takes the lowest employment-contract id of the person. 0 means none, and then a contract is
    // created, so repeated items of one person share one contract.
    int32_t ContractOf(int32_t APerson) {
        const int32_t id = static_cast<int32_t>(
            Scalar(Format("SELECT MIN(id) FROM umowa_o_prace WHERE id_umowa_wykonawca = %d", APerson)));
        return id != 0 ? id : Contract(APerson);
    }
    // Per-test counters: each test gets a fresh fixture, so numbering starts at 1 every time.
    int32_t FContracts = 0;
    int32_t FLists = 0;
    int32_t FCivil = 0;
    int32_t FBills = 0;
};

const char* const AccountA = "11111111111111111111111111";
const char* const AccountB = "22222222222222222222222222";

// Settings changing institution on 15 March; in March: items paid on the 10th (Alfa), a bill on the 20th
// (Beta), so the built groups are Alfa then Beta while the first line by name is the bill's.
class PayrollPpkMarch : public PayrollPpkMonth {
protected:
    // Alfa applies from 2024 and Beta from 15 March 2025, so the items paid on 10 March fall to
    // Alfa and the bill paid on 20 March to Beta.
    void SetUp() override {
        PayrollPpkMonth::SetUp();
        Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
        Settings(D(2025, 3, 15), "TFI Beta", AccountB);
        Zak = Employee("Żak", "Olga");
        Nowak = Employee("nowak");
        Cwik = Employee("Ćwik", "Ewa");
        Dudek = Employee("Dudek", "Adam");
        Adamski = Employee("Adamski", "Piotr");
        const int32_t march = List(D(2025, 3, 10));
        ZakFirst = Item(march, Zak, "75");
        NowakItem = Item(march, Nowak, "75", "25");
        CwikItem = Item(march, Cwik, "75");
        // An open list is counted as a draft, not as a paid contribution.
        DudekItem = Item(List(D(2025, 3, 10), 1), Dudek, "75");  // an open list: a draft
        ZakSecond = Item(List(D(2025, 3, 10)), Zak, "15");
        // Paid on 28 February, so it belongs to February and must not appear in March.
        Item(List(D(2025, 2, 28)), Zak, "75");  // paid in February
        // An item with all PPK amounts 0 gives no month line, while Adamski still has a line
        // through the bill.
        Item(march, Adamski, "0", "0", "0");    // no contributions
        AdamskiBill = Bill(CivilContract(Adamski, D(2025, 1, 1)), Adamski, D(2025, 3, 20));
    }
    int32_t Zak = 0, Nowak = 0, Cwik = 0, Dudek = 0, Adamski = 0;
    int32_t ZakFirst = 0, NowakItem = 0, CwikItem = 0, DudekItem = 0, ZakSecond = 0, AdamskiBill = 0;
};

}  // namespace

TEST_F(PayrollPpkMarch, MonthLinesInPolishNameOrderWhileGroupsKeepTheBuiltOrder) {
    // Ćwik's refund is paid out, so his line is flagged Refunded. Nowak's is kept by the employer,
    // so his line still counts.
    Refund(Cwik, CwikItem, false);   // returned to the person: refunded
    Refund(Nowak, NowakItem, true);  // kept by the employer: still counts

    const TPpkMonth month = Payroll->PpkMonth(1, 2025, 3);
    EXPECT_EQ(month.Year, 2025);
    EXPECT_EQ(month.Month, 3);
    // The due date is the 15th of the month after the month asked for.
    EXPECT_EQ(month.DueDate, D(2025, 4, 15));
    std::vector<std::pair<int32_t, int32_t>> lines;  // item id, bill id
    for (const TPpkMonthLine& line : month.Lines) lines.push_back({line.ItemId, line.BillId});
    // Polish order by surname: Ć sorts after A and before D, lowercase nowak among the N's, Ż
    // last, and Żak's two items stay two lines. The zero item and the February item give no line.
    EXPECT_EQ(
        lines,
        (std::vector<std::pair<int32_t, int32_t>>{
            {0, AdamskiBill}, {CwikItem, 0}, {DudekItem, 0}, {NowakItem, 0}, {ZakFirst, 0}, {ZakSecond, 0}}));
    EXPECT_EQ(month.Lines[0].PersonName, "Adamski Piotr");
    EXPECT_EQ(month.Lines[0].Institution, "TFI Beta");
    // Lines[1] is Ćwik's, whose refund was paid out. Lines[3] is Nowak's, whose refund was kept.
    EXPECT_TRUE(month.Lines[1].Refunded);
    EXPECT_FALSE(month.Lines[3].Refunded);

    // The groups are Alfa then Beta, even though the first line by name belongs to Beta.
    ASSERT_EQ(month.Groups.size(), 2u);
    EXPECT_EQ(month.Groups[0].Institution, "TFI Alfa");
    EXPECT_EQ(month.Groups[0].Account, AccountA);
    EXPECT_EQ(month.Groups[1].Institution, "TFI Beta");
    EXPECT_EQ(month.Groups[1].Account, AccountB);
    // Every line that is not refunded lands in the group of its institution and account.
    int32_t counted = 0;
    Money total;
    for (const TPpkMonthLine& line : month.Lines) {
        if (line.Refunded) continue;
        ++counted;
        total += line.Total();
        EXPECT_TRUE(std::any_of(month.Groups.begin(), month.Groups.end(), [&](const TPpkMonthGroup& g) {
            return g.Institution == line.Institution && g.Account == line.Account;
        })) << line.PersonName;
    }
    Money grouped;
    int32_t groupedCount = 0;
    for (const TPpkMonthGroup& g : month.Groups) {
        // Draft amounts are summed with Employee and Employer, so a line's total counts once
        // whether or not it is a draft.
        grouped += g.Employee + g.Employer + g.Draft;
        groupedCount += g.Count;
    }
    EXPECT_EQ(groupedCount, counted);
    EXPECT_EQ(grouped, total);
    // Ćwik is left out as refunded.
    EXPECT_EQ(month.Groups[0].Count, 4);  // Dudek (draft), Nowak, Żak twice
    // Dudek's draft: 100 employee plus 75 employer.
    EXPECT_EQ(month.Groups[0].Draft, Money(175));
    // Nowak 75 + 25 plus Żak 75 + 15 gives 190. Beta's 45 is the bill's employer default.
    EXPECT_EQ(month.Groups[0].Employer, Money(190));
    EXPECT_EQ(month.Groups[1].Employer, Money(45));
}

// The last argument is the group's index in PpkMonth's Groups: 0 is Alfa and 1 is Beta.
TEST_F(PayrollPpkMarch, ContributionsFileOfEachGroupIndexOfTheMonth) {
    const TPpkFile alfa = Payroll->PpkFile(1, 2025, 3, 0);
    EXPECT_EQ(alfa.Institution, "TFI Alfa");
    EXPECT_EQ(alfa.Account, AccountA);
    EXPECT_EQ(alfa.Nip, "5260001246");
    EXPECT_EQ(alfa.ContractNumber, "UZ/7");
    // Dudek's draft is counted in Drafts but does not appear among the participants.
    EXPECT_EQ(alfa.Drafts, 1);
    std::vector<int32_t> persons;
    for (const TPpkFileParticipant& p : alfa.Participants) persons.push_back(p.Identity.PersonId);
    EXPECT_EQ(persons, (std::vector<int32_t>{Cwik, Nowak, Zak}));  // in the month's line order
    EXPECT_EQ(alfa.Participants[1].EmployerExtra, Money(25));
    // Żak's two March items merge into one participant: 75 + 15 = 90.
    EXPECT_EQ(alfa.Participants[2].EmployerBasic, Money(90));  // both items of Żak

    const TPpkFile beta = Payroll->PpkFile(1, 2025, 3, 1);
    EXPECT_EQ(beta.Institution, "TFI Beta");
    ASSERT_EQ(beta.Participants.size(), 1u);
    EXPECT_EQ(beta.Participants[0].Identity.PersonId, Adamski);
    EXPECT_EQ(beta.Participants[0].EmployeeBasic, Money(60));

    // With only two groups, index 2 has no contributions to write and raises EPpkFileError.
    EXPECT_EQ(ErrorOf<EPpkFileError>([&] { Payroll->PpkFile(1, 2025, 3, 2); }),
              "Brak wpłat PPK do zapisania w pliku za ten miesiąc.");
}

TEST_F(PayrollPpkMonth, FilesOfAnUnknownCompanyAreRefused) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    Item(List(D(2025, 3, 10)), Employee("Nowak"), "75");
    // Company 1 has settings and an item, so the refusal comes from company 99 alone, for each of
    // the three builders.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Payroll->PpkFile(99, 2025, 3, 0); }, [&] { Payroll->PpkRegistrationFiles(99, 2025, 3); },
             [&] { Payroll->PpkDeclarationFiles(99, 2025, 3); }})
        EXPECT_EQ(ErrorOf<EPayrollError>(call), "Nie znaleziono firmy.");
}

TEST_F(PayrollPpkMonth, RegistrationAndDeclarationFilesFromTheStoredEntries) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    const int32_t joining = Employee("Nowak");
    // The contract starts in November 2024 and membership on 1 March 2025, so March brings a
    // registration whose employment date is the contract's start.
    Contract(joining, D(2024, 11, 1));
    Member(joining, D(2025, 3, 1));
    const int32_t leaving = Employee("Kowal", "Ewa");
    Contract(leaving);
    // Resigning on 5 March places Kowal in March's declaration file and in no registration file.
    Member(leaving, D(2024, 4, 1), D(2025, 3, 5));
    Member(Employee("Wrzos"), D(2025, 4, 1));  // joins next month

    const std::vector<TPpkRegistrationFile> registrations = Payroll->PpkRegistrationFiles(1, 2025, 3);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].Institution, "TFI Alfa");
    ASSERT_EQ(registrations[0].Registrants.size(), 1u);
    EXPECT_EQ(registrations[0].Registrants[0].Identity.PersonId, joining);
    EXPECT_EQ(registrations[0].Registrants[0].EmploymentDate, D(2024, 11, 1));

    const std::vector<TPpkDeclarationFile> declarations = Payroll->PpkDeclarationFiles(1, 2025, 3);
    ASSERT_EQ(declarations.size(), 1u);
    ASSERT_EQ(declarations[0].Declarants.size(), 1u);
    EXPECT_EQ(declarations[0].Declarants[0].Identity.PersonId, leaving);

    // The builders' refusals reach the caller as they are.
    EXPECT_NE(ErrorOf<EPpkFileError>([&] {
                  // May has no new participants, and the builder's EPpkFileError passes through
                  // unchanged.
                  Payroll->PpkRegistrationFiles(1, 2025, 5);
              }).find("Brak uczestników z umową o prowadzenie PPK"),
              std::string::npos);
}

TEST_F(PayrollPpkMonth, EmployerContributionsWithoutAPayoutInTheIncomeMonthGiveOneNotice) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    const int32_t nowak = Employee("Nowak");
    Member(nowak, D(2024, 6, 1));
    // Under moment 1 a payout on 31 January is February income. With no February payout a notice
    // is raised, dated the income month's last day, 28 February. Its amount is the employer's 30 +
    // 15 = 45.
    Item(List(D(2025, 1, 31)), nowak, "30", "15");

    const std::vector<TPpkNotice> notices = IncomeNotices(D(2025, 3, 15));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].PersonId, nowak);
    EXPECT_EQ(notices[0].PersonName, "Nowak Jan");
    EXPECT_EQ(notices[0].Date, D(2025, 2, 28));
    EXPECT_EQ(
        notices[0].Text,
        "Wpłaty PPK pracodawcy z wynagrodzeń wypłaconych w styczeń 2025 (45,00 zł) - brak wypłaty w luty "
        "2025: przychód pracownika bez pobranej zaliczki (nie trafia do listy płac ani PIT-11 z programu) - "
        "uwzględnij go ręcznie.");
    // They come after the notices of the enrolment rules.
    EXPECT_EQ(Payroll->PpkNotices(1, D(2025, 3, 15)).back().Kind, pnkIncome);
}

TEST_F(PayrollPpkMonth, IncomeNoticesOnlyForTheTwelveMonthsBeforeTodaysMonth) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    const int32_t nowak = Employee("Nowak");
    Item(List(D(2025, 1, 31)), nowak, "45");  // income in February 2025
    const struct {
        TDate Today;
        size_t Notices;
    } cases[] = {
        {D(2025, 2, 28), 0},  // the income month is still running
        {D(2025, 3, 1), 1},
        {D(2026, 2, 28), 1},  // February 2025 is twelve months before
        {D(2026, 3, 1), 0},
    };
    // Income months from twelve months before today's month up to the month before it give a
    // notice. Today in February 2025 is too early. Today in March 2026 leaves February 2025
    // outside the window.
    for (const auto& c : cases)
        EXPECT_EQ(IncomeNotices(c.Today).size(), c.Notices) << FormatDateTime("dd.mm.yyyy", c.Today);
}

TEST_F(PayrollPpkMonth, IncomeNoticeSumsThePaymentMonthAndIsSilencedByAPayoutSameMonthIncomeOrARefund) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    const int32_t two = Employee("Nowak");
    // Two January payouts of 20 and 25 sum into one notice of 45.
    Item(List(D(2025, 1, 10)), two, "20");
    Item(List(D(2025, 1, 31)), two, "25");
    const int32_t paidInFebruary = Employee("Kowal");
    Item(List(D(2025, 1, 31)), paidInFebruary, "45");
    // A February payout with no contributions is still a payout in the income month, so Kowal gets
    // no notice.
    Item(List(D(2025, 2, 28)), paidInFebruary, "0", "0", "0");
    const int32_t refunded = Employee("Lis");
    // A refund paid out to the person silences the notice, while Bąk's kept refund does not.
    Refund(refunded, Item(List(D(2025, 1, 31)), refunded, "45"), false);
    const int32_t kept = Employee("Bąk");
    Refund(kept, Item(List(D(2025, 1, 31)), kept, "45"), true);

    const std::vector<TPpkNotice> notices = IncomeNotices(D(2025, 3, 15));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].PersonId, two);
    EXPECT_NE(notices[0].Text.find("w styczeń 2025 (45,00 zł)"), std::string::npos) << notices[0].Text;
    EXPECT_EQ(notices[1].PersonId, kept);
}

TEST_F(PayrollPpkMonth, SameMonthIncomeGivesNoNotice) {
    // Moment 2 makes January's payout January income, and January has that payout, so there is no
    // notice.
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA, 2);
    Item(List(D(2025, 1, 31)), Employee("Nowak"), "45");
    EXPECT_TRUE(IncomeNotices(D(2025, 3, 15)).empty());
}

TEST_F(PayrollPpkMonth, InsuredMandatesCountAsEmploymentForTheEnrolmentNotices) {
    Settings(D(2024, 1, 1), "TFI Alfa", AccountA);
    const int32_t insured = Employee("Nowak");
    // Only this mandate gives a notice: obligatory insurance, not cancelled, and running past
    // three months. The cancelled, uninsured, ended-on-28-February and specific-work contracts
    // give none.
    Bill(CivilContract(insured, D(2025, 2, 1), D(2025, 12, 31)), insured, D(2025, 2, 28));
    const int32_t cancelled = Employee("Kowal");
    Bill(CivilContract(cancelled, D(2025, 2, 1), 0, 3), cancelled, D(2025, 2, 28));
    const int32_t uninsured = Employee("Lis");
    Bill(CivilContract(uninsured, D(2025, 2, 1)), uninsured, D(2025, 2, 28), 0);
    const int32_t ended = Employee("Bąk");
    Bill(CivilContract(ended, D(2025, 1, 1), D(2025, 2, 28)), ended, D(2025, 2, 28));
    const int32_t specificWork = Employee("Wrzos");
    Bill(CivilContract(specificWork, D(2025, 2, 1), 0, 1, 2), specificWork, D(2025, 2, 28));

    const std::vector<TPpkNotice> notices = Payroll->PpkNotices(1, D(2025, 3, 15));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].PersonId, insured);
    EXPECT_EQ(notices[0].Kind, pnkEnrol);
    // Counting from the 1 February start, three months run out on 30 April. The deadline and the
    // notice date are 10 May, and the earliest date is 15 February.
    EXPECT_EQ(notices[0].Date, D(2025, 5, 10));
    EXPECT_EQ(notices[0].Text,
              "3 miesiące zatrudnienia upływają 30.04.2025. Umowa o prowadzenie PPK - nie wcześniej niż "
              "15.02.2025, najpóźniej do 10.05.2025 (art. 16 ust. 1), chyba że pracownik złoży deklarację "
              "rezygnacji (wpis z dniem od równym dniu deklaracji).");
}
