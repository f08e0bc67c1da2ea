// The sales a bonus is computed from: the person's register entries that touch the period, each by its share.
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/repository/PayrollStoreDb.h"

namespace {

class BonusSalesInPeriod : public PayrollStoreDb {
protected:
    void AddSales(int64_t person, const char* from, const char* to, const char* amount) {
        Exec(std::string("INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota) VALUES "
                         "(1, ") +
             std::to_string(person) + ", '" + from + " 00:00:00', '" + to + " 00:00:00', " + amount + ")");
    }
    Money Sales(int64_t person, TDate from, TDate to) {
        return SalesInPeriod(*Payroll, static_cast<int32_t>(person), from, to);
    }
};

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST_F(BonusSalesInPeriod, SumsTheSharesOfTheEntriesTouchingThePeriod) {
    const int64_t anna = AddPerson("90010112356");
    const int64_t other = AddPerson("85020354321");
    AddSales(anna, "2024-01-01", "2024-01-31", "3100.00");
    AddSales(anna, "2024-02-01", "2024-02-29", "2900.00");
    AddSales(anna, "2023-12-01", "2023-12-31", "999.00");
    AddSales(anna, "2024-03-01", "2024-03-01", "10.00");
    AddSales(other, "2024-01-01", "2024-01-31", "5000.00");

    EXPECT_EQ(Sales(anna, D(2024, 1, 16), D(2024, 1, 31)), Money::Parse("1600.00"));
    EXPECT_EQ(Sales(anna, D(2024, 1, 1), D(2024, 3, 31)), Money::Parse("6010.00"));
    // 1600.00 of January and 15/29 of February's 2900.00; the time of day plays no part.
    EXPECT_EQ(Sales(anna, D(2024, 1, 16) + 0.7, D(2024, 2, 15) + 0.2), Money::Parse("3100.00"));
    // Entries that end on the first day or start on the last one touch the period.
    EXPECT_EQ(Sales(anna, D(2024, 2, 29), D(2024, 3, 1)), Money::Parse("110.00"));
    EXPECT_EQ(Sales(anna, D(2024, 4, 1), D(2024, 4, 30)), Money());

    EXPECT_EQ(Sales(0, D(2024, 1, 1), D(2024, 1, 31)), Money());
    EXPECT_EQ(Sales(anna, 0, D(2024, 1, 31)), Money());
    EXPECT_EQ(Sales(anna, D(2024, 2, 1), D(2024, 1, 31)), Money());
}

}  // namespace
