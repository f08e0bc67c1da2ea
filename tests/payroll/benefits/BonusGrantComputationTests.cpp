// A stored grant's bonus from what the database holds: the contract's terms on the last day of the
// period, the person's sales register, and the absence days handed in.
#include <string>
#include <vector>

#include "core/Format.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/model/uPayrollCalendar.h"
#include "payroll/repository/PayrollStoreDb.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
Money Zl(const char* text) {
    return Money::Parse(text);
}

// Consecutive calendar days of one kind, starting at first.
std::vector<TAbsenceDay> Days(TAbsenceKind kind, TDate first, int count) {
    std::vector<TAbsenceDay> days;
    for (int i = 0; i < count; ++i) {
        TAbsenceDay day;
        day.Date = first + i;
        day.Kind = kind;
        days.push_back(day);
    }
    return days;
}

TBonusGrant Grant(TDate from, TDate to, Money amount = Money(), Money sales = Money()) {
    TBonusGrant g;
    g.ForFrom = from;
    g.ForTo = to;
    g.Amount = amount;
    g.Sales = sales;
    return g;
}

TBonusType PercentType(TBonusPeriod period, Money percent) {
    TBonusType t;
    t.Name = "Premia kwartalna";
    t.Method = bmPercent;
    t.Period = period;
    t.Value = percent;
    return t;
}

// Thresholds 0 at 1 %, 10000 at 2 %, 20000 at 3 %, the whole sales at the reached one.
TBonusType SalesType() {
    TBonusType t;
    t.Name = "Premia od sprzedaży";
    t.Method = bmSales;
    t.SalesMode = bsmWhole;
    t.Thresholds = {{Money(0), Money(1)}, {Money(10000), Money(2)}, {Money(20000), Money(3)}};
    return t;
}

// Builds contracts, term changes and sales entries straight in the database, then computes through
// ComputeBonusGrant against the store, so each test shows which stored rows feed the result.
class BonusGrantComputation : public PayrollStoreDb {
protected:
    // An employment contract of the person read back as the repository gives it; pay kind 1 monthly,
    // 2 hourly.
    TEmploymentContract Contract(int64_t person, const char* start, int payKind, const char* salary,
                                 const char* rate) {
        // Contract numbers come from a counter, so each insert in a test gets its own; dates are
        // stored with a midnight time. The row is read back through FindContract with the new
        // rowid, so the test sees what the repository gives.
        Exec(Format("INSERT INTO umowa_o_prace (id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                    "data_rozpoczecia, stanowisko, etat_licznik, etat_mianownik, sposob_wynagrodzenia, wynagrodzenie, "
                    "stawka_godzinowa) VALUES (1, %d, 'UP/%d', 3, '%s 00:00:00', '%s 00:00:00', 'Referent', 1, 1, "
                    "%d, %s, %s)",
                    static_cast<int>(person), ++FContracts, start, start, payKind, salary, rate));
        TEmploymentContract c;
        // A failed lookup is reported but the test carries on with an empty contract; ASSERT_*
        // would not compile in a function returning a value.
        EXPECT_TRUE(Payroll->FindContract(static_cast<int32_t>(Scalar("SELECT last_insert_rowid()")), c));
        return c;
    }
    // A change carries the whole terms from its day: work time, salary and hourly rate.
    void Change(int32_t contract, const char* from, int numerator, int denominator, const char* salary,
                const char* rate = "0") {
        Exec(Format("INSERT INTO umowa_o_prace_zmiana (id_umowa_o_prace, obowiazuje_od, stanowisko, etat_licznik, "
                    "etat_mianownik, wynagrodzenie, stawka_godzinowa) VALUES (%d, '%s 00:00:00', 'Referent', %d, %d, "
                    "%s, %s)",
                    contract, from, numerator, denominator, salary, rate));
    }
    void AddSales(int64_t person, const char* from, const char* to, const char* amount) {
        // Sales entries go to company 1, the same company as the contracts.
        Exec(Format("INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota) VALUES (1, "
                    "%d, '%s 00:00:00', '%s 00:00:00', %s)",
                    static_cast<int>(person), from, to, amount));
    }
    TBonusComputation Compute(const TBonusType& type, const TBonusGrant& grant, const TEmploymentContract& contract,
                              const std::vector<TAbsenceDay>& absences = {}) {
        return ComputeBonusGrant(*Payroll, type, grant, contract, absences);
    }

private:
    // Counts the contracts this test has inserted, giving each its number.
    int FContracts = 0;
};

TEST_F(BonusGrantComputation, PercentBaseIsTheSalaryInForceOnTheLastDayOfThePeriod) {
    const TEmploymentContract contract = Contract(AddPerson(), "2023-06-01", 1, "5000", "0");
    const TEmploymentContract other = Contract(AddPerson("85020354321"), "2023-06-01", 1, "5000", "0");
    Change(contract.Id, "2024-03-01", 1, 1, "6000");
    Change(contract.Id, "2024-04-01", 1, 1, "8000");
    Change(other.Id, "2024-03-15", 1, 1, "9000");
    const TBonusType quarterly = PercentType(bnpQuarterly, Money(10));

    // 10 % of 6000.00 for three months; the time of day of the period's end plays no part.
    const TBonusComputation q1 = Compute(quarterly, Grant(D(2024, 1, 1), D(2024, 3, 31) + 0.75), contract);
    // The April raise is not yet in force on 31 March, so the March change decides the base.
    EXPECT_EQ(q1.BaseAmount, Zl("1800.00"));
    EXPECT_EQ(q1.Amount, Zl("1800.00"));
    EXPECT_EQ(q1.Sales, Money());
    EXPECT_EQ(q1.Threshold, -1);
    EXPECT_EQ(q1.Detail, "");
    // Ending before the raise: the contract's own 5000.00 over two months.
    EXPECT_EQ(Compute(quarterly, Grant(D(2024, 1, 1), D(2024, 2, 29)), contract).Amount, Zl("1000.00"));
    // The grant's own percent, one month under a type without a period.
    EXPECT_EQ(Compute(PercentType(bnpNone, Money(10)), Grant(D(2024, 1, 1), D(2024, 3, 31), Money(5)), contract).Amount,
              Zl("300.00"));
    // Each contract takes only its own changes.
    EXPECT_EQ(Compute(quarterly, Grant(D(2024, 3, 1), D(2024, 3, 31)), contract).Amount, Zl("600.00"));
    // The quarterly type over a one-month grant counts one month: 10 % of 6000.00, and of the
    // other contract's 9000.00 from 15 March.
    EXPECT_EQ(Compute(quarterly, Grant(D(2024, 3, 1), D(2024, 3, 31)), other).Amount, Zl("900.00"));
    // Ending on 14 March, before that change, the other contract still pays from its own 5000.00.
    EXPECT_EQ(Compute(quarterly, Grant(D(2024, 3, 1), D(2024, 3, 14)), other).Amount, Zl("500.00"));
}

TEST_F(BonusGrantComputation, HourlyPayTakesTheMonthNormAndTheWorkTimeOfTheDay) {
    ASSERT_EQ(MonthWorkingHours(2025, 1), 168);
    const TEmploymentContract contract = Contract(AddPerson(), "2024-01-01", 2, "0", "30.50");
    const TBonusType monthly = PercentType(bnpNone, Money(10));
    // 30.50 x 168 = 5124.00, 10 % of it.
    EXPECT_EQ(Compute(monthly, Grant(D(2025, 1, 1), D(2025, 1, 31)), contract).Amount, Zl("512.40"));
    Change(contract.Id, "2025-01-15", 1, 2, "0", "30.50");
    // The change to half time from 15 January is in force on the 31st and halves the base; a grant
    // ending on the 14th still sees full time.
    EXPECT_EQ(Compute(monthly, Grant(D(2025, 1, 1), D(2025, 1, 31)), contract).Amount, Zl("256.20"));
    EXPECT_EQ(Compute(monthly, Grant(D(2025, 1, 1), D(2025, 1, 14)), contract).Amount, Zl("512.40"));
}

TEST_F(BonusGrantComputation, SalesComeFromTheGrantOrElseThePersonsRegister) {
    const int64_t anna = AddPerson();
    const int64_t other = AddPerson("85020354321");
    const TEmploymentContract contract = Contract(anna, "2023-06-01", 1, "5000", "0");
    AddSales(anna, "2024-01-01", "2024-01-31", "3100.00");
    AddSales(anna, "2024-02-01", "2024-02-29", "20000.00");
    AddSales(other, "2024-01-01", "2024-01-31", "50000.00");
    const TBonusType type = SalesType();

    // Half of January's entry (16-31 January) at the first threshold's 1 %.
    const TBonusComputation register_ = Compute(type, Grant(D(2024, 1, 16), D(2024, 1, 31)), contract);
    // 3100.00 × 16 / 31 = 1600.00 from the register, at 1 %, gives 16.00; the other person's
    // 50000.00 is never counted. Over both months 3100 + 20000 = 23100 reaches the 20000 step, and
    // 3 % of all of it is 693.00.
    EXPECT_EQ(register_.Sales, Zl("1600.00"));
    EXPECT_EQ(register_.Threshold, 0);
    EXPECT_EQ(register_.Amount, Zl("16.00"));
    EXPECT_EQ(register_.Detail, "sprzedaż 1 600,00 zł, 1%");
    // January and February together reach the third threshold.
    EXPECT_EQ(Compute(type, Grant(D(2024, 1, 1), D(2024, 2, 29)), contract).Amount, Zl("693.00"));
    // A figure on the grant wins over the register, and the amount on a sales grant is ignored.
    const TBonusComputation own =
        Compute(type, Grant(D(2024, 1, 1), D(2024, 1, 31), Money(999), Zl("15000")), contract);
    // 15000 reaches the 10000 step: 2 % of it is 300.00.
    EXPECT_EQ(own.Sales, Zl("15000.00"));
    EXPECT_EQ(own.Threshold, 1);
    EXPECT_EQ(own.Amount, Zl("300.00"));
}

TEST_F(BonusGrantComputation, AbsenceDaysOfTheTypesKindsWithinThePeriodReduceOrForfeit) {
    const TEmploymentContract contract = Contract(AddPerson(), "2023-06-01", 1, "6000", "0");
    // Within the quarter fall all ten days from 26 February (2024 is a leap year) and 30 and 31
    // March of the last run, making 12 sickness days; the leave days are of another kind.
    std::vector<TAbsenceDay> absences = Days(akSickness, D(2023, 12, 25), 7);  // 25.12-31.12, before the period
    for (const TAbsenceDay& d : Days(akSickness, D(2024, 2, 26), 10)) absences.push_back(d);  // 26.02-06.03
    for (const TAbsenceDay& d : Days(akLeave, D(2024, 1, 8), 5)) absences.push_back(d);
    for (const TAbsenceDay& d : Days(akSickness, D(2024, 3, 30), 4)) absences.push_back(d);  // 30.03-02.04

    // 1 January to 31 March 2024 is 91 days; 12 sickness days fall within: 1800.00 x 79 / 91.
    TBonusType type = PercentType(bnpQuarterly, Money(10));
    type.AbsenceKinds = {akSickness, akCare};
    type.AbsenceMode = bamProportional;
    const TBonusComputation reduced = Compute(type, Grant(D(2024, 1, 1), D(2024, 3, 31)), contract, absences);
    EXPECT_EQ(reduced.AbsenceDays, 12);
    EXPECT_EQ(reduced.BaseAmount, Zl("1800.00"));
    // 1562.637... rounds to 1562.64, while BaseAmount keeps the unreduced 1800.00.
    EXPECT_EQ(reduced.Amount, Zl("1562.64"));
    EXPECT_FALSE(reduced.Forfeited);

    type.AbsenceMode = bamForfeit;
    type.ForfeitDays = 12;
    const TBonusComputation lost = Compute(type, Grant(D(2024, 1, 1), D(2024, 3, 31)), contract, absences);
    // Forfeit applies once the days reach ForfeitDays: 12 of 12 lose the bonus, while 12 of 13
    // keep it.
    EXPECT_TRUE(lost.Forfeited);
    EXPECT_EQ(lost.Amount, Money());
    EXPECT_EQ(lost.BaseAmount, Zl("1800.00"));
    type.ForfeitDays = 13;
    EXPECT_EQ(Compute(type, Grant(D(2024, 1, 1), D(2024, 3, 31)), contract, absences).Amount, Zl("1800.00"));

    // Leave is not among the kinds; without kinds nothing counts at all.
    type.AbsenceKinds = {akLeave};
    type.ForfeitDays = 6;
    // Only the 5 leave days count now, under the 6 needed.
    EXPECT_EQ(Compute(type, Grant(D(2024, 1, 1), D(2024, 3, 31)), contract, absences).Amount, Zl("1800.00"));
    type.AbsenceKinds = {};
    type.ForfeitDays = 1;
    const TBonusComputation none = Compute(type, Grant(D(2024, 1, 1), D(2024, 3, 31)), contract, absences);
    // With no kinds even a one-day limit is not reached, since no day is counted.
    EXPECT_EQ(none.AbsenceDays, 0);
    EXPECT_EQ(none.Amount, Zl("1800.00"));
}

TEST_F(BonusGrantComputation, ReadsOnlyWhatTheMethodNeedsAndPassesDatabaseErrorsOn) {
    const TEmploymentContract contract = Contract(AddPerson(), "2023-06-01", 1, "6000", "0");
    const TBonusGrant january = Grant(D(2024, 1, 1), D(2024, 1, 31));
    TBonusType amount;
    amount.Method = bmAmount;
    amount.Value = Zl("250.00");

    // Without the sales table a percent bonus still computes, and so does a sales bonus whose
    // grant carries its own figure. Only a sales bonus that must read the register throws, and the
    // EDatabaseError reaches the caller.
    Exec("DROP TABLE premia_sprzedaz");
    EXPECT_EQ(Compute(PercentType(bnpNone, Money(10)), january, contract).Amount, Zl("600.00"));
    EXPECT_EQ(Compute(SalesType(), Grant(D(2024, 1, 1), D(2024, 1, 31), Money(), Zl("15000")), contract).Amount,
              Zl("300.00"));
    EXPECT_THROW(Compute(SalesType(), january, contract), EDatabaseError);

    // Without the change table a fixed amount still computes, but a percent bonus needs the terms
    // in force and throws.
    Exec("DROP TABLE umowa_o_prace_zmiana");
    EXPECT_EQ(Compute(amount, january, contract).Amount, Zl("250.00"));
    EXPECT_THROW(Compute(PercentType(bnpNone, Money(10)), january, contract), EDatabaseError);
}

}  // namespace
