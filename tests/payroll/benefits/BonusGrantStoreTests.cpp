// The bonus store's grants on a temporary SQLite file: columns read back with names and paid state, the
// list a grant is paid on, versions and other companies' rows, approved-list refusals, the order of the
// list, groups saved all or none, recalculation of the persons concerned inside the save, deletion and
// what a grant is worth.
#include <gtest/gtest.h>

#include "payroll/benefits/BonusStoreDb.h"

namespace {

// Fixture that runs BonusStoreDb's set-up and then keeps, for every test, one saved amount type
// and one person of company 1, so each grant built by May points at rows that already exist.
class BonusGrantStore : public BonusStoreDb {
protected:
    // The base set-up has to run first, because the type and the person are saved right after it.
    void SetUp() override {
        BonusStoreDb::SetUp();
        Type = Saved(AmountType("Premia uznaniowa"));
        Nowak = Person(1, "Nowak", "90010112356");
    }
    // Builds an unsaved grant of company 1 for May 2024 that is also paid in May 2024, with no
    // list and Id left at its default. The amount is parsed from text so a test can pass more than
    // two decimals: "250.004" is saved as 250.
    TBonusGrant May(int32_t person, const std::string& amount = "250") const {
        TBonusGrant g;
        g.CompanyId = 1;
        g.TypeId = Type.Id;
        g.PersonId = person;
        g.ForFrom = EncodeDate(2024, 5, 1);
        g.ForTo = EncodeDate(2024, 5, 31);
        g.PayYear = 2024;
        g.PayMonth = 5;
        g.Amount = Money::Parse(amount);
        return g;
    }
    // Takes the grant by value, saves that copy and returns it. SaveBonusGrant fills Id, Version,
    // names and audit in place, so the returned copy carries them while the caller's record stays
    // unsaved.
    TBonusGrant SavedGrant(TBonusGrant g, const std::string& user = "anna") {
        Bonus->SaveBonusGrant(g, user);
        return g;
    }
    // Joins person id, pay year/month, list id, amount and version with spaces into one text, so a
    // whole row is checked in one comparison. For example, Nowak's May grant with no list reads "1
    // 2024/5 0 250 0".
    std::string Row(int32_t id) {
        return Text(Format("SELECT id_umowa_wykonawca || ' ' || rok_wyplaty || '/' || miesiac_wyplaty || ' ' || "
                           "id_lista_plac || ' ' || kwota || ' ' || wersja FROM premia WHERE id = %d",
                           id));
    }

    // The type saved in SetUp; each May grant takes its Id.
    TBonusType Type;
    // Person id returned by the Person helper; it stays 0 until SetUp runs.
    int32_t Nowak = 0;
};

// Both notes and user come back trimmed, and the amount 250.004 is rounded to 250. The type's name
// and the person's name are filled into the record on save.
TEST_F(BonusGrantStore, NewGrantIsStoredAndReadBackWithItsNamesAndAudit) {
    TBonusGrant g = May(Nowak, "250.004");
    g.Notes = "  za projekt ";
    Bonus->SaveBonusGrant(g, " anna ");

    ASSERT_GT(g.Id, 0);
    EXPECT_EQ(g.Amount, Money(250));
    EXPECT_EQ(g.Notes, "za projekt");
    EXPECT_EQ(g.TypeName, "Premia uznaniowa");
    EXPECT_EQ(g.PersonName, "Nowak Jan");
    EXPECT_EQ(g.CreatedBy, "anna");
    // The audit time is the fixture's Time, not the wall clock.
    EXPECT_EQ(g.ModifiedAt, Time);
    EXPECT_EQ(g.ForTo, EncodeDate(2024, 5, 31));
    // Raw columns: dates are stored as text with a time part, missing sales as 0 rather than NULL,
    // "no list" as list id 0, and a new row starts at version 0.
    EXPECT_EQ(Text(Format("SELECT id_firma || ' ' || za_okres_od || ' ' || coalesce(sprzedaz, 'NULL') || ' ' || "
                          "id_lista_plac || ' ' || wersja FROM premia WHERE id = %d",
                          g.Id)),
              "1 2024-05-01 00:00:00 0 0 0");

    TBonusGrant found;
    ASSERT_TRUE(Bonus->FindBonusGrant(g.Id, found));
    EXPECT_EQ(found.PersonName, "Nowak Jan");
    // A failed find clears the output record, even though it held the grant found just before: Id
    // goes back to 0 and the names are emptied.
    EXPECT_FALSE(Bonus->FindBonusGrant(g.Id + 1, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_TRUE(found.TypeName.empty());
}

// From the outcomes, List's fourth argument 1 gives an open list and 2 an approved one, and a
// fifth argument of 2 puts the list in another company.
TEST_F(BonusGrantStore, ChosenOpenListGivesThePayMonthAndClosedOrForeignListsAreRefused) {
    const int32_t june = List("6/2024", 2024, 6, 1);
    TBonusGrant g = May(Nowak);
    g.PayrollId = june;
    g = SavedGrant(g);
    // The open list moves the pay month to its own 2024/6, although the grant asked for May, and
    // its id is stored on the row.
    EXPECT_EQ(Row(g.Id), Format("%d 2024/6 %d 250 0", Nowak, june));

    TBonusGrant approved = May(Nowak);
    approved.PayrollId = List("3/2024", 2024, 3, 2);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(approved, "anna"); }),
              "Lista płac 3/2024 jest zatwierdzona - premię można wypłacić na liście roboczej.");
    TBonusGrant foreign = May(Nowak);
    foreign.PayrollId = List("7/2024", 2024, 7, 1, 2);
    // A list of another company is reported as not found, in the same way as a list that was
    // deleted.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(foreign, "anna"); }),
              "Nie znaleziono listy płac do wypłaty - wybierz listę jeszcze raz.");

    // Without a list the person's item of the pay month must not be on an approved list.
    Item(List("5/2024", 2024, 5, 2), Contract(Nowak, "2024-01-01"), Nowak);
    // Without a list, the save looks for the person's item in the pay month, here May 2024. That
    // item sits on approved list 5/2024, so the save is refused.
    TBonusGrant month = May(Nowak);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(month, "anna"); }),
              "Lista płac 5/2024 za maj 2024 z pracownikiem jest zatwierdzona - wskaż listę roboczą (np. listę "
              "premii) albo cofnij zatwierdzenie.");
    // Only the first save is left, because each refusal stored nothing.
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 1);
}

TEST_F(BonusGrantStore, UpdateChecksVersionCompanyTypeAndPerson) {
    TBonusGrant g = SavedGrant(May(Nowak), "piotr");
    g.Amount = Money(300);
    // The update raises Version from 0 to 1 and sets ModifiedBy, but keeps CreatedBy from the
    // first save.
    Bonus->SaveBonusGrant(g, "anna");
    EXPECT_EQ(g.Version, 1);
    EXPECT_EQ(g.CreatedBy, "piotr");
    EXPECT_EQ(g.ModifiedBy, "anna");

    // The copy still holds version 0 while the row is at 1. The conflict message names the user
    // who made the last change.
    TBonusGrant stale = g;
    stale.Version = 0;
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveBonusGrant(stale, "ewa"); }),
              "Premię zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz je ponownie.");

    // Another company's row is not found for this record, whatever its id.
    TBonusType otherType = AmountType("Premia obca");
    otherType.CompanyId = 2;
    otherType = Saved(otherType);
    const int32_t otherPerson = Person(2, "Obcy", "85020212345");
    const int32_t foreignId = Grant(otherType.Id, otherPerson, 2);
    TBonusGrant hijack = g;
    hijack.Id = foreignId;
    hijack.Version = 0;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(hijack, "ewa"); }),
              "Nie znaleziono premii - mogła zostać usunięta.");
    EXPECT_EQ(Row(foreignId), Format("%d 2024/5 0 250 0", otherPerson));

    TBonusGrant wrongType = g;
    wrongType.TypeId = otherType.Id;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(wrongType, "ewa"); }),
              "Nie znaleziono rodzaju premii firmy.");
    TBonusGrant wrongPerson = g;
    wrongPerson.PersonId = otherPerson;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(wrongPerson, "ewa"); }),
              "Pracownik nie należy do firmy.");
    TBonusGrant invalid = g;
    invalid.ForTo = EncodeDate(2024, 4, 30);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(invalid, "ewa"); }),
              "Koniec okresu premii jest wcześniejszy niż początek.");

    // The version check passed, but the conditioned UPDATE no longer finds that version.
    Exec("CREATE TRIGGER race BEFORE UPDATE ON premia BEGIN SELECT RAISE(IGNORE); END");
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveBonusGrant(g, "ewa"); }),
              "Premię zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    EXPECT_EQ(Row(g.Id), Format("%d 2024/5 0 300 1", Nowak));
}

// The grant is a component on approved list 8/2024. Both save and delete name that list's number,
// not the pay month, and the row keeps 250.
TEST_F(BonusGrantStore, GrantPaidOnAnApprovedListCanBeNeitherChangedNorDeleted) {
    TBonusGrant g = SavedGrant(May(Nowak));
    const int32_t contract = Contract(Nowak, "2024-01-01");
    Component(Item(List("8/2024", 2024, 5, 2), contract, Nowak), pckBonusGrant, g.Id, "250");
    const std::string refusal = "Premia jest na zatwierdzonej liście płac 8/2024 - najpierw cofnij zatwierdzenie listy.";
    g.Amount = Money(100);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(g, "anna"); }), refusal);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteBonusGrant(g.Id); }), refusal);
    EXPECT_EQ(Row(g.Id), Format("%d 2024/5 0 250 0", Nowak));
}

// Grants are ordered by pay month, latest first, so May comes before April and 2024 before 2023.
// Within a month they are sorted by name, but not in byte order, since lowercase "adamska" comes
// before "Nowak" and "Żak" comes last. a2 comes before a3 because it has the lower id.
TEST_F(BonusGrantStore, ListIsLatestMonthFirstThenByNameWithPaidStateAndFilters) {
    const int32_t adamska = Person(1, "adamska", "92030312345");
    const int32_t zeta = Person(1, "Żak", "93040412345");
    TBonusGrant april = May(Nowak);
    april.PayMonth = 4;
    const int32_t a1 = SavedGrant(april).Id;
    const int32_t z = SavedGrant(May(zeta)).Id;
    const int32_t n = SavedGrant(May(Nowak)).Id;
    const int32_t a2 = SavedGrant(May(adamska)).Id;
    const int32_t a3 = SavedGrant(May(adamska)).Id;
    TBonusGrant lastYear = May(Nowak);
    lastYear.ForFrom = EncodeDate(2023, 12, 1);
    lastYear.ForTo = EncodeDate(2023, 12, 31);
    lastYear.PayYear = 2023;
    lastYear.PayMonth = 12;
    const int32_t old = SavedGrant(lastYear).Id;

    std::vector<int32_t> ids;
    for (const TBonusGrant& g : Bonus->GetBonusGrants(1, 0, 0)) ids.push_back(g.Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{a2, a3, n, z, a1, old}));
    ids.clear();
    // Year 2024 and person Nowak narrow the list to his two grants; a 0 in either filter means no
    // filter.
    for (const TBonusGrant& g : Bonus->GetBonusGrants(1, 2024, Nowak)) ids.push_back(g.Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{n, a1}));
    EXPECT_TRUE(Bonus->GetBonusGrants(2, 0, 0).empty());

    // Paid on two lists: the sum of both, and an approved list is the one shown.
    const int32_t contract = Contract(Nowak, "2024-01-01");
    Component(Item(List("9/2024", 2024, 5, 2), contract, Nowak), pckBonusGrant, n, "100");
    Component(Item(List("10/2024", 2024, 5, 1), contract, Nowak), pckBonusGrant, n, "150.50");
    TBonusGrant found;
    ASSERT_TRUE(Bonus->FindBonusGrant(n, found));
    EXPECT_EQ(found.PaidAmount, Money::Parse("250.50"));
    EXPECT_EQ(found.PayrollNumber, "9/2024");
    EXPECT_TRUE(found.Approved);
    const std::vector<TBonusGrant> listed = Bonus->GetBonusGrants(1, 2024, Nowak);
    EXPECT_EQ(listed[0].PaidAmount, Money::Parse("250.50"));
    // listed[1] is the April grant, which no list pays, so its paid amount is zero.
    EXPECT_EQ(listed[1].PaidAmount, Money());
}

// The foreign person sits in the middle of the group, yet neither Nowak before it nor Kowalska
// after it is stored, and no transaction is left open.
TEST_F(BonusGrantStore, GroupIsSavedWholeOrNotAtAll) {
    const int32_t kowalska = Person(1, "Kowalska", "92030312345");
    const int32_t foreign = Person(2, "Obcy", "85020212345");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->GrantToGroup(May(0), {Nowak, foreign, kowalska}, "anna"); }),
              "Pracownik nie należy do firmy.");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 0);
    EXPECT_FALSE(Db.InTransaction());

    TBonusGrant model = SavedGrant(May(Nowak));  // a stored grant as the model: copies are new rows
    // Even though the model already has an Id, each person gets a new row at version 0. Kowalska,
    // given twice, gets two rows, so 3 are returned and the table holds 4.
    EXPECT_EQ(Bonus->GrantToGroup(model, {Nowak, kowalska, kowalska}, "anna"), 3);
    EXPECT_EQ(Scalar(Format("SELECT count(*) FROM premia WHERE id_umowa_wykonawca = %d AND wersja = 0", kowalska)), 2);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 4);
}

TEST_F(BonusGrantStore, SaveAndDeleteRecalculateThePersonsConcernedInTheirTransaction) {
    // Nowak has an open item; without rates its recalculation is refused, which shows it ran.
    const std::string noRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.";
    const int32_t kowalska = Person(1, "Kowalska", "92030312345");
    TBonusGrant g = SavedGrant(May(kowalska));
    // Nowak's item is on list 5/2024, which is open (fourth argument 1), so his grants reach the
    // recalculation, and it fails for lack of rates.
    Item(List("5/2024", 2024, 5, 1), Contract(Nowak, "2024-01-01"), Nowak);

    TBonusGrant added = May(Nowak);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(added, "anna"); }), noRates);
    EXPECT_EQ(added.Id, 0);  // the caller's record as passed
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 1);

    // Moving Kowalska's grant to Nowak recalculates him as well; the move goes back with the refusal.
    TBonusGrant moved = g;
    moved.PersonId = Nowak;
    // Only the new person, Nowak, has an open item, so the refusal proves he was recalculated, and
    // the row is rolled back to Kowalska.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(moved, "anna"); }), noRates);
    EXPECT_EQ(Row(g.Id), Format("%d 2024/5 0 250 0", kowalska));
    // ... and moving Nowak's grant away from him recalculates the former person.
    Exec(Format("UPDATE premia SET id_umowa_wykonawca = %d WHERE id = %d", Nowak, g.Id));
    moved = g;
    moved.PersonId = kowalska;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusGrant(moved, "anna"); }), noRates);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteBonusGrant(g.Id); }), noRates);
    EXPECT_EQ(Row(g.Id), Format("%d 2024/5 0 250 0", Nowak));
    EXPECT_FALSE(Db.InTransaction());

    Exec(Format("UPDATE premia SET id_umowa_wykonawca = %d WHERE id = %d", kowalska, g.Id));
    // Once the grant is back on Kowalska, who has no open item, the delete succeeds. Deleting an
    // id that no longer exists raises no error.
    Bonus->DeleteBonusGrant(g.Id);
    Bonus->DeleteBonusGrant(g.Id);  // already gone: nothing to do
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 0);
}

// Without a contract the computation gives a zero amount and Threshold -1. With a contract, amount
// 0 takes the type's value (250 here), while a non-zero amount such as 120.50 is kept. An unknown
// type id gives zero again, and nothing is written.
TEST_F(BonusGrantStore, ComputationNeedsTheTypeAndAContractAndTakesTheGrantAsPassed) {
    TBonusGrant unsaved = May(Nowak, "0");  // 0 takes the type's value
    TBonusComputation none = Bonus->GrantComputation(unsaved);
    EXPECT_EQ(none.Amount, Money());
    EXPECT_EQ(none.Threshold, -1);

    Contract(Nowak, "2024-01-01");
    EXPECT_EQ(Bonus->GrantAmount(unsaved), Money(250));
    unsaved.Amount = Money::Parse("120.50");
    EXPECT_EQ(Bonus->GrantAmount(unsaved), Money::Parse("120.50"));

    unsaved.TypeId = Type.Id + 100;
    none = Bonus->GrantComputation(unsaved);
    EXPECT_EQ(none.Amount, Money());
    EXPECT_EQ(none.Threshold, -1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia"), 0);
}

}  // namespace
