// The count of persons insured for sickness, who pays a company's sickness benefits and the contribution
// base on parental leave.
#include "PayrollRatesDb.h"

namespace {

// Contract rates that are never there.
class TNoContractRates : public IContractRatesProvider {
public:
    // RatesOn always throws ECivilContractError, so any count that needs contract rates sees them
    // fail.
    TContractRates RatesOn(TDateTime) override { throw ECivilContractError("Brak wskaźników umów."); }
};

// The contract rates of any day: a mandate's insurance needs only the minimum wage.
class TFixedContractRates : public IContractRatesProvider {
public:
    // Returns rates dated to the day part of ADate with only MinimumWage set; every other field
    // keeps its default value.
    TContractRates RatesOn(TDateTime ADate) override {
        TContractRates rates;
        rates.Date = DateOf(ADate);
        rates.MinimumWage = Money(4300);
        return rates;
    }
};

// Fixture on the seeded rates database, with fixed contract rates so that mandates can be counted
// for sickness insurance.
class BenefitsPayerStore : public PayrollRatesDb {
protected:
    void SetUp() override {
        // The base setup runs first so that Reads exists before UseRates reads its rates from it.
        PayrollRatesDb::SetUp();
        // Reads' own rates are passed as the payroll rates and the fixed provider as the contract
        // rates.
        UseRates(Reads->Rates(), std::make_shared<TFixedContractRates>());
    }
    // Adds count new persons, each with one employment contract from start; an end of 0 is passed
    // through unchanged.
    void Employees(int count, TDate start, TDate end = 0) {
        for (int i = 0; i < count; ++i) EmploymentContract(Person(), {start, end});
    }
    // A mandate of the person with voluntary sickness insurance from the start.
    void Mandate(int person, TDate start, int status = 1, bool sickness = true) {
        // The counter is static, so it is shared by every test in the process and keeps the
        // 'UZ/n/2025' numbers distinct within a run.
        static int number = 0;
        ++number;
        // Always a company 1 mandate whose conclusion and start dates both equal start; status
        // goes into stan as given.
        Exec(Format("INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, data_rozpoczecia, "
                    "przedmiot, sposob_wynagrodzenia, kwota, stan) VALUES (1, %d, 1, 'UZ/%d/2025', %s, %s, 'x', 1, "
                    "6000, %d)",
                    person, number, Sql(start), Sql(start), status));
        // The statement row is keyed by the person and not by the contract, valid from start, with
        // the sickness flag stored as 1 or 0.
        Exec(Format("INSERT INTO umowa_oswiadczenie (id_umowa_wykonawca, obowiazuje_od, dobrowolne_chorobowe) "
                    "VALUES (%d, %s, %d)",
                    person, Sql(start), sickness ? 1 : 0));
    }
};

}  // namespace

// The count for 2025 is taken on 30 November 2024: 20 insured leave the benefits with ZUS, and a
// 21st makes the payer pay.
TEST_F(BenefitsPayerStore, MoreThanTwentyInsuredOnTheLastThirtiethOfNovemberMakeThePayerPay) {
    Employees(20, D(2024, 1, 1));
    Employees(3, D(2024, 12, 1));  // not yet employed on the day of the count
    TPayrollBenefitsPayer payer = Reads->BenefitsPayer(1, 2025);
    EXPECT_EQ(payer.Year, 2025);
    EXPECT_EQ(payer.Setting, bpAuto);
    EXPECT_EQ(payer.CountDate, D(2024, 11, 30));
    EXPECT_EQ(payer.Insured, 20);
    EXPECT_FALSE(payer.PayerPays);

    // A June 2024 mandate with voluntary sickness insurance is insured on 30 November and raises
    // the count from 20 to 21.
    Mandate(Person(), D(2024, 6, 1));
    payer = Reads->BenefitsPayer(1, 2025);
    EXPECT_EQ(payer.Insured, 21);
    EXPECT_TRUE(payer.PayerPays);
}

TEST_F(BenefitsPayerStore, AnEmployeeWithAMandateCountsOnce) {
    const int both = Person();
    EmploymentContract(both, {D(2024, 1, 1)});
    Mandate(both, D(2024, 1, 1));
    Mandate(Person(), D(2024, 1, 1), 1, false);  // no voluntary sickness insurance
    Mandate(Person(), D(2024, 1, 1), 3);         // cancelled
    // For company 1 only `both` counts, once for its contract and mandate together; the mandate
    // without sickness and the cancelled one add nothing, and company 2 has no one.
    EXPECT_EQ(Reads->SicknessInsuredOn(1, D(2024, 11, 30)), 1);
    EXPECT_EQ(Reads->SicknessInsuredOn(2, D(2024, 11, 30)), 0);

    Mandate(Person(), D(2024, 1, 1));
    EXPECT_EQ(Reads->SicknessInsuredOn(1, D(2024, 11, 30)), 2);
    // With no payroll rates and contract rates that throw, the count still succeeds but drops the
    // mandate-only person, leaving the employee.
    UseRates(nullptr, std::make_shared<TNoContractRates>());
    EXPECT_EQ(Reads->SicknessInsuredOn(1, D(2024, 11, 30)), 1) << "without contract rates employees only";
}

// When every contract starts in 2025, the count date moves to the earliest start, 15 March 2025,
// so the two March hires count and the June hire does not.
TEST_F(BenefitsPayerStore, NobodyInsuredCountsOnTheFirstStartOfTheYear) {
    Employees(2, D(2025, 3, 15));
    Employees(1, D(2025, 6, 1));
    const TPayrollBenefitsPayer payer = Reads->BenefitsPayer(1, 2025);
    EXPECT_EQ(payer.CountDate, D(2025, 3, 15));
    EXPECT_EQ(payer.Insured, 2);
    EXPECT_FALSE(payer.PayerPays);

    // Company 2 has no contracts, so its count date stays at 30 November of the year before and
    // nobody is counted.
    const TPayrollBenefitsPayer empty = Reads->BenefitsPayer(2, 2025);
    EXPECT_EQ(empty.CountDate, D(2024, 11, 30));
    EXPECT_EQ(empty.Insured, 0);
}

TEST_F(BenefitsPayerStore, ThePayerSettingsDecideWithoutACount) {
    Employees(25, D(2024, 1, 1));
    // zasilki 2 gives bpZus and 1 gives bpPayer; with a fixed setting no count is made, so Insured
    // and CountDate stay 0 even with 25 employees.
    Exec("INSERT INTO umowa_platnik (id_firma, zasilki) VALUES (1, 2)");
    TPayrollBenefitsPayer payer = Reads->BenefitsPayer(1, 2025);
    EXPECT_EQ(payer.Setting, bpZus);
    EXPECT_FALSE(payer.PayerPays);
    EXPECT_EQ(payer.Insured, 0);
    EXPECT_EQ(payer.CountDate, 0);
    Exec("UPDATE umowa_platnik SET zasilki = 1");
    payer = Reads->BenefitsPayer(1, 2025);
    EXPECT_EQ(payer.Setting, bpPayer);
    EXPECT_TRUE(payer.PayerPays);
}

TEST_F(BenefitsPayerStore, ParentalLeaveBaseStaysWithinItsLimits) {
    const int low = Person();
    EmploymentContract(low, {D(2024, 1, 1), 0, false, "1200", "0", 1, 4});
    std::string rule;
    // The expected limits come from the same rates service for 1 June 2025, so the assertions
    // follow the seeded indicators.
    const TPayrollRates rates = TIndicatorPayrollRates([this] { return Service.get(); }).RatesOn(D(2025, 6, 1));
    // The lower limit is 75% of the minimum wage, rounded to the grosz.
    EXPECT_EQ(Reads->ParentalLeaveBase(low, D(2025, 5, 12), D(2025, 6, 20), rule),
              RoundMoneyToGrosz(MulDivMoney(rates.MinimumWage, Money(75), Money(100))));
    EXPECT_EQ(rule, "75% minimalnego wynagrodzenia (najniższa podstawa)");

    const int high = Person();
    EmploymentContract(high, {D(2024, 1, 1), 0, false, "90000"});
    const Money highest = Reads->ParentalLeaveBase(high, D(2025, 5, 12), D(2025, 6, 20), rule);
    EXPECT_EQ(rule, "60% prognozowanego przeciętnego wynagrodzenia (najwyższa podstawa)");
    // The upper limit is a thirtieth of AnnualPensionLimit times 60/100, computed in double and
    // then rounded to the grosz.
    EXPECT_EQ(highest, RoundMoneyToGrosz(Money::FromDouble(rates.AnnualPensionLimit.ToDouble() / 30 * 60 / 100)));

    const int middle = Person();
    EmploymentContract(middle, {D(2024, 1, 1), 0, false, "5000"});
    // 5000 lies between the limits and is returned as it is.
    EXPECT_EQ(Reads->ParentalLeaveBase(middle, D(2025, 5, 12), D(2025, 6, 20), rule), Amount("5000"))
        << "no contributions taken off";

    // A person without contracts gets zero, and the rule string is overwritten with an empty one.
    EXPECT_EQ(Reads->ParentalLeaveBase(Person(), D(2025, 5, 12), D(2025, 6, 20), rule), Money());
    EXPECT_EQ(rule, "") << "no contracts";
    // With no rates at all, even the person whose base lies between the limits gets zero.
    UseRates(nullptr, nullptr);
    EXPECT_EQ(Reads->ParentalLeaveBase(middle, D(2025, 5, 12), D(2025, 6, 20), rule), Money());
}
