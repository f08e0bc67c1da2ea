// The exemption of fund benefits used at a previous program: one entry per person and tax year, its
// refusals before any write, versions, another company's row, the order of the list with what this program
// applied beside each entry, and a database without the table.
#include <gmock/gmock.h>

#include "SocialFundStoreDb.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

class SocialPreviousExemptions : public SocialFundStoreDb {
protected:
    // Builds an unsaved entry with company 1 by default and the amount parsed from text.
    static TSocialPreviousExemption Entry(int32_t person, int32_t year, const std::string& amount,
                                          int32_t company = 1) {
        TSocialPreviousExemption e;
        e.CompanyId = company;
        e.PersonId = person;
        e.Year = year;
        e.Amount = Money::Parse(amount);
        return e;
    }
    // The save fills id, version and audit fields into its argument, so the returned copy carries
    // them.
    TSocialPreviousExemption Saved(TSocialPreviousExemption e) {
        Fund->SavePreviousExemption(e, "anna");
        return e;
    }
    // Rows in the entries table, used to show that refusals wrote nothing.
    int64_t EntryRows() { return Scalar("SELECT count(*) FROM zfss_poprzedni_program"); }
};

TEST_F(SocialPreviousExemptions, OneEntryPerPersonAndYearWithinTheLimit) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t foreign = Person(2, "Obcy", "85020254327");
    // "600.004" is stored as 600, so the amount is rounded to the grosz. The person's name is
    // filled in from the register.
    TSocialPreviousExemption e = Saved(Entry(nowak, 2025, "600.004"));
    EXPECT_NE(e.Id, 0);
    EXPECT_EQ(e.Amount, Money::Parse("600"));
    EXPECT_EQ(e.PersonName, "Nowak Jan");
    EXPECT_EQ(e.CreatedBy, "anna");
    EXPECT_EQ(Fund->PreviousExempt(nowak, 2025), Money::Parse("600"));
    // Another year of the same person has nothing recorded and reads as zero.
    EXPECT_EQ(Fund->PreviousExempt(nowak, 2024), Money());

    // A second entry for the same person and year is refused rather than merged. A person of
    // company 2 is refused under company 1.
    EXPECT_EQ(RefusalOf([&] { Saved(Entry(nowak, 2025, "100")); }),
              "Zwolnienie wykorzystane u poprzedniego programu w 2025 r. jest już wpisane dla pracownika - "
              "popraw je "
              "zamiast dodawać nowe.");
    EXPECT_EQ(RefusalOf([&] { Saved(Entry(foreign, 2025, "100")); }), "Pracownik nie należy do firmy.");
    // 1000.01 and 0 are both refused, while exactly 1000 is accepted. The amount must be above
    // zero and at most 1000, and the row count shows none of the refusals wrote.
    EXPECT_NE(RefusalOf([&] { Saved(Entry(nowak, 2024, "1000.01")); }), "");
    EXPECT_NE(RefusalOf([&] { Saved(Entry(nowak, 2024, "0")); }), "");
    EXPECT_EQ(EntryRows(), 1);
    EXPECT_EQ(Saved(Entry(nowak, 2024, "1000")).Amount, Money::Parse("1000"));

    // Editing the person's entry of the year passes; a stale copy names who changed it.
    TSocialPreviousExemption stale = e;
    e.Amount = Money::Parse("650");
    // Saving the edit raises the version to 1 and records jan, so the stale copy still at version
    // 0 conflicts.
    Fund->SavePreviousExemption(e, "jan");
    EXPECT_EQ(e.Version, 1);
    EXPECT_EQ(e.ModifiedBy, "jan");
    try {
        Fund->SavePreviousExemption(stale, "ewa");
        FAIL();
    } catch (const EPayrollConflictError& ex) {
        EXPECT_STREQ(
            ex.what(),
            "Wpis zmienił w międzyczasie inny użytkownik (jan) - zamknij okno i otwórz je ponownie.");
    }
}

TEST_F(SocialPreviousExemptions, AnUpdateThroughAnotherCompanyIsNotFound) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t other = Person(2, "Obcy", "85020254327");
    // The forged copy keeps company 2's row id but claims company 1 and Nowak. The update finds no
    // row, and the stored person and amount stay as they were.
    const TSocialPreviousExemption theirs = Saved(Entry(other, 2025, "300", 2));
    TSocialPreviousExemption forged = theirs;
    forged.CompanyId = 1;
    forged.PersonId = nowak;
    EXPECT_EQ(RefusalOf([&] { Fund->SavePreviousExemption(forged, "x"); }),
              "Nie znaleziono wpisu - mógł zostać usunięty.");
    EXPECT_EQ(Text("SELECT id_umowa_wykonawca || '|' || kwota FROM zfss_poprzedni_program"),
              Format("%d|300", other));

    // Deleting an unknown id passes without a refusal. The delete takes only an id, so company 2's
    // entry is removed as well.
    Fund->DeletePreviousExemption(9999);
    Fund->DeletePreviousExemption(theirs.Id);
    EXPECT_EQ(EntryRows(), 0);
}

TEST_F(SocialPreviousExemptions, WritesRecalculateThePersonsConcernedInTheirTransaction) {
    // Nowak has an open item; without rates its recalculation is refused, which shows it ran.
    const std::string noRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.";
    const int32_t kowalski = Person(1, "Kowalski", "85020254327");
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const TSocialPreviousExemption e = Saved(Entry(kowalski, 2025, "600"));  // nothing open to recalculate
    // Nowak's item on list 3/2025 is the open item whose recalculation needs the missing rates.
    Item(List("3/2025", 2025, 3, 1), Contract(nowak, "2024-01-01"), nowak);
    const auto row = [&] {
        return Text(Format("SELECT id_umowa_wykonawca || '|' || kwota FROM zfss_poprzedni_program WHERE id = %d",
                           e.Id));
    };

    // A new entry for Nowak is refused by his recalculation, leaving only Kowalski's row.
    EXPECT_EQ(RefusalOf([&] { Saved(Entry(nowak, 2025, "300")); }), noRates);
    EXPECT_EQ(EntryRows(), 1);
    // Moving Kowalski's entry to Nowak recalculates him, and the move goes back with the refusal ...
    TSocialPreviousExemption moved = e;
    moved.PersonId = nowak;
    EXPECT_EQ(RefusalOf([&] { Fund->SavePreviousExemption(moved, "anna"); }), noRates);
    EXPECT_EQ(row(), Format("%d|600", kowalski));
    // ... and moving an entry away from Nowak recalculates the former person, as does deleting it.
    Exec(Format("UPDATE zfss_poprzedni_program SET id_umowa_wykonawca = %d WHERE id = %d", nowak, e.Id));
    // e still names Kowalski while the row now names Nowak, so this save moves the entry away from
    // Nowak and recalculates him.
    moved = e;
    moved.Amount = Money::Parse("500");
    EXPECT_EQ(RefusalOf([&] { Fund->SavePreviousExemption(moved, "anna"); }), noRates);
    // Deleting the entry recalculates Nowak too. Both refusals leave the row as it was and no
    // transaction open.
    EXPECT_EQ(RefusalOf([&] { Fund->DeletePreviousExemption(e.Id); }), noRates);
    EXPECT_EQ(row(), Format("%d|600", nowak));
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(SocialPreviousExemptions, ListedNewestYearFirstThenByNameWithWhatThisProgramApplied) {
    const int32_t zych = Person(1, "Zych", "80010112343");
    // The lower-case name still sorts before Zych, so names are compared without regard to case;
    // in plain byte order "Z" comes before "a".
    const int32_t adamska = Person(1, "adamska", "92030312345");
    const int32_t older = Saved(Entry(zych, 2024, "100")).Id;
    const int32_t zychNow = Saved(Entry(zych, 2025, "200")).Id;
    const int32_t adamskaNow = Saved(Entry(adamska, 2025, "300")).Id;
    const int32_t contract = Contract(zych, "2024-01-01");
    const int32_t approved = List("5/2025", 2025, 5, 2);
    const int32_t open = List("6/2025", 2025, 6, 1);
    // 250 exempt on the approved list and 50 on the open one add up to the 300 shown beside Zych's
    // 2025 entry. His 2024 entry has no items and shows zero.
    Exec(Format("UPDATE lista_plac_pozycja SET zfss_zwolniony = 250 WHERE id = %d",
                Item(approved, contract, zych)));
    Exec(Format("UPDATE lista_plac_pozycja SET zfss_zwolniony = 50 WHERE id = %d",
                Item(open, contract, zych)));

    const std::vector<TSocialPreviousExemption> entries = Fund->GetPreviousExemptions(1, 0, 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Id, adamskaNow);
    EXPECT_EQ(entries[1].Id, zychNow);
    EXPECT_EQ(entries[1].ProgramExempt, Money::Parse("300"));
    EXPECT_EQ(entries[2].Id, older);
    EXPECT_EQ(entries[2].ProgramExempt, Money());
    // A non-zero year or person narrows the list; zero leaves that filter off.
    EXPECT_EQ(Fund->GetPreviousExemptions(1, 2024, 0).size(), 1u);
    EXPECT_EQ(Fund->GetPreviousExemptions(1, 0, adamska).size(), 1u);
    TSocialPreviousExemption found;
    // FindPreviousExemption fills ProgramExempt the same way the list does.
    ASSERT_TRUE(Fund->FindPreviousExemption(zych, 2025, found));
    EXPECT_EQ(found.ProgramExempt, Money::Parse("300"));
}

TEST_F(SocialPreviousExemptions, WithoutTheTableNothingIsRecorded) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    Exec("DROP TABLE zfss_poprzedni_program");
    // With the table gone, a repository made after the drop reads zero, finds nothing and lists
    // nothing instead of failing.
    TSocialFundRepository fund(Payroll.get());
    EXPECT_EQ(fund.PreviousExempt(nowak, 2025), Money());
    TSocialPreviousExemption found;
    EXPECT_FALSE(fund.FindPreviousExemption(nowak, 2025, found));
    EXPECT_TRUE(fund.GetPreviousExemptions(1, 0, 0).empty());
}

}  // namespace
