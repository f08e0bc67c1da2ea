// Civil-law contracts on SQLite: number proposals, saving with the company, person, version, number and
// bill guards, the recalculation of working bills after a change, deletion and the registration dates.
#include "ContractBillStoreDb.h"

namespace {

// Fixture for the store tests. It adds a way to plant contract rows with raw SQL, beside the
// helpers it inherits.
class ContractStore : public ContractBillStoreDb {
protected:
    // Writes straight into umowa, past SaveContract's normalisation and checks. This lets a test
    // plant numbers the store would never produce, such as lower case or a non-numeric middle
    // part. Every planted row is concluded and started on 2025-01-02, with pay kind 1.
    void AddRawContract(int person, int kind, const std::string& number, int company = 1) {
        Exec("INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, data_rozpoczecia, "
             "przedmiot, sposob_wynagrodzenia) VALUES (" +
             std::to_string(company) + ", " + std::to_string(person) + ", " + std::to_string(kind) + ", '" + number +
             "', '2025-01-02 00:00:00', '2025-01-02 00:00:00', 'x', 1)");
    }
};

}  // namespace

// Traced: the company 1 mandates of 2025 carry 7 and 12, so the proposal is 13. "uz/40" and "UZ/x"
// are not counted, and UZ/3/2024 only moves the 2024 count to 4. Company 2's UZ/99 affects only
// company 2's own proposal.
TEST_F(ContractStore, NextNumberCountsTheKindAndYearOfTheCompany) {
    const int person = PersonId();
    // With no rows at all the counter starts at 1.
    EXPECT_EQ(Store->NextContractNumber(1, ckMandate, 2025), "UZ/1/2025");
    for (const char* number : {"UZ/7/2025", "UZ/12/2025", "uz/40/2025", "UZ/x/2025", "UZ/3/2024"})
        AddRawContract(person, 1, number);
    AddRawContract(PersonId("85020312340", 2), 1, "UZ/99/2025", 2);
    EXPECT_EQ(Store->NextContractNumber(1, ckMandate, 2025), "UZ/13/2025");
    EXPECT_EQ(Store->NextContractNumber(1, ckMandate, 2024), "UZ/4/2024");
    EXPECT_EQ(Store->NextContractNumber(1, ckSpecificWork, 2025), "UD/1/2025")
        << "specific work is counted apart from mandates";
    EXPECT_EQ(Store->NextContractNumber(2, ckMandate, 2025), "UZ/100/2025");
}

// SaveContract rewrites the passed record in place. Number, notes and user name are trimmed, and
// the hourly rate of a fixed-amount contract is cleared. The version starts at 0 and ModifiedAt
// comes from the fixture clock. PersonName is built as last name then first name, from the trimmed
// " Jan ".
TEST_F(ContractStore, NewContractIsStoredAndReadBack) {
    const int person = PersonId();
    TCivilContract c = NewContract(person, "  UZ/1/2025 ");
    c.Notes = " pilne ";
    c.HourlyRate = M("40");  // not of a fixed-amount contract: normalised away
    Store->SaveContract(c, " anna ");
    ASSERT_NE(c.Id, 0);
    EXPECT_EQ(c.Number, "UZ/1/2025");
    EXPECT_EQ(c.Notes, "pilne");
    EXPECT_EQ(c.HourlyRate, Money());
    EXPECT_EQ(c.Amount, M("1000"));
    EXPECT_EQ(c.Version, 0);
    EXPECT_EQ(c.CreatedBy, "anna");
    EXPECT_EQ(c.ModifiedAt, Time);
    EXPECT_EQ(c.PersonName, "Nowak Jan");
    EXPECT_EQ(c.ConclusionDate, Day(2025, 1, 2));
    EXPECT_EQ(c.EndDate, 0);
    // An open end date of 0 is stored as NULL, not as a zero date.
    EXPECT_EQ(Text("SELECT data_zakonczenia FROM umowa"), "<null>");

    // A second save is an update. The version goes from 0 to 1 and ModifiedBy changes, while
    // CreatedBy stays as it was.
    c.Subject = "Inne prace";
    Store->SaveContract(c, "ewa");
    EXPECT_EQ(c.Version, 1);
    EXPECT_EQ(c.Subject, "Inne prace");
    EXPECT_EQ(c.ModifiedBy, "ewa");
    EXPECT_EQ(c.CreatedBy, "anna");
}

// A duplicate number is refused within company 1 even for a different person. The same number
// under company 2 saves.
TEST_F(ContractStore, NumbersAreUniqueWithinTheCompanyOnly) {
    Contract(PersonId(), "UZ/1/2025");
    TCivilContract same = NewContract(PersonId("85020312340"), "UZ/1/2025");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(same, "anna"); }),
              "Umowa o numerze UZ/1/2025 już jest - zmień numer.");
    TCivilContract other = NewContract(PersonId("85020312340", 2), "UZ/1/2025", 2);
    Store->SaveContract(other, "anna");
    EXPECT_NE(other.Id, 0);
}

TEST_F(ContractStore, RefusalsOfSave) {
    const int person = PersonId();
    const int stranger = PersonId("85020312340", 2);
    TCivilContract c = Contract(person, "UZ/1/2025");
    TCivilContract theirs = Contract(stranger, "UZ/1/2025", 2);

    // The copy keeps version 0, while the next save raises the stored version to 1. The conflict
    // message therefore names the last editor, anna.
    TCivilContract stale = c;
    Store->SaveContract(c, "anna");  // version 1 now
    EXPECT_EQ(ErrorOf<ECivilContractConflictError>([&] { Store->SaveContract(stale, "ewa"); }),
              "Umowę UZ/1/2025 zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz ją ponownie.");

    TCivilContract foreign = NewContract(stranger, "UZ/2/2025");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(foreign, "anna"); }),
              "Wykonawca umowy nie należy do firmy.");
    TCivilContract noCompany = NewContract(person, "UZ/2/2025", 7);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(noCompany, "anna"); }),
              "Nie znaleziono firmy (id 7).");
    TCivilContract gone = NewContract(person, "UZ/2/2025");
    gone.Id = 999;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(gone, "anna"); }),
              "Nie znaleziono umowy - mogła zostać usunięta.");
    TCivilContract invalid = NewContract(person, "");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(invalid, "anna"); }), "Podaj numer umowy.");

    // Company 1 naming company 2's contract: it would tie that contract to a person of company 1.
    TCivilContract hijack = NewContract(person, "UZ/5/2025");
    // Copying id and version gets past the version check. The store must still treat another
    // company's row as not found, and the row must stay unchanged.
    hijack.Id = theirs.Id;
    hijack.Version = theirs.Version;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(hijack, "anna"); }),
              "Nie znaleziono umowy - mogła zostać usunięta.");
    TCivilContract after;
    ASSERT_TRUE(Store->FindContract(theirs.Id, after));
    EXPECT_EQ(after.PersonId, stranger);
    EXPECT_EQ(after.Number, "UZ/1/2025");
}

// Once a contract has a bill, its kind and person are frozen and it cannot be deleted. Editing
// other fields stays possible, as the next test shows.
TEST_F(ContractStore, AContractWithBillsKeepsItsKindAndPersonAndIsNotDeleted) {
    TCivilContract c = Contract(PersonId(), "UZ/1/2025");
    Bill(c.Id, "R/1/2025", Day(2025, 3, 10));
    TCivilContract moved = c;
    moved.PersonId = PersonId("85020312340");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(moved, "anna"); }),
              "Umowa ma rachunki - rodzaju umowy i wykonawcy nie można zmienić.");
    TCivilContract other = c;
    other.Kind = ckSpecificWork;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(other, "anna"); }),
              "Umowa ma rachunki - rodzaju umowy i wykonawcy nie można zmienić.");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->DeleteContract(c.Id); }),
              "Umowa UZ/1/2025 ma rachunki - najpierw usuń rachunki albo anuluj umowę.");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa"), 1);
}

// Both bills are spoiled. Saving the contract must rewrite only the bill that was not approved,
// back to a net of 722.53, and must leave that bill's version at 0.
TEST_F(ContractStore, ChangingAContractRewritesItsWorkingBillsOnly) {
    TCivilContract c = Contract(PersonId(), "UZ/1/2025");
    const TContractBill approved = Bill(c.Id, "R/1/2025", Day(2025, 2, 10));
    const TContractBill working = Bill(c.Id, "R/2/2025", Day(2025, 3, 10));
    // Approving this bill is what keeps it out of the recalculation.
    Store->ApproveBill(approved.Id, "anna");
    Spoil(approved.Id);
    Spoil(working.Id);
    c.Notes = "aneks";
    Store->SaveContract(c, "anna");
    EXPECT_TRUE(Rewritten(working.Id));
    TContractBill read;
    ASSERT_TRUE(Store->FindBill(working.Id, read));
    EXPECT_EQ(read.Net, M("722.53"));
    EXPECT_FALSE(Rewritten(approved.Id));
    EXPECT_EQ(Column(working.Id, "wersja"), "0") << "a recalculation is not an edit";
}

TEST_F(ContractStore, AFailedRecalculationRollsTheSaveBack) {
    TCivilContract c = Contract(PersonId(), "UZ/1/2025");
    Bill(c.Id, "R/1/2025", Day(2025, 3, 10));
    // With no rates available the recalculation throws inside the save. The test then checks that
    // the whole save was undone and no transaction was left open.
    UseRates(nullptr);
    c.Subject = "Nowy przedmiot";
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SaveContract(c, "anna"); }),
              "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć rachunku.");
    EXPECT_EQ(Text("SELECT przedmiot FROM umowa"), "Prace biurowe");
    EXPECT_FALSE(Db.InTransaction());
}

// GetContracts takes company, person and conclusion year, and 0 means any. b is concluded in 2024,
// so the 2025 filter keeps only a. Company 2 has no contracts.
TEST_F(ContractStore, ListsDeletionAndRegistrationDates) {
    const int person = PersonId();
    const int other = PersonId("85020312340", 1, "Adamska");
    TCivilContract a = Contract(person, "UZ/1/2025");
    TCivilContract b = NewContract(other, "UZ/2/2025");
    b.ConclusionDate = Day(2024, 12, 1);
    Store->SaveContract(b, "anna");

    EXPECT_EQ(Store->GetContracts(1, 0, 0).size(), 2u);
    EXPECT_EQ(Store->GetContracts(1, other, 0).size(), 1u);
    ASSERT_EQ(Store->GetContracts(1, 0, 2025).size(), 1u);
    EXPECT_EQ(Store->GetContracts(1, 0, 2025)[0].Id, a.Id);
    EXPECT_TRUE(Store->GetContracts(2, 0, 0).empty());

    Time = EncodeDateTime(2025, 4, 1, 8, 0, 0, 0);
    // The half-day fraction is dropped when stored, zero dates stay 0 and the user name is
    // trimmed. The call counts as an edit, raising the version to 1.
    Store->SetRegistrationDates(a.Id, Day(2025, 1, 3) + 0.5, 0, 0, " ewa ");
    TCivilContract read;
    ASSERT_TRUE(Store->FindContract(a.Id, read));
    EXPECT_EQ(read.ZusRegisteredOn, Day(2025, 1, 3));
    EXPECT_EQ(read.ZusDeregisteredOn, 0);
    EXPECT_EQ(read.ModifiedBy, "ewa");
    EXPECT_EQ(read.Version, 1);
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SetRegistrationDates(999, 0, 0, 0, "ewa"); }),
              "Nie znaleziono umowy.");

    // Deleting an unknown id is silent. After a real deletion, FindContract returns false and
    // resets the record, so its Id reads 0.
    Store->DeleteContract(999);
    Store->DeleteContract(a.Id);
    EXPECT_FALSE(Store->FindContract(a.Id, read));
    EXPECT_EQ(read.Id, 0);
}
