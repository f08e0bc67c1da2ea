// Reading deduction titles with what was taken under them, their company list in name order, the
// deduction history of payroll items and bills, and the free amount of a civil-law bill.
#include "PayrollReadDb.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"

namespace {

// Widens the protected QueryDeductionTitles to public and takes over the base constructors, so a
// test can build one on Db and call the query with its last flag false, which leaves Deducted and
// DeductedApproved at 0.
class TDeductionProbe : public TPayrollRepository {
public:
    using TPayrollRepository::QueryDeductionTitles;
    using TPayrollRepository::TPayrollRepository;
};

// Builds deduction titles, and the payroll lists and bills that take money under them, all in
// company 1. FNumber numbers lists and bills from one counter, so the numbers in the history show
// the order in which the documents were made.
class PayrollDeductionRead : public PayrollReadDb {
protected:
    // Stores a title with a fixed creditor, reference, debt 5000 and monthly amount 500. The tests
    // read rodzaj 2 back as dkEnforcement and zakres 3 as dsBoth. AOrder and AFrom feed kolejnosc
    // and data_od, which the company list sorts by after name and kind.
    int32_t AddTitle(int32_t APerson, int32_t AKind, int32_t AOrder = 0, TDate AFrom = D(2025, 1, 1)) {
        Exec(Format(
            "INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, wierzyciel, sygnatura, "
            "kwota_zadluzenia, kwota_miesieczna, data_od, kolejnosc, zakres, wersja) VALUES (1, %d, %d, "
            "'Komornik X', 'KM 12/25', 5000, 500, %s, %d, 3, 0)",
            APerson, AKind, Sql(AFrom), AOrder));
        return LastId();
    }
    // An item of a new list paid on the day (state 2: approved) with an amount taken under the title.
    void TakeOnPayroll(int32_t ATitle, int32_t APerson, TDate APaid, int32_t AState, const char* AAmount) {
        // The list's year and month come from the payment day, so a payment on 10.04.2025 gives a
        // list for April 2025, which the history reads back as Year 2025 and Month 4.
        int year = 0, month = 0, day = 0;
        DecodeDate(APaid, year, month, day);
        // With FNumber at 2 and a 2025 payment, the number is LP/3/2025. AState is the list state,
        // and state 2 makes the amount count as approved.
        Exec(Format(
            "INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan, wersja) VALUES (1, "
            "'LP/%d/%d', %d, %d, %s, %d, 0)",
            ++FNumber, year, year, month, Sql(APaid), AState));
        // Kept before the item insert, because after it LastId names the item instead.
        const int32_t list = LastId();
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca) VALUES "
            "(%d, 1, %d)",
            list, APerson));
        // LastId is the item just stored, so the amount is attached to that item.
        Exec(Format(
            "INSERT INTO lista_plac_potracenie (id_lista_plac_pozycja, id_potracenie, kwota) VALUES (%d, %d, "
            "%s)",
            LastId(), ATitle, AAmount));
    }
    // A bill for contract 1 paid on the day. Its number always ends in 2025 whatever the day, and
    // its deduction row takes rodzaj 1. AState 2 makes the amount approved, as it does for lists.
    void TakeOnBill(int32_t ATitle, int32_t APerson, TDate APaid, int32_t AState, const char* AAmount) {
        Exec(Format(
            "INSERT INTO umowa_rachunek (id_firma, id_umowa, id_umowa_wykonawca, numer, data_wyplaty, stan, "
            "wersja) VALUES (1, 1, %d, 'R/%d/2025', %s, %d, 0)",
            APerson, ++FNumber, Sql(APaid), AState));
        Exec(Format(
            "INSERT INTO umowa_rachunek_potracenie (id_umowa_rachunek, id_potracenie, rodzaj, kwota) VALUES "
            "(%d, %d, 1, %s)",
            LastId(), ATitle, AAmount));
    }
    // The documents refer to a contract and an item that these tests need not build.
    void WithoutForeignKeys() { Exec("PRAGMA foreign_keys = OFF"); }

private:
    // Raised before each use by both TakeOnPayroll and TakeOnBill, so the first document is number
    // 1 and the numbers interleave across both kinds.
    int FNumber = 0;
};

// Flattens history lines into one string such as [LP/2/2025 10.03 100 Z], with Z only on approved
// lines, so one comparison checks order, numbers, days and amounts.
std::string HistoryText(const std::vector<TDeductionHistoryLine>& ALines) {
    std::string text;
    for (const TDeductionHistoryLine& l : ALines)
        text += "[" + l.PayrollNumber + " " + FormatDateTime("dd.mm", l.PaymentDate) + " " +
                l.Amount.ToPlainString() + (l.Approved ? " Z" : "") + "]";
    return text;
}

}  // namespace

// Four takings under one title: Deducted is 100 + 50.5 + 30 + 20.25 = 200.75, while
// DeductedApproved keeps only the state 2 documents, 100 + 30 = 130.
TEST_F(PayrollDeductionRead, SumsOfEverythingTakenAndOfApprovedDocuments) {
    WithoutForeignKeys();
    const int32_t person = AddNamedPerson("Nowak", "Jan");
    const int32_t title = AddTitle(person, 2);
    const int32_t untouched = AddTitle(person, 1);
    TakeOnPayroll(title, person, D(2025, 3, 10), 2, "100");
    TakeOnPayroll(title, person, D(2025, 4, 10), 1, "50.5");
    TakeOnBill(title, person, D(2025, 3, 10), 2, "30");
    TakeOnBill(title, person, D(2025, 3, 20), 1, "20.25");

    TDeductionTitle t;
    ASSERT_TRUE(Payroll->FindDeduction(title, t));
    EXPECT_EQ(t.Deducted, Money::Parse("200.75"));
    EXPECT_EQ(t.DeductedApproved, Money(130));
    EXPECT_EQ(t.Kind, dkEnforcement);
    EXPECT_EQ(t.Scope, dsBoth);
    EXPECT_EQ(t.Creditor, "Komornik X");
    EXPECT_EQ(t.Reference, "KM 12/25");
    EXPECT_EQ(t.Debt, Money(5000));
    EXPECT_EQ(t.MonthlyAmount, Money(500));
    EXPECT_EQ(t.DateFrom, D(2025, 1, 1));
    // AddTitle sets neither date, so both read back as 0.
    EXPECT_EQ(t.DateTo, 0);
    EXPECT_EQ(t.ServedDate, 0);
    // The surname comes before the first name.
    EXPECT_EQ(t.PersonName, "Nowak Jan");

    // Nothing taken: 0, not a NULL that fails the read.
    ASSERT_TRUE(Payroll->FindDeduction(untouched, t));
    EXPECT_EQ(t.Deducted, Money());
    EXPECT_EQ(t.DeductedApproved, Money());

    // Without the sums asked for, the amounts stay 0.
    TDeductionProbe probe(&Db, nullptr, nullptr);
    const std::vector<TDeductionTitle> plain =
        probe.QueryDeductionTitles("t.id_umowa_wykonawca = :id_osoby", {{"id_osoby", person}}, false);
    ASSERT_EQ(plain.size(), 2u);
    // untouched has rodzaj 1 and title has rodzaj 2, so untouched comes first although it was
    // stored later.
    EXPECT_EQ(plain[0].Id, untouched);  // by kind first
    EXPECT_EQ(plain[1].Deducted, Money());
    EXPECT_EQ(plain[1].DeductedApproved, Money());

    // A missing id returns false and resets t, so nothing from the earlier successful read is left
    // in it.
    EXPECT_FALSE(Payroll->FindDeduction(title + 100, t));
    EXPECT_EQ(t.Id, 0);
    EXPECT_EQ(t.Creditor, "");
    EXPECT_EQ(t.Deducted, Money());
    EXPECT_EQ(t.PersonName, "");
}

// adamska sorts ahead of Zielińska despite its lowercase first letter, so the order is not raw
// byte order. Within Zielińska, kind 1 comes before kind 2, then kolejnosc 1 before 5. Among equal
// orders the earlier data_od comes first, so zKind1Order1 precedes zKind1Order1Late although it
// was stored after it.
TEST_F(PayrollDeductionRead, CompanyListGoesByPersonNameBeforeKindAndOrder) {
    const int32_t zielinska = AddNamedPerson("Zielińska", "Ewa");
    const int32_t adamska = AddNamedPerson("adamska", "Ola");
    const int32_t obca = AddNamedPerson("Obca", "Iza", 2);
    const int32_t zKind2 = AddTitle(zielinska, 2);
    const int32_t zKind1Order5 = AddTitle(zielinska, 1, 5);
    const int32_t zKind1Order1Late = AddTitle(zielinska, 1, 1, D(2025, 6, 1));
    const int32_t zKind1Order1 = AddTitle(zielinska, 1, 1, D(2025, 2, 1));
    const int32_t aKind3 = AddTitle(adamska, 3);
    // Stored directly because AddTitle always writes company 1. This title belongs to company 2
    // and must not appear in company 1's list.
    Exec(Format(
        "INSERT INTO potracenie (id_firma, id_umowa_wykonawca, rodzaj, data_od, wersja) VALUES (2, %d, 1, "
        "'2025-01-01 00:00:00', 0)",
        obca));

    std::vector<int32_t> ids;
    // A person id of 0 lists every person of the company.
    for (const TDeductionTitle& t : Payroll->GetDeductions(1, 0)) ids.push_back(t.Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{aKind3, zKind1Order1, zKind1Order1Late, zKind1Order5, zKind2}));
    ids.clear();
    for (const TDeductionTitle& t : Payroll->GetDeductions(1, adamska)) ids.push_back(t.Id);
    EXPECT_EQ(ids, std::vector<int32_t>{aKind3});
    EXPECT_TRUE(Payroll->GetDeductions(1, obca).empty());
}

// Stored kind 7 matches no known kind. Both the single read and the company list raise
// EPayrollError with the stored number in the message instead of skipping the row.
TEST_F(PayrollDeductionRead, AStoredKindOutsideTheListFailsEveryRead) {
    const int32_t person = AddNamedPerson("Nowak", "Jan");
    const int32_t title = AddTitle(person, 7);
    TDeductionTitle t;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Payroll->FindDeduction(title, t); }),
              "Nieznany rodzaj potrącenia: 7.");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Payroll->GetDeductions(1, 0); }),
              "Nieznany rodzaj potrącenia: 7.");
}

// Lines run newest payment day first. On 10.03 the payroll line LP/2 leads the bill R/1, although
// the bill was stored first. Title 0 takes every title of company 1, so kowal's R/5 appears only
// in the first list.
TEST_F(PayrollDeductionRead, HistoryIsNewestFirstWithThePayrollLineFirstOnAnEqualDay) {
    WithoutForeignKeys();
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const int32_t kowal = AddNamedPerson("Kowal", "Ewa");
    const int32_t title = AddTitle(nowak, 2);
    const int32_t other = AddTitle(kowal, 1);
    TakeOnBill(title, nowak, D(2025, 3, 10), 2, "30");       // R/1
    TakeOnPayroll(title, nowak, D(2025, 3, 10), 2, "100");   // LP/2
    TakeOnPayroll(title, nowak, D(2025, 4, 10), 1, "50.5");  // LP/3
    TakeOnBill(title, nowak, D(2025, 3, 20), 1, "20");       // R/4
    TakeOnBill(other, kowal, D(2025, 5, 1), 1, "10");        // R/5
    TakeOnPayroll(title, nowak, D(2025, 2, 10), 2, "70");    // LP/6

    EXPECT_EQ(HistoryText(Payroll->GetDeductionHistory(1, 0)),
              "[R/5/2025 01.05 10][LP/3/2025 10.04 50.5][R/4/2025 20.03 20][LP/2/2025 10.03 100 Z]"
              "[R/1/2025 10.03 30 Z][LP/6/2025 10.02 70 Z]");
    const std::vector<TDeductionHistoryLine> lines = Payroll->GetDeductionHistory(1, title);
    EXPECT_EQ(HistoryText(lines),
              "[LP/3/2025 10.04 50.5][R/4/2025 20.03 20][LP/2/2025 10.03 100 Z][R/1/2025 10.03 30 Z]"
              "[LP/6/2025 10.02 70 Z]");
    EXPECT_TRUE(Payroll->GetDeductionHistory(2, 0).empty());

    // The newest line, LP/3, comes from a payroll item. It carries item and list ids but no bill
    // id, and its Year and Month are those of its list.
    const TDeductionHistoryLine& item = lines[0];
    EXPECT_EQ(item.TitleId, title);
    EXPECT_EQ(item.PersonId, nowak);
    EXPECT_NE(item.ItemId, 0);
    EXPECT_NE(item.PayrollId, 0);
    EXPECT_EQ(item.BillId, 0);
    EXPECT_EQ(item.Year, 2025);
    EXPECT_EQ(item.Month, 4);
    EXPECT_EQ(item.Kind, dkEnforcement);
    EXPECT_EQ(item.Creditor, "Komornik X");
    EXPECT_EQ(item.Reference, "KM 12/25");
    EXPECT_EQ(item.PersonName, "Nowak Jan");
    // R/4 is a bill with no item or list, so its Year and Month come from the payment day
    // 20.03.2025.
    const TDeductionHistoryLine& bill = lines[1];
    EXPECT_NE(bill.BillId, 0);
    EXPECT_EQ(bill.ItemId, 0);
    EXPECT_EQ(bill.PayrollId, 0);
    EXPECT_EQ(bill.Year, 2025);  // of the payment day
    EXPECT_EQ(bill.Month, 3);
}

// Adds the indicator tables to the same test database and fills them from the catalogue, so the
// rates provider has figures to compute the free amount from.
class PayrollContractFreeAmount : public PayrollReadDb {
protected:
    void SetUp() override {
        PayrollReadDb::SetUp();
        // The migrations go into the process-wide migrator, so they are registered only once,
        // however many tests run this SetUp.
        static std::once_flag once;
        std::call_once(once, [] { RegisterIndicatorMigrations(TDbMigrator::Global()); });
        // Logging to the database stays off during the test, and ResetLogSettings in TearDown sets
        // it back.
        SetLogToDatabase(false);
        Indicators = std::make_unique<TIndicatorRepository>(&Db);
        Indicators->CreateSchema();
        Service = std::make_unique<TIndicatorService>(Indicators.get());
        // An error from the catalogue update stops the test here, because every later amount
        // depends on the indicators.
        ASSERT_EQ(Service->UpdateFromCatalog().Error, "");
    }
    void TearDown() override {
        PayrollReadDb::TearDown();
        ResetLogSettings();
    }
    std::unique_ptr<TIndicatorRepository> Indicators;
    std::unique_ptr<TIndicatorService> Service;
};

TEST_F(PayrollContractFreeAmount, NetOfAFullTimeMinimumWageUnderThePersonsStatementOfTheDay) {
    const int32_t person = AddNamedPerson("Nowak", "Jan");
    // Without a rates provider nothing is known.
    EXPECT_EQ(Payroll->ContractFreeAmount(person, D(2025, 3, 10)), Money());

    Payroll->SetRates(std::make_shared<TIndicatorPayrollRates>([this] { return Service.get(); }));
    // A person id with no stored person gives 0 even with rates.
    EXPECT_EQ(Payroll->ContractFreeAmount(999, D(2025, 3, 10)), Money());
    // 4666.00 less 639.71 social, 362.37 health and 453 tax.
    EXPECT_EQ(Payroll->ContractFreeAmount(person, D(2025, 3, 10) + 0.6), Money::Parse("3210.92"));

    TPersonStatement statement;
    statement.PersonId = person;
    statement.ValidFrom = D(2025, 3, 1);
    statement.Pit2 = p2Twelfth;
    // The statement is in force from 1 March, so it applies on 10 March but not on 28 February,
    // which keeps 3210.92.
    Payroll->Persons().SaveStatement(statement, "anna");
    // The monthly tax relief of the statement in force on the day: 300.00 less tax.
    EXPECT_EQ(Payroll->ContractFreeAmount(person, D(2025, 3, 10)), Money::Parse("3510.92"));
    EXPECT_EQ(Payroll->ContractFreeAmount(person, D(2025, 2, 28)), Money::Parse("3210.92"));
}
