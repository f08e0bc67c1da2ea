// The calculation of bills against the person's other bills and the recalculation of working bills:
// the month's total deciding the insurance title, payment order, the years and months a person-wide
// recalculation reaches and its guard of approved bills.
#include <gmock/gmock.h>

#include <map>

#include "ContractBillStoreDb.h"

namespace {

// Records the context each bill's calculation hands over, by bill number, and adds nothing.
struct TContextLog : IContractOtherIncome {
    // Each pass overwrites a bill's entry, so this holds the context from the most recent
    // calculation of each number.
    std::map<std::string, TContractCalcContext> Last;
    // Every calculation appends its bill number, contract number and person name, in order.
    std::vector<std::string> Seen;
    void AddTo(const TContractBill& ABill, TContractCalcContext& AContext) override {
        Seen.push_back(ABill.Number + " " + ABill.ContractNumber + " " + ABill.PersonName);
        Last[ABill.Number] = AContext;
    }
};

class BillRecalculation : public ContractorDb {
protected:
    // Reads a stored bill and fails the test when the id is not found.
    TContractBill Read(int id) {
        TContractBill bill;
        EXPECT_TRUE(Store->FindBill(id, bill));
        return bill;
    }
};

}  // namespace

TEST_F(BillRecalculation, ALaterBillOfTheMonthRewritesTheInsuranceOfAnEarlierOne) {
    Statement(Person, Day(2025, 1, 1), pbStandard);
    // The 3000 bill alone gets insurance title column "1". The 2000 bill of the same month brings
    // the month's total to 5000, so the new bill is obligatory and the earlier bill's column is
    // rewritten to "2".
    const TContractBill first = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10), "3000");
    EXPECT_EQ(Column(first.Id, "tytul_ubezpieczenia"), "1");
    // Moving the clock away from the first save shows that the rewrite keeps the earlier bill's
    // version, modifier and modification time.
    Time = EncodeDateTime(2025, 3, 21, 9, 0, 0, 0);
    TContractBill second;
    second.ContractId = Agreement.Id;
    second.Number = "R/2/2025";
    second.PaymentDate = Day(2025, 3, 20);
    second.Gross = M("2000");
    Store->SaveBill(second, "ewa");
    EXPECT_EQ(second.Insurance, ciObligatory);
    EXPECT_EQ(Column(first.Id, "tytul_ubezpieczenia"), "2");
    const TContractBill rewritten = Read(first.Id);
    EXPECT_EQ(rewritten.Version, 0);
    EXPECT_EQ(rewritten.ModifiedBy, "anna");
    EXPECT_EQ(rewritten.ModifiedAt, EncodeDateTime(2025, 3, 10, 12, 30, 15, 0));
    // The rewritten earlier bill now carries pension insurance.
    EXPECT_GT(rewritten.PensionInsured, Money());
}

TEST_F(BillRecalculation, EarlierMeansAnEarlierDayThenASmallerIdAndANewBillLast) {
    auto log = std::make_shared<TContextLog>();
    Store->SetOtherIncome(log);
    // R/1 and R/2 share 10 March. The traced bases show each holds 1000, which the final sum of
    // 2000 confirms.
    const TContractBill a = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    const TContractBill b = Bill(Agreement.Id, "R/2/2025", Day(2025, 3, 10));
    Bill(Agreement.Id, "R/3/2025", Day(2025, 3, 5), "500");
    // The last pass ran after R/3 was stored: R/3 first, then R/1, then R/2.
    EXPECT_EQ(log->Last["R/3/2025"].YearPensionBaseBefore, Money());
    // R/3 on 5 March comes first with nothing before it, and R/1 has R/3's 500 before it. R/2
    // shares R/1's day but has the larger id, so it gets 500 + 1000 = 1500. The month's gross of
    // 2500 is the same for every bill, later ones included.
    EXPECT_EQ(log->Last["R/1/2025"].YearPensionBaseBefore, M("500"));
    EXPECT_EQ(log->Last["R/2/2025"].YearPensionBaseBefore, M("1500"));
    EXPECT_EQ(log->Last["R/2/2025"].MonthGross, M("2500"));
    EXPECT_EQ(log->Last["R/1/2025"].MonthGross, M("2500")) << "a later bill of the month counts in the total";

    TContractBill fresh;
    fresh.ContractId = Agreement.Id;
    fresh.PaymentDate = Day(2025, 3, 10);
    fresh.Gross = M("100");
    fresh.Number = "nowy";
    // Calculate works on an unsaved bill: it fills the person, and the log shows it also gets the
    // contract number and person name.
    Store->Calculate(fresh);
    EXPECT_EQ(log->Last["nowy"].YearPensionBaseBefore, M("2500")) << "an unsaved bill comes after its day's bills";
    EXPECT_EQ(log->Seen.back(), "nowy UZ/1/2025 Nowak Jan");
    EXPECT_EQ(fresh.PersonId, Person);
    EXPECT_EQ(Read(a.Id).Gross + Read(b.Id).Gross, M("2000"));
}

TEST_F(BillRecalculation, APersonWideRecalculationReachesTheMonthOnAndLaterYears) {
    // The store holds no 2024 rates: the bill is moved there by hand.
    const TContractBill old = Bill(Agreement.Id, "R/1/2024", Day(2025, 6, 10));
    Exec("UPDATE umowa_rachunek SET data_wyplaty = '2024-06-10 00:00:00' WHERE id = " + std::to_string(old.Id));
    const TContractBill january = Bill(Agreement.Id, "R/1/2025", Day(2025, 1, 10));
    const TContractBill april = Bill(Agreement.Id, "R/2/2025", Day(2025, 4, 30));
    const TContractBill may = Bill(Agreement.Id, "R/3/2025", Day(2025, 5, 2));
    const TContractBill december = Bill(Agreement.Id, "R/4/2025", Day(2025, 12, 10));
    const TContractBill next = Bill(Agreement.Id, "R/1/2026", Day(2026, 2, 10));
    for (const TContractBill* b : {&old, &january, &april, &may, &december, &next}) Spoil(b->Id);
    // From 20 May 2025 the recalculation reaches May onwards, later years included, but not April,
    // January or 2024.
    Store->RecalculateBills(Person, Day(2025, 5, 20), false);
    EXPECT_FALSE(Rewritten(old.Id));
    EXPECT_FALSE(Rewritten(january.Id));
    EXPECT_FALSE(Rewritten(april.Id));
    EXPECT_TRUE(Rewritten(may.Id));
    EXPECT_TRUE(Rewritten(december.Id));
    EXPECT_TRUE(Rewritten(next.Id));

    for (const TContractBill* b : {&january, &april}) Spoil(b->Id);
    // From 1 January every 2025 bill is reached, but still not 2024.
    Store->RecalculateBills(Person, Day(2025, 1, 1), false);
    EXPECT_TRUE(Rewritten(january.Id));
    EXPECT_TRUE(Rewritten(april.Id));
    EXPECT_FALSE(Rewritten(old.Id));
    // With day 0 the 2024 bill is reached and fails for lack of 2024 rates, with the error naming
    // its payment day.
    EXPECT_THAT(ErrorOf<ECivilContractError>([&] { Store->RecalculateBills(Person, 0, false); }),
                testing::HasSubstr("10.06.2024"))
        << "without a day every year with bills is reached, 2024 too";
    Store->RecalculateBills(PersonId("85020312340"), 0, true);  // no bills: nothing
}

TEST_F(BillRecalculation, AnApprovedBillOffByAGroszRefusesTheWholeRecalculation) {
    const TContractBill first = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    const TContractBill second = Bill(Agreement.Id, "R/2/2025", Day(2025, 3, 12));
    const TContractBill working = Bill(Agreement.Id, "R/3/2025", Day(2025, 4, 10));
    Store->ApproveBill(first.Id, "anna");
    Store->ApproveBill(second.Id, "anna");
    Store->RecalculateBills(Person, 0, true);  // agreeing with a fresh calculation: passes

    for (const char* column : {"zdrowotna", "podatek", "do_wyplaty"}) {
        SCOPED_TRACE(column);
        // Nudging one of the approved bill's stored amounts by a grosz makes it disagree with a
        // fresh calculation. A checked recalculation from February then refuses the whole run and
        // names R/2/2025.
        Exec(std::string("UPDATE umowa_rachunek SET ") + column + " = " + column + " + 0.01 WHERE id = " +
             std::to_string(second.Id));
        Spoil(working.Id);
        EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->RecalculateBills(Person, Day(2025, 2, 1), true); }),
                  "Zmiana zmienia wyliczenie zatwierdzonego rachunku R/2/2025 (składki, zaliczka albo potrącenia "
                  "egzekucyjne) - najpierw cofnij zatwierdzenie rachunku R/2/2025.");
        EXPECT_FALSE(Rewritten(working.Id)) << "nothing is written";
        EXPECT_FALSE(Db.InTransaction());
        Store->RecalculateBills(Person, Day(2025, 4, 1), true);  // the month of R/2 is not reached
        EXPECT_TRUE(Rewritten(working.Id));
        // Undoing the grosz lets the next column start from a bill that agrees with a fresh
        // calculation again.
        Exec(std::string("UPDATE umowa_rachunek SET ") + column + " = " + column + " - 0.01 WHERE id = " +
             std::to_string(second.Id));
    }
}

TEST_F(BillRecalculation, AStatementChangeMayLeaveAnApprovedBillThatALaterCheckRefuses) {
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    Store->ApproveBill(bill.Id, "anna");
    TPersonStatement employed;
    employed.PersonId = Person;
    employed.ValidFrom = Day(2025, 1, 1);
    employed.EmployedMinWage = true;
    Store->SaveStatement(employed, "anna");  // recalculates working bills only, without the check
    // The statement save leaves the approved bill's title column at "2", so a checked
    // recalculation over all its months refuses it.
    EXPECT_EQ(Column(bill.Id, "tytul_ubezpieczenia"), "2");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->RecalculateBills(Person, 0, true); }),
              "Zmiana zmienia wyliczenie zatwierdzonego rachunku R/1/2025 (składki, zaliczka albo potrącenia "
              "egzekucyjne) - najpierw cofnij zatwierdzenie rachunku R/1/2025.");
    // Once the bill is unapproved, the checked recalculation passes and writes the title column
    // back to "1".
    Store->UnapproveBill(bill.Id, "anna");
    Store->RecalculateBills(Person, 0, true);
    EXPECT_EQ(Column(bill.Id, "tytul_ubezpieczenia"), "1");
}

TEST_F(BillRecalculation, CalculatingWithoutRatesOrContract) {
    const TContractBill bill = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    TContractBill copy = bill;
    copy.ContractId = 999;
    // An unknown contract refuses both Calculate and CalculateWith with an empty second argument.
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->Calculate(copy); }), "Nie znaleziono umowy rachunku.");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->CalculateWith(copy, {}); }),
              "Nie znaleziono umowy rachunku.");
    // Without rates, both recalculation and saving are refused, and the count shows the refused
    // save wrote no row.
    UseRates(nullptr);
    const std::string noRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć rachunku.";
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->RecalculateBills(Person, 0, false); }), noRates);
    TContractBill another;
    another.ContractId = Agreement.Id;
    another.Number = "R/2/2025";
    another.PaymentDate = Day(2025, 3, 10);
    another.Gross = M("100");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveBill(another, "anna"); }), noRates);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 1);
}
