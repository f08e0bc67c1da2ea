// Grants of the social fund store: saving one (the list's month, versions, refusals before any write, another
// company's row), a group with suggested amounts and skipped persons (all or none), deleting, the paid state
// read from the payroll components, the grants one payroll item settles and the exemption this program
// applied in a year.
#include <gmock/gmock.h>

#include "SocialFundStoreDb.h"
#include "foundation/uDbMigrations.h"
#include "payroll/repository/uPayrollRepository.h"

namespace {

class SocialBenefitGrants : public SocialFundStoreDb {
protected:
    void SetUp() override {
        SocialFundStoreDb::SetUp();
        StoredYear(2025, true, "2943.23");
        Kowalski = Person(1, "Kowalski", "90010112356");
        KowalskiContract = Contract(Kowalski, "2024-01-01");
        Type = StoredType("Wczasy");
    }

    TSocialBenefitGrant Pattern(int32_t person, const std::string& amount = "300") const {
        TSocialBenefitGrant g;
        g.CompanyId = 1;
        g.BenefitTypeId = Type;
        g.PersonId = person;
        g.Form = sbfCash;
        g.Amount = Money::Parse(amount);
        g.GrantDate = EncodeDate(2025, 3, 3);
        g.PayYear = 2025;
        g.PayMonth = 3;
        return g;
    }
    int64_t GrantRows() { return Scalar("SELECT count(*) FROM zfss_swiadczenie"); }

    int32_t Kowalski = 0;
    int32_t KowalskiContract = 0;
    int32_t Type = 0;
};

// Passing a list id makes the list decide the pay month, so the pattern's March becomes July. The
// amount 300.004 is stored as 300, and the notes and user name are trimmed. A new row starts at
// version 0 and comes back with its type and person names filled in.
TEST_F(SocialBenefitGrants, SaveTakesTheNamedListsMonthAndGuardsItsVersion) {
    const int32_t july = List("7/2025", 2025, 7, 1);
    TSocialBenefitGrant g = Pattern(Kowalski, "300.004");
    g.PayrollId = july;
    g.Notes = "  lato ";
    Fund->SaveGrant(g, " anna ");
    EXPECT_NE(g.Id, 0);
    EXPECT_EQ(g.PayMonth, 7);
    EXPECT_EQ(g.Amount, Money::Parse("300"));
    EXPECT_EQ(g.Notes, "lato");
    EXPECT_EQ(g.CreatedBy, "anna");
    EXPECT_EQ(g.Version, 0);
    EXPECT_EQ(g.TypeName, "Wczasy");
    EXPECT_EQ(g.PersonName, "Kowalski Jan");

    // The copy keeps version 0. Once the next save raises the row to version 1, saving the copy is
    // refused, and the message names the user who made that change.
    TSocialBenefitGrant stale = g;
    g.Amount = Money::Parse("350");
    Fund->SaveGrant(g, "jan");
    EXPECT_EQ(g.Version, 1);
    EXPECT_EQ(g.ModifiedBy, "jan");
    try {
        Fund->SaveGrant(stale, "ewa");
        FAIL();
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(
            e.what(),
            "Świadczenie zmienił w międzyczasie inny użytkownik (jan) - zamknij okno i otwórz je ponownie.");
    }

    // A record that claims company 2 while pointing at company 1's row changes nothing.
    Exec("INSERT INTO zfss_rok (id_firma, rok, tworzy_fundusz, wersja) VALUES (2, 2025, 1, 0)");
    // The forged record keeps the id of company 1's row but claims company 2, with that company's
    // type and person. No row of company 2 has that id, so the save is refused as not found, and
    // the check below shows the amount and version still at 350 and 1.
    const int32_t theirType = StoredType("Wczasy", 2);
    const int32_t theirs = Person(2, "Obcy", "85020254327");
    Contract(theirs, "2024-01-01");
    Exec(Format("UPDATE umowa_o_prace SET id_firma = 2 WHERE id_umowa_wykonawca = %d", theirs));
    TSocialBenefitGrant forged = g;
    forged.CompanyId = 2;
    forged.BenefitTypeId = theirType;
    forged.PersonId = theirs;
    forged.PayrollId = 0;
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(forged, "x"); }),
              "Nie znaleziono świadczenia - mogło zostać usunięte.");
    EXPECT_EQ(Text(Format("SELECT kwota || '|' || wersja FROM zfss_swiadczenie WHERE id = %d", g.Id)),
              "350|1");
}

// Each refusal must happen before anything is written, so after all five attempts the table is
// still empty.
TEST_F(SocialBenefitGrants, RefusalsComeBeforeAnyWrite) {
    const int32_t retired = Person(1, "Emeryt", "85020212345");
    const int32_t approved = List("3/2025", 2025, 3, 2);
    Item(approved, KowalskiContract, Kowalski);
    // Each grant breaks one rule: a zero amount, a type stored for company 2, pay year 2026 when
    // only 2025 has a fund, an April payment for a person with no contract, and March, where
    // Kowalski already has an item on a list stored in state 2.
    TSocialBenefitGrant noAmount = Pattern(Kowalski, "0");
    TSocialBenefitGrant otherType = Pattern(Kowalski);
    otherType.BenefitTypeId = StoredType("Cudzy", 2);
    TSocialBenefitGrant noFund = Pattern(Kowalski);
    noFund.PayYear = 2026;
    TSocialBenefitGrant noContract = Pattern(retired);
    noContract.PayMonth = 4;
    TSocialBenefitGrant onApprovedMonth = Pattern(Kowalski);

    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(noAmount, "anna"); }), "Podaj kwotę świadczenia.");
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(otherType, "anna"); }),
              "Nie znaleziono rodzaju świadczenia firmy.");
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(noFund, "anna"); }),
              "Firma nie tworzy ZFŚS w 2026 r. - świadczenie z funduszu wymaga funduszu (zakładka „Fundusz”: "
              "zapisz "
              "fundusz na rok).");
    EXPECT_THAT(
        RefusalOf([&] { Fund->SaveGrant(noContract, "anna"); }),
        ::testing::StartsWith("Świadczenia z ZFŚS przyznaje się w programie pracownikom - osoba nie ma umowy "
                              "o pracę w miesiącu listy płac"));
    // Only the start of the message is compared: it names the list by its number.
    EXPECT_THAT(RefusalOf([&] { Fund->SaveGrant(onApprovedMonth, "anna"); }),
                ::testing::StartsWith("Lista płac 3/2025 za "));
    EXPECT_EQ(GrantRows(), 0);
}

TEST_F(SocialBenefitGrants, GroupTakesSuggestedAmountsSkipsThoseWithoutRightAndIsAllOrNone) {
    // With this type setting, a person without an income declaration has no right to the benefit.
    // Nowak declared 1800 per person, which is within the 2000 threshold, so his suggested amount
    // is 800.
    Exec(Format("UPDATE zfss_rodzaj SET bez_oswiadczenia = 2 WHERE id = %d", Type));
    Exec(Format(
        "INSERT INTO zfss_prog (id_zfss_rodzaj, dochod_do, kwota) VALUES (%d, 2000, 800), (%d, 0, 400)", Type,
        Type));
    const int32_t nowak = Person(1, "Nowak", "85020254327");
    Contract(nowak, "2024-01-01");
    Exec(Format(
        "INSERT INTO zfss_oswiadczenie (id_firma, id_umowa_wykonawca, rok, data_zlozenia, dochod_na_osobe, "
        "liczba_osob, wersja) VALUES (1, %d, 2025, '2025-01-10 00:00:00', 1800, 3, 0)",
        nowak));

    std::vector<std::string> skipped;
    // A template amount of 0 takes each person's suggested amount. Kowalski has no declaration, so
    // he is skipped with a reason, only Nowak's grant is saved, and the return value counts 1.
    EXPECT_EQ(Fund->GrantToGroup(Pattern(0, "0"), {Kowalski, nowak}, "anna", skipped), 1);
    EXPECT_EQ(skipped,
              std::vector<std::string>{
                  "Kowalski Jan - brak oświadczenia o dochodach - bez prawa do świadczenia (regulamin)"});
    EXPECT_EQ(Text("SELECT group_concat(id_umowa_wykonawca || ':' || kwota) FROM zfss_swiadczenie"),
              Format("%d:800", nowak));

    // A fixed amount skips nobody; one person without a contract in the month takes the whole group back.
    const int32_t retired = Person(1, "Emeryt", "85020212345");
    // The skipped list comes back empty, so each call replaces its contents rather than appending
    // to them.
    EXPECT_EQ(Fund->GrantToGroup(Pattern(0, "150"), {Kowalski, nowak}, "anna", skipped), 2);
    EXPECT_TRUE(skipped.empty());
    // The retired person has no contract in March, so the whole call is refused and Kowalski's
    // grant from this call is not kept either.
    EXPECT_NE(RefusalOf([&] {
                  Fund->GrantToGroup(Pattern(0, "150"), {Kowalski, retired}, "anna", skipped);
              }),
              "");
    // One row from the first group plus two from the fixed-amount group; the refused group added
    // none.
    EXPECT_EQ(GrantRows(), 3);
}

TEST_F(SocialBenefitGrants, WritesRecalculateThePersonsConcernedInTheirTransaction) {
    // Nowak has an open March item; without rates its recalculation is refused, which shows it ran.
    const std::string noRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.";
    // Nowak's March item exists only after Kowalski's grant is saved, so only Nowak's writes reach
    // a recalculation that fails.
    const int32_t nowak = Person(1, "Nowak", "85020254327");
    const int32_t nowakContract = Contract(nowak, "2024-01-01");
    TSocialBenefitGrant g = Pattern(Kowalski);
    Fund->SaveGrant(g, "anna");  // nothing of Kowalski's open to recalculate
    Item(List("3/2025", 2025, 3, 1), nowakContract, nowak);
    const auto row = [&] {
        return Text(Format("SELECT id_umowa_wykonawca || '|' || wersja FROM zfss_swiadczenie WHERE id = %d", g.Id));
    };

    TSocialBenefitGrant added = Pattern(nowak);
    // A refused insert leaves the record's Id at 0 and adds no row.
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(added, "anna"); }), noRates);
    EXPECT_EQ(added.Id, 0);
    EXPECT_EQ(GrantRows(), 1);
    // Moving Kowalski's grant to Nowak recalculates him, and the move goes back with the refusal ...
    TSocialBenefitGrant moved = g;
    moved.PersonId = nowak;
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(moved, "anna"); }), noRates);
    // After the refusal the row still belongs to Kowalski at version 0: the update was rolled back
    // together with the recalculation.
    EXPECT_EQ(row(), Format("%d|0", Kowalski));
    // ... and moving a grant away from Nowak recalculates the former person, as does deleting it.
    Exec(Format("UPDATE zfss_swiadczenie SET id_umowa_wykonawca = %d WHERE id = %d", nowak, g.Id));
    moved = g;
    EXPECT_EQ(RefusalOf([&] { Fund->SaveGrant(moved, "anna"); }), noRates);
    // Deleting recalculates the person the stored row belongs to, and that refusal also keeps the
    // row.
    EXPECT_EQ(RefusalOf([&] { Fund->DeleteGrant(g.Id); }), noRates);
    EXPECT_EQ(row(), Format("%d|0", nowak));
    // A group is all or none: Kowalski's grant goes back with Nowak's refusal.
    std::vector<std::string> skipped;
    // Kowalski has nothing open, so his grant alone would succeed; Nowak's refusal undoes it, and
    // the row count stays at the single grant from before.
    EXPECT_EQ(RefusalOf([&] { Fund->GrantToGroup(Pattern(0), {Kowalski, nowak}, "anna", skipped); }), noRates);
    EXPECT_EQ(GrantRows(), 1);
    // No refused write leaves a transaction open on the connection.
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(SocialBenefitGrants, DeleteIsRefusedOnAnApprovedListAndIgnoresUnknownIds) {
    const int32_t approved = List("7/2025", 2025, 7, 2);
    const int32_t paid = StoredGrant(Type, Kowalski, 2025);
    const int32_t unpaid = StoredGrant(Type, Kowalski, 2025);
    Component(Item(approved, KowalskiContract, Kowalski), pckSocialBenefit, paid, "300");

    // An id with no row is ignored without an error.
    Fund->DeleteGrant(9999);
    // The paid grant has a component on the 7/2025 list, which is stored in state 2, so deleting
    // it is refused with a message that names that list.
    EXPECT_EQ(
        RefusalOf([&] { Fund->DeleteGrant(paid); }),
        "Świadczenie z ZFŚS jest na zatwierdzonej liście płac 7/2025 - najpierw cofnij zatwierdzenie listy.");
    Fund->DeleteGrant(unpaid);
    EXPECT_EQ(Text("SELECT group_concat(id) FROM zfss_swiadczenie"), std::to_string(paid));
}

// Every social-benefit component of a grant counts toward the paid amount, on lists of any state.
// The list reported is the approved one, even though open lists before and after it also carry
// components.
TEST_F(SocialBenefitGrants, PaidStateSumsEveryComponentAndAnApprovedListWins) {
    const int32_t openBefore = List("6/2025", 2025, 6, 1);
    const int32_t approved = List("7/2025", 2025, 7, 2);
    const int32_t openAfter = List("8/2025", 2025, 8, 1);
    const int32_t split = StoredGrant(Type, Kowalski, 2025, "550");
    const int32_t scattered = StoredGrant(Type, Kowalski, 2025, "100");
    const int32_t onApproved = Item(approved, KowalskiContract, Kowalski);
    // Two components of one grant on one item add up: 400 + 150 = 550.
    Component(onApproved, pckSocialBenefit, split, "400");
    Component(onApproved, pckSocialBenefit, split, "150");
    // The scattered grant gets 40 + 30 + 30 = 100 from three lists. The bonus row with the same
    // source id is of another kind, so its 999 is not added.
    Component(Item(openBefore, KowalskiContract, Kowalski), pckSocialBenefit, scattered, "40");
    Component(onApproved, pckSocialBenefit, scattered, "30");
    Component(Item(openAfter, KowalskiContract, Kowalski), pckSocialBenefit, scattered, "30");
    Component(onApproved, pckBonusGrant, scattered, "999");  // another kind's row of the same id

    TSocialBenefitGrant g;
    ASSERT_TRUE(Fund->FindGrant(split, g));
    EXPECT_EQ(g.PaidAmount, Money::Parse("550"));
    EXPECT_EQ(g.PayrollNumber, "7/2025");
    EXPECT_TRUE(g.Approved);
    ASSERT_TRUE(Fund->FindGrant(scattered, g));
    EXPECT_EQ(g.PaidAmount, Money::Parse("100"));
    EXPECT_EQ(g.PayrollNumber, "7/2025");
    EXPECT_TRUE(g.Approved);

    // An unknown id returns false and clears the record, so Id goes back to 0 even though it was
    // set before.
    EXPECT_FALSE(Fund->FindGrant(9999, g));
    EXPECT_EQ(g.Id, 0);
}

TEST_F(SocialBenefitGrants, ListedByLaterPayMonthThenPersonNameThenId) {
    const int32_t adamski = Person(1, "adamski", "85020254327");
    const int32_t zMay = StoredGrant(Type, Kowalski, 2025);
    const int32_t aMay = StoredGrant(Type, adamski, 2025);
    const int32_t aMaySecond = StoredGrant(Type, adamski, 2025);
    const int32_t older = StoredGrant(Type, adamski, 2024);
    // The three May 2025 grants come before the 2024 one, which sorts last.
    Exec(Format("UPDATE zfss_swiadczenie SET miesiac_wyplaty = 5 WHERE id IN (%d, %d, %d)", zMay, aMay,
                aMaySecond));
    std::vector<int32_t> ids;
    for (const TSocialBenefitGrant& g : Fund->GetGrants(1, 0, 0)) ids.push_back(g.Id);
    // Within May, "adamski" comes before "Kowalski" even though it starts in lower case, so names
    // are not compared in plain byte order; adamski's two grants then follow id order.
    EXPECT_EQ(ids, (std::vector<int32_t>{aMay, aMaySecond, zMay, older}));
    // A year or person of 0 means no filter: 2024 alone picks the older grant, and Kowalski alone
    // picks his one grant.
    EXPECT_EQ(Fund->GetGrants(1, 2024, 0).size(), 1u);
    EXPECT_EQ(Fund->GetGrants(1, 0, Kowalski).size(), 1u);
}

TEST_F(SocialBenefitGrants, AnItemSettlesItsListsGrantsAndTheMainItemTheUnboundOnesOfItsMonth) {
    const int32_t march = List("3/2025", 2025, 3, 1);
    const int32_t bound = StoredGrant(Type, Kowalski, 2025);
    const int32_t unbound = StoredGrant(Type, Kowalski, 2025);
    const int32_t listGone = StoredGrant(Type, Kowalski, 2025);
    const int32_t otherMonth = StoredGrant(Type, Kowalski, 2025);
    // bound is on the March list; unbound has pay month 3 and no list; listGone points at list
    // 999, which does not exist; otherMonth is on the March list but has pay month 1.
    Exec(Format("UPDATE zfss_swiadczenie SET miesiac_wyplaty = 3 WHERE id IN (%d, %d, %d)", bound, unbound,
                listGone));
    Exec(Format("UPDATE zfss_swiadczenie SET id_lista_plac = %d WHERE id = %d", march, bound));
    Exec(Format("UPDATE zfss_swiadczenie SET id_lista_plac = 999 WHERE id = %d", listGone));
    Exec(Format("UPDATE zfss_swiadczenie SET id_lista_plac = %d, miesiac_wyplaty = 1 WHERE id = %d", march,
                otherMonth));

    TPayrollItem item;
    item.PayrollId = march;
    item.Year = 2025;
    item.Month = 3;
    const auto ids = [&](bool main) {
        std::vector<int32_t> result;
        for (const TSocialBenefitGrant& g : Fund->GrantsForItem(Kowalski, item, main)) result.push_back(g.Id);
        return result;
    };
    // A non-main item takes the grants bound to its list, chosen by list and not by month, so
    // otherMonth is included.
    EXPECT_EQ(ids(false), (std::vector<int32_t>{bound, otherMonth}));
    // The main item also takes the unbound grants of its month and those whose list no longer
    // exists; here they come out in id order.
    EXPECT_EQ(ids(true), (std::vector<int32_t>{bound, unbound, listGone, otherMonth}));
    // Person 0 or year 0 yields no grants.
    EXPECT_TRUE(Fund->GrantsForItem(0, item, true).empty());
    item.Year = 0;
    EXPECT_TRUE(Fund->GrantsForItem(Kowalski, item, true).empty());

    // Without the table an item settles nothing (the check is made once per store).
    BeginSchemaChange(&Db);
    Exec("DROP TABLE zfss_swiadczenie");
    EndSchemaChange(&Db);
    item.Year = 2025;
    // A new repository is built so the table check runs against the schema without the grants
    // table.
    EXPECT_TRUE(TSocialFundRepository(Payroll.get()).GrantsForItem(Kowalski, item, true).empty());
}

TEST_F(SocialBenefitGrants, ProgramExemptSumsItemsOfEveryListStateByTheirPaymentYear) {
    const int32_t open = List("6/2025", 2025, 6, 1);
    const int32_t approved = List("7/2025", 2025, 7, 2);
    const int32_t lastYear = List("12/2024", 2024, 12, 2);
    const int32_t paidInJanuary = List("12/2024b", 2024, 12, 1);
    // This December 2024 list is paid on 2025-01-05, so its item counts toward 2025.
    Exec(Format("UPDATE lista_plac SET data_wyplaty = '2025-01-05 00:00:00' WHERE id = %d", paidInJanuary));
    for (const auto& [list, amount] : std::vector<std::pair<int32_t, const char*>>{
             {open, "120"}, {approved, "300.5"}, {lastYear, "700"}, {paidInJanuary, "80"}})
        Exec(Format("UPDATE lista_plac_pozycja SET zfss_zwolniony = %s WHERE id = %d", std::string(amount),
                    Item(list, KowalskiContract, Kowalski)));
    // For 2025, 120 + 300.5 + 80 = 500.5, from open and approved lists alike; 2024 keeps only the
    // 700 of the list paid in that year.
    EXPECT_EQ(Fund->ProgramExempt(Kowalski, 2025), Money::Parse("500.5"));
    EXPECT_EQ(Fund->ProgramExempt(Kowalski, 2024), Money::Parse("700"));
    // Person 0 sums to zero.
    EXPECT_EQ(Fund->ProgramExempt(0, 2025), Money());
}

}  // namespace
