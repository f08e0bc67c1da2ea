// Income statements of the social fund store (one per person and year, review reasons, batch delete, the
// persons of a month) and the grant rows every grant read goes through.
#include <gmock/gmock.h>

#include "payroll/repository/uPayrollRepository.h"
#include "SocialFundStoreDb.h"

namespace {

// Statement builds an unsaved record whose income has three decimals; Saved stores it as "anna"
// and returns the copy SaveStatement filled in with id, version, name and author.
class SocialFundStatements : public SocialFundStoreDb {
protected:
    static TSocialIncomeStatement Statement(int32_t person, int32_t year, int32_t company = 1) {
        TSocialIncomeStatement s;
        s.CompanyId = company;
        s.PersonId = person;
        s.Year = year;
        // The filing date follows the statement's year, always 15 January.
        s.FiledOn = EncodeDate(year, 1, 15);
        // Three decimals: after saving, the record holds 1500.51.
        s.IncomePerPerson = Money::Parse("1500.505");
        s.FamilySize = 3;
        return s;
    }
    TSocialIncomeStatement Saved(TSocialIncomeStatement s) {
        Fund->SaveStatement(s, "anna");
        return s;
    }
};

TEST_F(SocialFundStatements, OneStatementPerPersonAndYearOfTheCompanysOwnPerson) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t foreign = Person(2, "Obcy", "85020254327");
    TSocialIncomeStatement s = Saved(Statement(nowak, 2025));
    EXPECT_NE(s.Id, 0);
    EXPECT_EQ(s.IncomePerPerson, Money::Parse("1500.51"));
    EXPECT_EQ(s.PersonName, "Nowak Jan");
    EXPECT_EQ(s.CreatedBy, "anna");

    // A second statement for the same person and year is refused, and the message asks for the
    // existing one to be corrected instead.
    EXPECT_EQ(RefusalOf([&] { Saved(Statement(nowak, 2025)); }),
              "Oświadczenie osoby na 2025 r. już jest - popraw je zamiast dodawać nowe.");
    // The company check comes before the duplicate check.
    EXPECT_EQ(RefusalOf([&] { Saved(Statement(nowak, 2025, 2)); }), "Pracownik nie należy do firmy.");
    EXPECT_EQ(RefusalOf([&] { Saved(Statement(foreign, 2025)); }), "Pracownik nie należy do firmy.");
    // Year 2024 keeps the duplicate check for 2025 out of the way; 30 people is accepted and 31
    // refused.
    TSocialIncomeStatement tooMany = Statement(nowak, 2024);
    tooMany.FamilySize = 31;
    EXPECT_NE(RefusalOf([&] { Saved(tooMany); }), "");
    tooMany.FamilySize = 30;
    EXPECT_EQ(Saved(tooMany).FamilySize, 30);

    // stale keeps version 0; after jan's update the row is at version 1, so saving stale raises a
    // conflict that names jan as the last editor.
    TSocialIncomeStatement stale = s;
    s.FamilySize = 4;
    Fund->SaveStatement(s, "jan");
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.FamilySize, 4);
    EXPECT_EQ(s.ModifiedBy, "jan");
    // try/catch rather than EXPECT_THROW, because the message text is checked too.
    try {
        Fund->SaveStatement(stale, "ewa");
        FAIL();
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(),
                     "Oświadczenie zmienił w międzyczasie inny użytkownik (jan) - zamknij okno i otwórz je ponownie.");
    }
}

TEST_F(SocialFundStatements, AnUpdateThroughAnotherCompanyIsNotFound) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t other = Person(2, "Obcy", "85020254327");
    TSocialIncomeStatement theirs = Saved(Statement(other, 2025, 2));
    // The record claims company 1 and one of its persons but points at company 2's row.
    TSocialIncomeStatement forged = theirs;
    forged.CompanyId = 1;
    forged.PersonId = nowak;
    // The update finds the row by id within the record's company, so company 2's row is not
    // reached through company 1 even with a valid person, and it stays at version 0.
    EXPECT_EQ(RefusalOf([&] { Fund->SaveStatement(forged, "x"); }),
              "Nie znaleziono oświadczenia - mogło zostać usunięte.");
    TSocialIncomeStatement kept;
    ASSERT_TRUE(Fund->FindStatement(other, 2025, kept));
    EXPECT_EQ(kept.CompanyId, 2);
    EXPECT_EQ(kept.Version, 0);
}

TEST_F(SocialFundStatements, ListsNewestYearFirstWithReviewReasonsOnTheDay) {
    const int32_t zych = Person(1, "zych", "90010112356");
    const int32_t adam = Person(1, "Adamski", "85020254327");
    const int32_t type = StoredType("Wczasy");
    const TSocialIncomeStatement s2020 = Saved(Statement(adam, 2020));
    const TSocialIncomeStatement zych2024 = Saved(Statement(zych, 2024));
    const TSocialIncomeStatement adam2024 = Saved(Statement(adam, 2024));
    const TSocialIncomeStatement s2026 = Saved(Statement(adam, 2026));
    StoredGrant(type, adam, 2020);
    StoredGrant(type, adam, 2024);
    StoredGrant(type, zych, 2025);  // another year: no grant of 2024 for him

    // On 2026-03-01: zych's 2024 statement has no grant paid in 2024, so it gets the year-passed
    // reason; the 2020 one gets a reason containing "5 lat"; adam's 2024 statement has a 2024
    // grant, and 2026 is the current year, so neither gets a reason.
    const TDate day = EncodeDate(2026, 3, 1);
    std::vector<TSocialIncomeStatement> all = Fund->GetStatements(1, 0, 0, day);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].Id, s2026.Id);
    EXPECT_EQ(all[1].Id, adam2024.Id);  // name ignoring case: Adamski before zych
    EXPECT_EQ(all[2].Id, zych2024.Id);
    EXPECT_EQ(all[3].Id, s2020.Id);
    EXPECT_EQ(all[0].ReviewReason, "");
    EXPECT_EQ(all[1].ReviewReason, "");
    EXPECT_EQ(all[2].ReviewReason, "rok minął - bez świadczeń przyznanych w tym roku");
    EXPECT_THAT(all[3].ReviewReason, testing::HasSubstr("5 lat"));

    // Only statements that have a reason are returned, in the same order as the full list.
    const std::vector<TSocialIncomeStatement> review = Fund->StatementsForReview(1, day);
    ASSERT_EQ(review.size(), 2u);
    EXPECT_EQ(review[0].Id, zych2024.Id);
    EXPECT_EQ(review[1].Id, s2020.Id);

    // Filtering by year 2024 and by person leaves one row; company 2 has none at all.
    all = Fund->GetStatements(1, 2024, adam, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].ReviewReason, "");
    EXPECT_TRUE(Fund->GetStatements(2, 0, 0, day).empty());
}

TEST_F(SocialFundStatements, DeletingCountsOnlyTheCompanysOwnStatements) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t other = Person(2, "Obcy", "85020254327");
    const int32_t a = Saved(Statement(nowak, 2024)).Id;
    const int32_t b = Saved(Statement(nowak, 2025)).Id;
    const int32_t foreign = Saved(Statement(other, 2025, 2)).Id;
    // The repeated a and company 2's id are not counted: only two distinct own rows are deleted.
    EXPECT_EQ(Fund->DeleteStatements(1, {a, foreign, b, a}), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zfss_oswiadczenie"), 1);
    // DeleteStatement takes an id with no company, so it also removes the foreign row; deleting an
    // id that is already gone does nothing.
    Fund->DeleteStatement(a);  // already gone: nothing
    Fund->DeleteStatement(foreign);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zfss_oswiadczenie"), 0);
}

TEST_F(SocialFundStatements, EmployeesAreThePersonsWithAContractInTheMonth) {
    const int32_t working = Person(1, "Nowak", "90010112356");
    const int32_t left = Person(1, "Kowal", "85020254327");
    const int32_t later = Person(1, "Zych", "80010112343");
    Contract(working, "2025-01-01");
    Contract(working, "2025-06-01");
    Contract(left, "2024-01-01", "2025-03-10");
    Contract(later, "2025-05-01");
    // A person counts when any contract overlaps the month: Kowal's contract ends 10 March and
    // counts in March but not April, Zych starts in May, and Nowak's two contracts make one
    // person.
    const TContractPersons march = Fund->Employees(1, 2025, 3);
    ASSERT_EQ(march.size(), 2u);
    std::vector<int32_t> ids = {march[0].Id, march[1].Id};
    EXPECT_THAT(ids, testing::UnorderedElementsAre(working, left));
    EXPECT_EQ(Fund->Employees(1, 2025, 4).size(), 1u);
    EXPECT_EQ(Fund->Employees(1, 2025, 6).size(), 2u);
}

TEST_F(SocialFundStatements, GrantRowsReadTheirFieldsAndRefuseAnUnknownForm) {
    const int32_t nowak = Person(1, "Nowak", "90010112356");
    const int32_t type = StoredType("Wczasy");
    const int32_t first = StoredGrant(type, nowak, 2025, "450.50", 3);
    StoredGrant(type, nowak, 2024, "100", 2, 2);
    // The condition is an SQL fragment over alias g with named parameters; the 2024 grant belongs
    // to company 2 and is excluded here.
    const std::vector<TSocialBenefitGrant> grants = Fund->QueryGrants("g.id_firma = :id_firma", {{"id_firma", 1}});
    ASSERT_EQ(grants.size(), 1u);
    const TSocialBenefitGrant& g = grants[0];
    EXPECT_EQ(g.Id, first);
    // Stored form code 3 reads back as sbfInKind.
    EXPECT_EQ(g.Form, sbfInKind);
    EXPECT_EQ(g.Amount, Money::Parse("450.50"));
    EXPECT_EQ(g.GrantDate, EncodeDate(2025, 6, 1));
    EXPECT_EQ(g.PayYear, 2025);
    EXPECT_EQ(g.PayMonth, 6);
    EXPECT_EQ(g.PayrollId, 0);
    EXPECT_EQ(g.TypeName, "Wczasy");
    EXPECT_EQ(g.PersonName, "Nowak Jan");
    EXPECT_EQ(Fund->QueryGrants("g.id_umowa_wykonawca = :p", {{"p", nowak}}).size(), 2u);

    // Turning off CHECK enforcement lets form 5 be stored, so the read path's own refusal of an
    // unknown form, which reports the code, can be tested.
    Exec("PRAGMA ignore_check_constraints = ON");
    Exec(Format("UPDATE zfss_swiadczenie SET forma = 5 WHERE id = %d", first));
    try {
        Fund->QueryGrants("g.id_firma = :id_firma", {{"id_firma", 1}});
        FAIL();
    } catch (const ESocialFundError& e) {
        EXPECT_STREQ(e.what(), "Nieznana forma świadczenia z ZFŚS: 5.");
    }
}

}  // namespace
