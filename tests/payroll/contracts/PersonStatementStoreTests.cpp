// Saving and deleting personal statements: what is stored, the earliest day affected, the working bills
// recalculated from it up to the end of next year, the payroll hook, and the refusals.
#include <gmock/gmock.h>

#include "ContractBillStoreDb.h"

namespace {

// Uses the ContractorDb fixture, which provides Person, Agreement, Bill, Statement, Spoil and
// Rewritten. SetUp records every call of the statement-changed hook as "person yyyy-mm-dd", so
// tests can check the day passed to payroll and how many calls were made.
class StatementStore : public ContractorDb {
protected:
    void SetUp() override {
        ContractorDb::SetUp();
        Store->SetStatementChanged([this](int32_t APersonId, TDate AFrom) {
            Changes.push_back(std::to_string(APersonId) + " " + FormatDateTime("yyyy-mm-dd", AFrom));
        });
    }
    // Builds the expected hook entry for the fixture's Person and the given day.
    std::string Change(const std::string& day) const { return std::to_string(Person) + " " + day; }

    std::vector<std::string> Changes;
};

}  // namespace

// A ValidFrom with a time part (0.6 of a day) is cut back to its date, both in the caller's record
// and in the stored text. Notes and the user name are trimmed. Saving calls the hook once with the
// statement's first day.
TEST_F(StatementStore, NewStatementIsStoredWithItsCodes) {
    TPersonStatement s;
    s.PersonId = Person;
    s.ValidFrom = Day(2025, 2, 1) + 0.6;
    s.Student = true;
    s.Business = pbStartRelief;
    s.PensionRight = prDisability;
    s.Disability = ddSevere;
    s.Pit2 = p2Twelfth;
    s.Relief = trFamily;
    s.Notes = "  z PIT-2 ";
    Store->SaveStatement(s, " anna ");
    ASSERT_NE(s.Id, 0);
    EXPECT_EQ(s.ValidFrom, Day(2025, 2, 1));
    EXPECT_EQ(s.Notes, "z PIT-2");
    const TPersonStatements stored = Store->GetStatements(Person);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, s.Id);
    EXPECT_TRUE(stored[0].Student);
    EXPECT_EQ(stored[0].Business, pbStartRelief);
    EXPECT_EQ(stored[0].PensionRight, prDisability);
    EXPECT_EQ(stored[0].Disability, ddSevere);
    EXPECT_EQ(stored[0].Pit2, p2Twelfth);
    EXPECT_EQ(stored[0].Relief, trFamily);
    EXPECT_EQ(stored[0].CreatedBy, "anna");
    EXPECT_EQ(stored[0].CreatedAt, Time);
    EXPECT_EQ(Text("SELECT obowiazuje_od FROM umowa_oswiadczenie"), "2025-02-01 00:00:00");
    EXPECT_THAT(Changes, testing::ElementsAre(Change("2025-02-01")));
}

// Bills are recalculated from the earliest day the change affects. Moving the start from 1 May to
// 1 March rewrites the March bill but not the February one, which lies before both dates. Moving
// it back to 1 May still starts from the old 1 March, because the data between the two days
// changed. Both hook calls carry 2025-03-01, and the second save updates the row instead of adding
// one.
TEST_F(StatementStore, MovingTheFirstDayRecalculatesFromTheEarlierDay) {
    const TContractBill march = Bill(Agreement.Id, "R/1/2025", Day(2025, 3, 10));
    const TContractBill february = Bill(Agreement.Id, "R/2/2025", Day(2025, 2, 10));
    TPersonStatement s = Statement(Person, Day(2025, 5, 1));
    Changes.clear();
    Spoil(march.Id);
    Spoil(february.Id);
    s.ValidFrom = Day(2025, 3, 1);
    Store->SaveStatement(s, "anna");
    EXPECT_TRUE(Rewritten(march.Id));
    EXPECT_FALSE(Rewritten(february.Id));

    Spoil(march.Id);
    s.ValidFrom = Day(2025, 5, 1);
    Store->SaveStatement(s, "anna");
    EXPECT_TRUE(Rewritten(march.Id)) << "moving it later still changes the data from the old day";
    EXPECT_FALSE(Rewritten(february.Id));
    EXPECT_THAT(Changes, testing::ElementsAre(Change("2025-03-01"), Change("2025-03-01")));
    EXPECT_EQ(Store->GetStatements(Person).size(), 1u);
}

// Recalculation runs from the statement's day to the end of the year after the clock's year. With
// the clock in 2025, the 2026 bill is rewritten but the 2027 bill is not.
TEST_F(StatementStore, RecalculationRunsToTheEndOfNextYear) {
    const TContractBill thisYear = Bill(Agreement.Id, "R/1/2025", Day(2025, 11, 10));
    const TContractBill nextYear = Bill(Agreement.Id, "R/1/2026", Day(2026, 1, 10));
    const TContractBill later = Bill(Agreement.Id, "R/1/2027", Day(2027, 1, 10));
    for (int id : {thisYear.Id, nextYear.Id, later.Id}) Spoil(id);
    Statement(Person, Day(2025, 6, 1), pbStandard);
    EXPECT_TRUE(Rewritten(thisYear.Id));
    EXPECT_TRUE(Rewritten(nextYear.Id));
    EXPECT_FALSE(Rewritten(later.Id)) << "the clock's year 2025: the loop ends with 2026";

    Spoil(later.Id);
    // A statement starting in 2027 lies past that range, so no bill is rewritten. The hook is
    // still called with its day.
    Statement(Person, Day(2027, 1, 1));  // more than a year ahead: no year of the loop
    EXPECT_FALSE(Rewritten(later.Id));
    EXPECT_EQ(Changes.back(), Change("2027-01-01"));
}

// Deleting recalculates from the removed statement's day. The second delete finds nothing and does
// not call the hook, which leaves a single entry.
TEST_F(StatementStore, DeletingRecalculatesFromItsDay) {
    const TContractBill april = Bill(Agreement.Id, "R/1/2025", Day(2025, 4, 10));
    const TPersonStatement s = Statement(Person, Day(2025, 4, 1), pbStandard);
    Changes.clear();
    Spoil(april.Id);
    Store->DeleteStatement(s.Id);
    Store->DeleteStatement(s.Id);  // gone: nothing
    EXPECT_TRUE(Rewritten(april.Id));
    EXPECT_TRUE(Store->GetStatements(Person).empty());
    EXPECT_THAT(Changes, testing::ElementsAre(Change("2025-04-01")));
}

TEST_F(StatementStore, Refusals) {
    const int other = PersonId("85020312340");
    const TPersonStatement theirs = Statement(other, Day(2025, 1, 1), pbStandard);
    Changes.clear();

    // An id that is not among the person's statements would rewrite another person's data.
    TPersonStatement mine;
    mine.Id = theirs.Id;
    mine.PersonId = Person;
    mine.ValidFrom = Day(2025, 2, 1);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveStatement(mine, "anna"); }),
              "Nie znaleziono oświadczenia - mogło zostać usunięte.");
    EXPECT_EQ(Store->GetStatements(other)[0].ValidFrom, Day(2025, 1, 1));
    EXPECT_EQ(Store->GetStatements(other)[0].Business, pbStandard);

    // Person 999 does not exist, and the undated statement has no ValidFrom. Both are refused
    // before any hook call, so Changes stays empty.
    TPersonStatement nobody;
    nobody.PersonId = 999;
    nobody.ValidFrom = Day(2025, 2, 1);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveStatement(nobody, "anna"); }),
              "Nie znaleziono wykonawcy oświadczenia.");
    TPersonStatement undated;
    undated.PersonId = Person;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveStatement(undated, "anna"); }),
              "Podaj datę, od której obowiązuje oświadczenie.");
    EXPECT_TRUE(Changes.empty());

    // The payroll side refusing the change takes the statement back with it.
    Store->SetStatementChanged([](int32_t, TDate) { throw ECivilContractError("odmowa"); });
    TPersonStatement refused;
    refused.PersonId = Person;
    refused.ValidFrom = Day(2025, 2, 1);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveStatement(refused, "anna"); }), "odmowa");
    EXPECT_EQ(refused.Id, 0);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->DeleteStatement(theirs.Id); }), "odmowa");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_oswiadczenie"), 1);
}
