// Reading employment contracts and their changes: every column into its field, the orders, the look-up,
// the grant contract of a month, the persons of a company, the terms of a day and the warnings.
#include "PayrollStoreDb.h"
#include "core/Format.h"

namespace {

// Minimum wage from a fixed table; a day without one fails as a missing indicator does.
class TFakeRates : public IPayrollRatesProvider {
public:
    // Default 4666 is the full-time minimum that the warning tests divide by the work-time
    // fraction: 1/2 gives 2333.00, and 1/3 gives 1555.33 after rounding to the grosz.
    Money MinimumWage = Money(4666);
    // When set, RatesOn throws the payroll error whose text ContractWarnings is expected to return
    // as a warning instead of throwing it.
    bool Missing = false;
    // When set, RatesOn throws a plain std::runtime_error, which the warnings test expects to come
    // out of ContractWarnings.
    bool Broken = false;
    // Missing is checked before Broken, so with both set the payroll error wins. Otherwise the
    // rates carry only the day part of the asked date and the table's minimum wage.
    TPayrollRates RatesOn(TDateTime date) override {
        if (Missing) throw EPayrollError("Brak wartości wskaźnika płaca minimalna na dzień.");
        if (Broken) throw std::runtime_error("awaria");
        TPayrollRates rates;
        rates.Date = DateOf(date);
        rates.MinimumWage = MinimumWage;
        return rates;
    }
};

// Makes the protected QueryContracts public so a test can run a query with no company condition.
// It is reached only through a static_cast of the repository, and it adds no members.
class TContractProbe : public TPayrollRepository {
public:
    using TPayrollRepository::QueryContracts;
};

// Writes rows straight into the store with SQL, so the reads are checked against exact column
// values and not against what a save would have normalised.
class EmploymentContractReads : public PayrollStoreDb {
protected:
    // A person of the company with a distinct PESEL.
    int32_t Person(const std::string& last, const std::string& first, int company = 1, int active = 1) {
        // The counter is function-local and static, so it keeps counting across every test in the
        // process. Each call formats it as an 11-digit zero-padded PESEL (serial 7 gives
        // 00000000007), which keeps persons distinct.
        static int serial = 0;
        Exec(Format("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju, aktywny) VALUES "
                    "(%d, '%s', '%s', '%.11d', 'PL', %d)",
                    company, first, last, ++serial, active));
        // Id of the row just inserted into umowa_wykonawca on this connection.
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // A monthly, full-time contract; dates "yyyy-mm-dd", end "" for none.
    int32_t Contract(int32_t id, int32_t person, const std::string& start, const std::string& end = "",
                     int company = 1) {
        // Kind 3 and pay method 1 are stored raw. The number is built from the id (id 5 gives
        // UP/5/2024), and an empty end writes SQL NULL instead of a quoted date.
        Exec(Format("INSERT INTO umowa_o_prace (id, id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                    "data_rozpoczecia, data_zakonczenia, stanowisko, sposob_wynagrodzenia) VALUES (%d, %d, %d, "
                    "'UP/%d/2024', 3, '%s 00:00:00', '%s 00:00:00', %s, 'Referent', 1)",
                    id, company, person, id, start, start, end.empty() ? "NULL" : "'" + end + " 00:00:00'"));
        return id;
    }
    // Joins the ids in the order returned, with commas (for example 5,2,1), so an order check is
    // one string comparison. An empty list gives "".
    std::string Ids(const std::vector<TEmploymentContract>& contracts) {
        std::string result;
        for (const auto& c : contracts) result += (result.empty() ? "" : ",") + std::to_string(c.Id);
        return result;
    }
};

TEST_F(EmploymentContractReads, EveryColumnReadsIntoItsField) {
    // The spaces around the names let the final PersonName check show that the names are trimmed
    // and joined last name first.
    const int32_t person = Person(" Kowalska", "Anna ");
    Exec(Format(
        "INSERT INTO umowa_o_prace (id, id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, data_rozpoczecia, "
        "data_zakonczenia, stanowisko, etat_licznik, etat_mianownik, sposob_wynagrodzenia, wynagrodzenie, "
        "stawka_godzinowa, koszty, prawa_autorskie, uwagi, utworzyl, data_utworzenia, zmienil, data_modyfikacji, "
        "wersja, ubezpieczenie_chorobowe_od, bez_okresu_wyczekiwania, dni_chorobowe_poprzednio, staz_przed_umowa, "
        "wyksztalcenie, pierwsza_praca, system_czasu_pracy, okres_rozliczeniowy, praca_nocna_8, kod_zawodu, "
        "rozwiazanie_tryb, rozwiazanie_podstawa, rozwiazanie_podstawa_opis, rozwiazanie_strona, warunki_szczegolne, "
        "zwolnienie_fp_do, miejsce_pracy) VALUES (7, 1, %d, 'UP/1/2024', 2, '2024-01-02 00:00:00', "
        "'2024-01-03 00:00:00', '2024-12-31 00:00:00', 'Księgowa', 3, 4, 2, 5100.25, 31.5, 2, 40, 'uwaga', "
        "'ala', '2024-01-02 08:15:30', 'ola', '2024-02-03 09:10:11', 5, '2024-02-01 00:00:00', 1, 12, 30, 5, 1, 2, "
        "3, 1, '241103', '22R', '550', 'opis', 2, 1, '2025-06-30 00:00:00', 'Kraków')",
        person));
    TEmploymentContract c;
    ASSERT_TRUE(Payroll->FindContract(7, c));
    EXPECT_EQ(c.Id, 7);
    EXPECT_EQ(c.CompanyId, 1);
    EXPECT_EQ(c.PersonId, person);
    EXPECT_EQ(c.Number, "UP/1/2024");
    // The raw codes inserted above decide the enum values: rodzaj 2 gives ekFixedTerm,
    // sposob_wynagrodzenia 2 gives epkHourly, koszty 2 gives eckIncreased, wyksztalcenie 5 gives
    // elHigher and system_czasu_pracy 2 gives wtsEquivalent.
    EXPECT_EQ(c.Kind, ekFixedTerm);
    EXPECT_EQ(c.ConclusionDate, EncodeDate(2024, 1, 2));
    EXPECT_EQ(c.StartDate, EncodeDate(2024, 1, 3));
    EXPECT_EQ(c.EndDate, EncodeDate(2024, 12, 31));
    EXPECT_EQ(c.Position, "Księgowa");
    EXPECT_EQ(c.WorkTimeNumerator, 3);
    EXPECT_EQ(c.WorkTimeDenominator, 4);
    EXPECT_EQ(c.PayKind, epkHourly);
    EXPECT_EQ(c.MonthlySalary, Money::Parse("5100.25"));
    EXPECT_EQ(c.HourlyRate, Money::Parse("31.5"));
    EXPECT_EQ(c.CostsKind, eckIncreased);
    EXPECT_EQ(c.CopyrightPercent, 40);
    EXPECT_EQ(c.Notes, "uwaga");
    EXPECT_EQ(c.CreatedBy, "ala");
    // Stamps keep their time of day, while the contract dates compare equal to EncodeDate, that
    // is, midnight.
    EXPECT_EQ(c.CreatedAt, EncodeDateTime(2024, 1, 2, 8, 15, 30, 0));
    EXPECT_EQ(c.ModifiedBy, "ola");
    EXPECT_EQ(c.ModifiedAt, EncodeDateTime(2024, 2, 3, 9, 10, 11, 0));
    EXPECT_EQ(c.Version, 5);
    EXPECT_EQ(c.SicknessInsuredFrom, EncodeDate(2024, 2, 1));
    EXPECT_TRUE(c.NoWaitingPeriod);
    EXPECT_EQ(c.PreviousSickDays, 12);
    EXPECT_EQ(c.PriorExperienceMonths, 30);
    EXPECT_EQ(c.Education, elHigher);
    EXPECT_TRUE(c.FirstJob);
    EXPECT_EQ(c.WorkTimeSystem, wtsEquivalent);
    EXPECT_EQ(c.SettlementMonths, 3);
    EXPECT_TRUE(c.LimitedNightWork);
    EXPECT_EQ(c.OccupationCode, "241103");
    EXPECT_EQ(c.TerminationModeCode, "22R");
    EXPECT_EQ(c.TerminationLegalCode, "550");
    EXPECT_EQ(c.TerminationLegalText, "opis");
    EXPECT_EQ(c.TerminationInitiatedBy, 2);
    EXPECT_TRUE(c.SpecialConditions);
    EXPECT_EQ(c.FundsExemptTo, EncodeDate(2025, 6, 30));
    EXPECT_EQ(c.WorkPlace, "Kraków");
    EXPECT_EQ(c.PersonName, "Kowalska Anna");
}

TEST_F(EmploymentContractReads, NullsReadEmptyAndOnlyAStoredOneSetsAFlag) {
    Contract(3, Person("Nowak", "Jan"), "2024-05-01");
    // The flag columns are set to 2 and not 1: the test expects only a stored 1 to turn a flag on.
    Exec("UPDATE umowa_o_prace SET bez_okresu_wyczekiwania = 2, pierwsza_praca = 2, warunki_szczegolne = 2 "
         "WHERE id = 3");
    TEmploymentContract c;
    ASSERT_TRUE(Payroll->FindContract(3, c));
    // NULL dates read as 0 and NULL text reads as empty.
    EXPECT_EQ(c.EndDate, 0);
    EXPECT_EQ(c.FundsExemptTo, 0);
    EXPECT_EQ(c.Notes, "");
    EXPECT_EQ(c.CreatedAt, 0);
    EXPECT_FALSE(c.NoWaitingPeriod);
    EXPECT_FALSE(c.FirstJob);
    EXPECT_FALSE(c.SpecialConditions);
}

TEST_F(EmploymentContractReads, UnknownContractIsNotFoundAndLeavesAnEmptyRecord) {
    TEmploymentContract c;
    // Fields are filled beforehand to show that a failed look-up resets the record instead of
    // leaving stale values.
    c.Id = 99;
    c.Number = "UP/1/2024";
    EXPECT_FALSE(Payroll->FindContract(99, c));
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(c.Number, "");
}

TEST_F(EmploymentContractReads, ListsComeNewestStartFirstThenHigherId) {
    const int32_t jan = Person("Nowak", "Jan");
    const int32_t ewa = Person("Lis", "Ewa");
    Contract(1, jan, "2023-01-01", "2023-12-31");
    Contract(2, jan, "2024-01-01");
    // Contracts 2 and 5 share a start date, so this tie shows the higher id coming first. Contract
    // 1 starts earliest and comes last.
    Contract(5, jan, "2024-01-01");
    Contract(3, ewa, "2024-03-01");
    Contract(4, Person("Obcy", "Adam", 2), "2024-06-01", "", 2);
    EXPECT_EQ(Ids(Payroll->GetContracts(1, jan)), "5,2,1");
    // Person 0 lists every contract of the company. Ewa's March start is the newest, which puts
    // contract 3 first.
    EXPECT_EQ(Ids(Payroll->GetContracts(1, 0)), "3,5,2,1");
    // The company filter still applies when a person is given: Jan has no contract in company 2.
    EXPECT_EQ(Ids(Payroll->GetContracts(2, jan)), "");
    EXPECT_EQ(Ids(Payroll->GetContracts(2, 0)), "4");
    // Any company, as the absences and the person usage read them.
    TContractProbe& probe = static_cast<TContractProbe&>(*Payroll);
    // This query has no company condition, so only the person condition narrows it. The order is
    // still newest start first.
    EXPECT_EQ(Ids(probe.QueryContracts("u.id_umowa_wykonawca = :id", {{"id", jan}})), "5,2,1");
}

TEST_F(EmploymentContractReads, NextNumberCountsTheCompanysUpNumbersOfTheYear) {
    const int32_t jan = Person("Nowak", "Jan");
    int32_t id = 0;
    // For company 1 in 2024 only 7 and 12 count. Lower-case up, a non-numeric middle part, another
    // year and another prefix are all skipped, so the next number is 12 + 1.
    for (const char* number : {"UP/7/2024", "UP/12/2024", "up/3/2024", "UP/x/2024", "UP/20/2023", "UZ/30/2024"}) {
        Contract(++id, jan, "2024-01-01");
        Exec(Format("UPDATE umowa_o_prace SET numer = '%s' WHERE id = %d", number, id));
    }
    Contract(++id, Person("Obcy", "Adam", 2), "2024-01-01", "", 2);
    // Company 2 gets a higher number to show the company filter: if it were counted, 2024 would
    // give 41 for company 1 too.
    Exec(Format("UPDATE umowa_o_prace SET numer = 'UP/40/2024' WHERE id = %d", id));
    EXPECT_EQ(Payroll->NextContractNumber(1, 2024), "UP/13/2024");
    // 2023 has only UP/20/2023, which gives 21. 2025 has no numbers, so it starts at 1.
    EXPECT_EQ(Payroll->NextContractNumber(1, 2023), "UP/21/2023");
    EXPECT_EQ(Payroll->NextContractNumber(1, 2025), "UP/1/2025");
    EXPECT_EQ(Payroll->NextContractNumber(2, 2024), "UP/41/2024");
}

TEST_F(EmploymentContractReads, ChangesComeOldestFirstThenLowerId) {
    Contract(1, Person("Nowak", "Jan"), "2024-01-01");
    // Ids are inserted out of date order: 12 is the oldest, and 10 and 11 share 1 July.
    for (const char* row : {"(11, 1, '2024-07-01', 'Starszy referent', 5200)", "(12, 1, '2024-03-01', 'Referent', 5000)",
                            "(10, 1, '2024-07-01', 'Kierownik', 6000)"})
        Exec(std::string("INSERT INTO umowa_o_prace_zmiana (id, id_umowa_o_prace, obowiazuje_od, stanowisko, "
                         "wynagrodzenie) VALUES ") +
             row);
    // Adds a midnight time to each date so these rows use the same datetime text as the contract
    // columns.
    Exec("UPDATE umowa_o_prace_zmiana SET obowiazuje_od = obowiazuje_od || ' 00:00:00'");
    const std::vector<TEmploymentChange> changes = Payroll->GetChanges(1);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].Id, 12);
    // On the shared date of 1 July the lower id (10) comes before 11.
    EXPECT_EQ(changes[1].Id, 10);
    EXPECT_EQ(changes[2].Id, 11);
    EXPECT_EQ(changes[0].ContractId, 1);
    EXPECT_EQ(changes[0].ValidFrom, EncodeDate(2024, 3, 1));
    EXPECT_EQ(changes[0].MonthlySalary, Money(5000));
    // An id with no contract gives an empty list, not an error.
    EXPECT_TRUE(Payroll->GetChanges(0).empty());

    TEmploymentContract contract;
    ASSERT_TRUE(Payroll->FindContract(1, contract));
    // Before the first change on 1 March the contract's own terms apply; Referent is the position
    // that Contract writes.
    EXPECT_EQ(Payroll->TermsOn(contract, EncodeDate(2024, 2, 29)).Position, "Referent");
    // On 30 June the March change (5000) is still the latest one in force.
    EXPECT_EQ(Payroll->TermsOn(contract, EncodeDate(2024, 6, 30)).MonthlySalary, Money(5000));
    // Of two changes from one day the higher id wins.
    EXPECT_EQ(Payroll->TermsOn(contract, EncodeDate(2024, 7, 1)).Position, "Starszy referent");
}

TEST_F(EmploymentContractReads, GrantContractOfAMonth) {
    const int32_t jan = Person("Nowak", "Jan");
    Contract(5, jan, "2024-01-01");
    Contract(8, jan, "2024-03-01");
    Contract(3, jan, "2023-01-01", "2024-02-10");  // ends before the payment date in March
    const int32_t ewa = Person("Lis", "Ewa");
    // alone is built in memory with id 40 and never saved, so it stands for a person who has no
    // stored contracts.
    TEmploymentContract five, eight, three, alone;
    ASSERT_TRUE(Payroll->FindContract(5, five));
    ASSERT_TRUE(Payroll->FindContract(8, eight));
    ASSERT_TRUE(Payroll->FindContract(3, three));
    alone.CompanyId = 1;
    alone.PersonId = ewa;
    alone.Id = 40;

    auto item = [](int year, int month, TDate paid) {
        TPayrollItem i;
        i.Year = year;
        i.Month = month;
        i.PaymentDate = paid;
        return i;
    };
    struct Case {
        const char* name;
        TPayrollItem item;
        const TEmploymentContract* contract;
        bool expected;
    } cases[] = {
        {"lowest id in force on the payment date", item(2024, 3, EncodeDate(2024, 3, 10)), &five, true},
        {"a higher id in force on the payment date", item(2024, 3, EncodeDate(2024, 3, 10)), &eight, false},
        {"ended before the payment date", item(2024, 3, EncodeDate(2024, 3, 10)), &three, false},
        {"no payment date: the month overlap decides", item(2024, 2, 0), &three, true},
        {"no payment date: a later id", item(2024, 2, 0), &five, false},
        {"nothing in force on the payment date: the month", item(2024, 2, EncodeDate(2023, 1, 1)), &three, true},
        {"a person without contracts", item(2024, 3, EncodeDate(2024, 3, 10)), &alone, true},
        {"no month", item(2024, 0, EncodeDate(2024, 3, 10)), &five, false},
        {"no year", item(0, 3, EncodeDate(2024, 3, 10)), &five, false},
    };
    // With a payment date, only the lowest id among the person's contracts in force that day is
    // the grant contract (5 beats 8 on 10 March 2024). With no payment date, the lowest id
    // overlapping the month wins: in February, contract 3 (ending 10 Feb) beats 5. A zero year or
    // month never qualifies. Each expectation carries its case name so a failure shows which rule
    // broke.
    for (const Case& c : cases) EXPECT_EQ(Payroll->IsGrantContract(c.item, *c.contract), c.expected) << c.name;
    TEmploymentContract nobody = five;
    nobody.PersonId = 0;
    // With no person, even the contract that won above is not the grant contract.
    EXPECT_FALSE(Payroll->IsGrantContract(item(2024, 3, EncodeDate(2024, 3, 10)), nobody));
}

TEST_F(EmploymentContractReads, EmployeesAreThePersonRegistersPersonsOfTheCompany) {
    Person("Nowak", "Jan");
    Person("Lis", "Ewa", 1, 0);
    Person("Obcy", "Adam", 2);
    auto names = [](const TContractPersons& persons) {
        std::string result;
        for (const auto& p : persons) result += "[" + p.LastName + "]";
        return result;
    };
    // GetEmployees is expected to give exactly the person register's list for the company.
    EXPECT_EQ(names(Payroll->GetEmployees(1, false)), names(Payroll->Persons().GetPersons(1, false)));
    EXPECT_EQ(names(Payroll->GetEmployees(1, false)), "[Nowak]");
    // The true flag adds inactive persons (Lis is stored with aktywny 0) in last-name order.
    // Company 2's Obcy never appears.
    EXPECT_EQ(names(Payroll->GetEmployees(1, true)), "[Lis][Nowak]");
}

class EmploymentContractWarnings : public EmploymentContractReads {
protected:
    void SetUp() override {
        EmploymentContractReads::SetUp();
        // Rates is a shared pointer, so flags changed on it later in a test reach the repository
        // without another SetRates.
        Payroll->SetRates(Rates);
    }
    // An unsaved contract from Make for company 1, person 1, starting 1 January 2025, with only
    // the fraction and salary changed.
    static TEmploymentContract Monthly(int numerator, int denominator, Money salary) {
        TEmploymentContract c = TEmploymentContract::Make(1, 1, EncodeDate(2025, 1, 1));
        c.WorkTimeNumerator = numerator;
        c.WorkTimeDenominator = denominator;
        c.MonthlySalary = salary;
        return c;
    }
    std::shared_ptr<TFakeRates> Rates = std::make_shared<TFakeRates>();
};

// Expected text of the warning for the equivalent system with a 3-month settlement period.
const char* const SettlementWarning =
    "System równoważny z okresem rozliczeniowym 3 mies. - tylko w szczególnie uzasadnionych przypadkach (do 3 "
    "miesięcy) albo przy pracach sezonowych lub zależnych od warunków atmosferycznych (do 4) - art. 135 § 2-3 KP.";

TEST_F(EmploymentContractWarnings, SalaryBelowTheMinimumForTheWorkTime) {
    using V = std::vector<std::string>;
    // 4666 × 1/2 = 2333.00 is above 2000, so there is one warning with both amounts in Polish
    // money format.
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 2, Money(2000)), EncodeDate(2025, 3, 1)),
              V{"Wynagrodzenie 2 000,00 zł jest niższe niż minimalne przy etacie 1/2 (2 333,00 zł)."});
    // The minimum rounds to the grosz: 4666 × 1/3 = 1555.3333.
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 3, Money::Parse("1555.33")), 0), V{});
    // One grosz below the rounded minimum already warns.
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 3, Money::Parse("1555.32")), 0),
              V{"Wynagrodzenie 1 555,32 zł jest niższe niż minimalne przy etacie 1/3 (1 555,33 zł)."});
    // A salary equal to the minimum gives no warning.
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 1, Money(4666)), 0), V{});
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 1, Money()), 0), V{});  // no salary given yet

    TEmploymentContract hourly = Monthly(1, 1, Money());
    hourly.PayKind = epkHourly;
    hourly.HourlyRate = Money(10);
    // Hourly pay is not checked against the monthly minimum.
    EXPECT_EQ(Payroll->ContractWarnings(hourly, 0), V{});
    TEmploymentContract undated = Monthly(1, 1, Money(1000));
    undated.StartDate = 0;
    // Without a start date the wage check is skipped.
    EXPECT_EQ(Payroll->ContractWarnings(undated, 0), V{});
    Payroll->SetRates(nullptr);
    // With no rates provider the wage check is skipped without any warning.
    EXPECT_EQ(Payroll->ContractWarnings(Monthly(1, 1, Money(1000)), 0), V{});
}

TEST_F(EmploymentContractWarnings, TheTermsOfTheDayDecide) {
    const int32_t person = Person("Nowak", "Jan");
    Contract(1, person, "2025-01-01");
    // The contract's own terms are full time at 5000. The change from 1 April makes them half time
    // at 2000.
    Exec("UPDATE umowa_o_prace SET wynagrodzenie = 5000 WHERE id = 1");
    Exec("INSERT INTO umowa_o_prace_zmiana (id_umowa_o_prace, obowiazuje_od, stanowisko, etat_licznik, "
         "etat_mianownik, wynagrodzenie) VALUES (1, '2025-04-01 00:00:00', 'Referent', 1, 2, 2000)");
    TEmploymentContract c;
    ASSERT_TRUE(Payroll->FindContract(1, c));
    // On 31 March the contract's own terms apply, and 5000 is above the full-time 4666.
    EXPECT_TRUE(Payroll->ContractWarnings(c, EncodeDate(2025, 3, 31)).empty());
    // From 1 April the change's terms apply: 2000 is below 4666 × 1/2 = 2333.00.
    EXPECT_EQ(Payroll->ContractWarnings(c, EncodeDate(2025, 4, 1)),
              std::vector<std::string>{
                  "Wynagrodzenie 2 000,00 zł jest niższe niż minimalne przy etacie 1/2 (2 333,00 zł)."});
}

TEST_F(EmploymentContractWarnings, SettlementPeriodAndAMissingIndicatorComeInOrder) {
    TEmploymentContract c = Monthly(1, 2, Money(2000));
    c.WorkTimeSystem = wtsEquivalent;
    c.SettlementMonths = 3;
    Rates->Missing = true;
    // The settlement warning comes first, and the payroll error's own text is added after it as a
    // warning.
    EXPECT_EQ(Payroll->ContractWarnings(c, 0),
              (std::vector<std::string>{SettlementWarning, "Brak wartości wskaźnika płaca minimalna na dzień."}));
    c.SettlementMonths = 1;
    // A 1-month period gives no settlement warning, so only the missing indicator remains.
    EXPECT_EQ(Payroll->ContractWarnings(c, 0),
              std::vector<std::string>{"Brak wartości wskaźnika płaca minimalna na dzień."});
    c.SettlementMonths = 3;
    c.WorkTimeSystem = wtsBasic;
    Rates->Missing = false;
    EXPECT_EQ(Payroll->ContractWarnings(c, 0).size(), 1u);  // only the wage: the basic system has no such limit
    // Anything but a payroll error is not a warning.
    Rates->Broken = true;
    // Missing is now false, so Broken decides, and its runtime_error is expected to come through.
    EXPECT_THROW(Payroll->ContractWarnings(c, 0), std::runtime_error);
}

}  // namespace
