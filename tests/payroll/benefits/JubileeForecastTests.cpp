// Seniority, the right date of an award, its base and the company's jubilee forecast, on a seeded SQLite
// database with the built-in indicators (rates from 2025): which employment is the current one, earlier
// service, the window and horizon of the forecast, stored awards, the employer's contributions and the
// reminder text.
#include "payroll/benefits/uPayrollBonusRepository.h"
#include "payroll/repository/PayrollRatesDb.h"

namespace {

TSeniority S(int years, int months, int days) {
    return TSeniority::Make(years, months, days);
}

// Rates that cannot be had for any month.
class TMissingRates : public IPayrollRatesProvider {
public:
    TPayrollRates RatesOn(TDateTime) override { throw EPayrollError("Brak wskaźników na ten dzień."); }
};

class JubileeForecastDb : public PayrollRatesDb {
protected:
    void SetUp() override {
        PayrollRatesDb::SetUp();
        Time = D(2025, 3, 10) + 0.5;
        Bonus = std::make_unique<TPayrollBonusRepository>(Reads.get());
    }
    void TearDown() override {
        Bonus.reset();
        PayrollRatesDb::TearDown();
    }
    // A person of company 1 employed from `start` (to `end`, open-ended when 0) at 6000 a month.
    int Employee(const std::string& last, TDate start, TDate end = 0) {
        const int person = Person(1, last);
        EmploymentContract(person, {start, end});
        return person;
    }
    void Earlier(int person, TDate from, TDate to) {
        TSeniorityPeriod p;
        p.CompanyId = 1;
        p.PersonId = person;
        p.DateFrom = from;
        p.DateTo = to;
        Bonus->SaveSeniorityPeriod(p, "anna");
    }
    void Thresholds() { Bonus->SaveJubileeThresholds(1, {{10, Money(75)}, {15, Money(100)}, {20, Money(150)}}, "anna"); }
    int ListOf(int year, int month, int state, const char* accident = "0") {
        Exec(Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stopa_wypadkowa, stan) VALUES "
                    "(1, 'LP/%d/%d', %d, %d, %s, %s, %d)",
                    month, year, year, month, Sql(EndOfTheMonth(D(year, month, 1))), std::string(accident), state));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // An allowance of the amount (fixed or not) on the item of the person's contract on the list.
    void Allowance(int list, int person, const char* amount, bool fixed) {
        Exec(Format("INSERT OR IGNORE INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) "
                    "SELECT %d, id, id_umowa_wykonawca FROM umowa_o_prace WHERE id_umowa_wykonawca = %d",
                    list, person));
        Exec(Format("INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly) SELECT id, "
                    "%d, 'Dodatek', %s, %d FROM lista_plac_pozycja WHERE id_lista_plac = %d AND id_umowa_wykonawca = %d",
                    PayComponentKindCode(pckAllowance), std::string(amount), fixed ? 1 : 0, list, person));
    }
    std::string Rows(const std::vector<TJubileeForecast>& rows) {
        std::string text;
        for (const TJubileeForecast& r : rows)
            text += Format("%s %d %s %s %s %s%s\n", r.PersonName, r.Years, IsoDateText(r.RightDate),
                           r.BaseSalary.ToPlainString(), r.Amount.ToPlainString(), r.EmployerCost.ToPlainString(),
                           r.Overdue ? " minął" : "");
        return text;
    }

    const TDate Today = D(2025, 3, 10);
    std::unique_ptr<TPayrollBonusRepository> Bonus;
};

TEST_F(JubileeForecastDb, CurrentEmploymentAndEarlierServiceGiveTheRightDate) {
    const int since2015 = Employee("Kowalski", D(2015, 3, 1));
    EXPECT_EQ(Bonus->JubileeRightDate(since2015, 10, Today), D(2025, 2, 28));
    EXPECT_EQ(Bonus->Seniority(since2015, Today), S(10, 0, 10));

    // Contracts that continue one another make one employment; a day's gap starts a new one, and the
    // first contract then counts as earlier service.
    const int adjacent = Employee("Nowak", D(2010, 1, 1), D(2014, 12, 31));
    EmploymentContract(adjacent, {D(2015, 1, 1)});
    EXPECT_EQ(Bonus->JubileeRightDate(adjacent, 20, Today), D(2029, 12, 31));
    const int gap = Employee("Zając", D(2010, 1, 1), D(2014, 12, 31));
    EmploymentContract(gap, {D(2015, 1, 2)});
    EXPECT_EQ(Bonus->JubileeRightDate(gap, 10, Today), D(2020, 1, 1));
    EXPECT_EQ(Bonus->Seniority(gap, Today), S(15, 2, 9));
    // Without a day the payroll repository's clock says which employment runs.
    Time = D(2012, 6, 1) + 0.5;
    EXPECT_EQ(Bonus->JubileeRightDate(gap, 10, 0), D(2019, 12, 31));
    Time = Today + 0.5;
    EXPECT_EQ(Bonus->JubileeRightDate(gap, 10, 0), D(2020, 1, 1));

    // Five years of earlier employment bring the date five years nearer.
    Earlier(since2015, D(2005, 3, 1), D(2010, 2, 28));
    EXPECT_EQ(Bonus->JubileeRightDate(since2015, 10, Today), D(2020, 2, 29));
    EXPECT_EQ(Bonus->Seniority(since2015, Today), S(15, 0, 10));
    // Already complete before the current start: the day before it.
    EXPECT_EQ(Bonus->JubileeRightDate(since2015, 5, Today), D(2015, 2, 28));

    // A manual start counts up to the latest contract end, or on while a contract is open-ended.
    const int manual = Employee("Wiśniewski", D(2012, 1, 1));
    Bonus->SaveSeniorityStart(1, manual, D(2005, 5, 1), "anna");
    EXPECT_EQ(Bonus->JubileeRightDate(manual, 20, Today), D(2025, 4, 30));
    EXPECT_EQ(Bonus->Seniority(manual, D(2025, 4, 30)), S(20, 0, 0));
    const int manualEnded = Employee("Wójcik", D(2012, 1, 1), D(2020, 4, 30));
    Bonus->SaveSeniorityStart(1, manualEnded, D(2005, 5, 1), "anna");
    EXPECT_EQ(Bonus->Seniority(manualEnded, Today), S(15, 0, 0));

    EXPECT_EQ(Bonus->JubileeRightDate(Person(1, "Bezumowy"), 10, Today), 0);
    EXPECT_EQ(Bonus->JubileeRightDate(9999, 10, Today), 0);
}

TEST_F(JubileeForecastDb, BaseIsTheSalaryWithFixedAllowancesOfTheLatestApprovedItemWhenTheCompanySaysSo) {
    const int monthly = Employee("Kowalski", D(2015, 3, 1));
    const int hourly = Person(1, "Nowak");
    EmploymentContract(hourly, {D(2020, 1, 1), 0, true, "0", "30", 1, 2});
    EXPECT_EQ(Bonus->MonthlySalaryOn(monthly, Today), Money(6000));
    EXPECT_EQ(Bonus->MonthlySalaryOn(hourly, Today), Money(2520));  // 30 x 168 hours of March x 1/2
    EXPECT_EQ(Bonus->MonthlySalaryOn(Person(1, "Bezumowy"), Today), Money());

    Allowance(ListOf(2025, 1, 2), monthly, "500", true);
    const int february = ListOf(2025, 2, 2);
    Allowance(february, monthly, "300", true);
    Allowance(february, monthly, "100", false);
    Allowance(ListOf(2025, 3, 1), monthly, "700", true);  // an open list does not count
    EXPECT_EQ(Bonus->FixedAllowancesOn(monthly, Today), Money(300));
    EXPECT_EQ(Bonus->FixedAllowancesOn(monthly, D(2025, 1, 31)), Money(500));
    EXPECT_EQ(Bonus->FixedAllowancesOn(monthly, D(2024, 12, 31)), Money());

    EXPECT_EQ(Bonus->JubileeBaseOn(monthly, Today), Money(6000));
    Bonus->SaveJubileeWithAllowances(1, true, "anna");
    EXPECT_EQ(Bonus->JubileeBaseOn(monthly, Today), Money(6300));
    EXPECT_EQ(Bonus->JubileeBaseOn(hourly, Today), Money(2520));
}

TEST_F(JubileeForecastDb, ForecastListsJubileesFromAYearBackToTheHorizonWithoutStoredAwards) {
    const int kowalski = Employee("Kowalski", D(2014, 4, 11));  // 10 years 11 months back
    Employee("Nowak", D(2014, 2, 11));                           // 10 years 13 months back
    Employee("Zając", D(2010, 6, 11));                           // 15 years in three months
    const int adamska = Employee("Adamska", D(2005, 4, 1));      // 20 years on 31 March
    // Ten years complete before the current employment began: never due under it.
    Earlier(Employee("Wiśniewski", D(2024, 9, 1)), D(2014, 1, 1), D(2024, 6, 30));
    Employee("Były", D(2000, 4, 1), D(2024, 12, 31));  // not employed today
    EXPECT_TRUE(Bonus->JubileeForecast(1, Today, 2).empty());  // no thresholds
    Thresholds();

    EXPECT_EQ(Rows(Bonus->JubileeForecast(1, Today + 0.7, 2)),
              "Kowalski Jan 10 2024-04-10 6000 4500 921.6 minął\n"
              "Adamska Jan 20 2025-03-31 6000 9000 1843.2\n");
    const std::vector<TJubileeForecast> rows = Bonus->JubileeForecast(1, Today, 2);
    EXPECT_EQ(rows[0].Seniority, S(10, 11, 0));
    EXPECT_EQ(rows[0].Percent, Money(75));
    EXPECT_EQ(rows[0].PersonId, kowalski);
    // Further ahead the later thresholds come in, in date order.
    EXPECT_EQ(Rows(Bonus->JubileeForecast(1, Today, 5)),
              "Kowalski Jan 10 2024-04-10 6000 4500 921.6 minął\n"
              "Adamska Jan 20 2025-03-31 6000 9000 1843.2\n"
              "Zając Jan 15 2025-06-10 6000 6000 1228.8\n");

    // An award for those years, even unpaid, settles the jubilee.
    TJubileeAward award;
    award.CompanyId = 1;
    award.PersonId = adamska;
    award.Years = 20;
    award.RightDate = D(2025, 3, 31);
    award.Amount = Money(9000);
    award.PayYear = 2025;
    award.PayMonth = 4;
    Bonus->SaveJubileeAward(award, "anna");
    EXPECT_EQ(Rows(Bonus->JubileeForecast(1, Today, 2)), "Kowalski Jan 10 2024-04-10 6000 4500 921.6 minął\n");
    EXPECT_EQ(Bonus->JubileeReminder(1, Today),
              "Nagrody jubileuszowe w ciągu 2 miesięcy (1): Kowalski Jan - 10 lat, 10.04.2024 (termin minął).");
    EXPECT_EQ(Bonus->JubileeReminder(1, D(2027, 1, 1)), "");
    EXPECT_TRUE(Bonus->JubileeForecast(2, Today, 12).empty());
}

TEST_F(JubileeForecastDb, EmployerCostFollowsTheRatesTheListAndTheFundExemption) {
    Employee("Kowalski", D(2014, 4, 11));
    const int older = Employee("Starszy", D(2015, 3, 1));
    Exec(Format("UPDATE umowa_wykonawca SET data_urodzenia = '1960-01-01 00:00:00' WHERE id = %d", older));
    Thresholds();
    Bonus->SaveJubileeWithAllowances(1, true, "anna");
    // The base on the later of the right date and today: this month's, with the newest approved allowances.
    Allowance(ListOf(2025, 2, 2), older, "400", true);
    ListOf(2025, 3, 1, "3.00");
    // Pension 9.76 + disability 6.50 + the newest list's accident rate, and the funds 2.45 + 0.10 unless the
    // person is past the age.
    EXPECT_EQ(Rows(Bonus->JubileeForecast(1, Today, 2)),
              "Kowalski Jan 10 2024-04-10 6000 4500 981.45 minął\n"
              "Starszy Jan 10 2025-02-28 6400 4800 924.48 minął\n");
    ListOf(2025, 4, 1);  // newer, without a rate of its own: the indicator's 1.67
    EXPECT_EQ(Bonus->JubileeForecast(1, Today, 2).front().EmployerCost, Money::Parse("921.60"));

    Reads->SetRates(std::make_shared<TMissingRates>());
    EXPECT_EQ(Rows(Bonus->JubileeForecast(1, Today, 2)),
              "Kowalski Jan 10 2024-04-10 6000 4500 0 minął\n"
              "Starszy Jan 10 2025-02-28 6400 4800 0 minął\n");
    Reads->SetRates(nullptr);
    EXPECT_EQ(Bonus->JubileeForecast(1, Today, 2).back().EmployerCost, Money());
}

}  // namespace
