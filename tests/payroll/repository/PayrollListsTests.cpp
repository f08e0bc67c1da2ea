// Payroll lists and items as stored: the number proposal, the tolerant reader of sums, the list readers with
// their totals, a new list's proposal, and the item readers with components, deductions and every column.
#include "PayrollStoreDb.h"
#include "core/Exception.h"

namespace {

class TListsProbe : public TPayrollRepository {
public:
    using TPayrollRepository::NameOrderLess;
    using TPayrollRepository::ReadTolerantMoney;
    using TPayrollRepository::TPayrollRepository;
};

class PayrollLists : public PayrollStoreDb {
protected:
    // A list of the company; its id.
    int64_t AddList(int company, const std::string& number, int year, int month, const std::string& paid,
                    int state = 1) {
        Exec("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (" +
             std::to_string(company) + ", '" + number + "', " + std::to_string(year) + ", " + std::to_string(month) +
             ", '" + paid + " 00:00:00', " + std::to_string(state) + ")");
        return Scalar("SELECT last_insert_rowid()");
    }
};

}  // namespace

TEST_F(PayrollLists, NextNumberCountsOnFromTheLargestOfTheYear) {
    for (const char* number : {"LP/3/2024", "LP/10/2024", "LP/2/2025", "X/99/2024", "lp/50/2024", "LP/x/2024"})
        AddList(1, number, 2024, 1, "2024-01-31");
    AddList(2, "LP/70/2024", 2024, 1, "2024-01-31");
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2024), "LP/11/2024");
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2025), "LP/3/2025");
    EXPECT_EQ(Payroll->NextPayrollNumber(1, 2026), "LP/1/2026");
    EXPECT_EQ(Payroll->NextPayrollNumber(3, 2024), "LP/1/2024");
}

TEST_F(PayrollLists, TolerantReaderTakesSumsInEveryShapeToTheGrosz) {
    TUniQuery q(&Db);
    q.SetSQL("SELECT '8000.5' AS tekst, ' 12.345 ' AS blanki, NULL AS pusta, 1234.5678 AS liczba, 7 AS calkowita, "
             "'-0.004' AS ujemna, '1,5' AS przecinek, 'abc' AS tekst_zly");
    q.Open();
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "tekst"), Money::Parse("8000.50"));
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "blanki"), Money::Parse("12.35"));
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "pusta"), Money());
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "liczba"), Money::Parse("1234.57"));
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "calkowita"), Money(7));
    EXPECT_EQ(TListsProbe::ReadTolerantMoney(q, "ujemna"), Money());
    // The invariant format: a comma is no decimal separator there.
    EXPECT_EQ(ErrorOf<EConvertError>([&] { TListsProbe::ReadTolerantMoney(q, "przecinek"); }),
              "'1,5' is not a valid floating point value");
    EXPECT_EQ(ErrorOf<EConvertError>([&] { TListsProbe::ReadTolerantMoney(q, "tekst_zly"); }),
              "'abc' is not a valid floating point value");
}

TEST(PayrollNameOrder, PolishLettersIgnoringCaseThenIds) {
    EXPECT_TRUE(TListsProbe::NameOrderLess("Łukasik Anna", 1, "Lis Jan", 2) == false);
    EXPECT_TRUE(TListsProbe::NameOrderLess("Lis Jan", 9, "Łukasik Anna", 1));
    EXPECT_TRUE(TListsProbe::NameOrderLess("nowak Jan", 1, "Nowak Jan", 2));
    EXPECT_FALSE(TListsProbe::NameOrderLess("Nowak Jan", 2, "nowak Jan", 1));
    EXPECT_TRUE(TListsProbe::NameOrderLess("Zając Ewa", 5, "Żak Ola", 1));
}
