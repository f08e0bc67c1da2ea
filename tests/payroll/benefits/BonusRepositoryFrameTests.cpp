// The bonus store's frame on a temporary SQLite file: creation, the person's company, paid components and
// approved lists (an approved list wins whatever order its rows come in), the contract of a grant and the
// transaction that joins the caller's.
#include <gtest/gtest.h>

#include "payroll/benefits/BonusStoreDb.h"

namespace {

// The frame's own members, opened for the tests.
class OpenBonusRepository : public TPayrollBonusRepository {
public:
    using TPayrollBonusRepository::TPayrollBonusRepository;
    using TBenefitStoreFrame::IdentityOutputClause;
    using TBenefitStoreFrame::InsertedId;
    using TBenefitStoreFrame::InTransaction;
    using TBenefitStoreFrame::RequirePersonInCompany;
};

// Each test gets a store frame with its protected members opened, one person of company 1 and one
// contract of that person from 2024-01-01. Frame is built after BonusStoreDb::SetUp because it
// takes Payroll.get().
class BonusRepositoryFrame : public BonusStoreDb {
protected:
    void SetUp() override {
        BonusStoreDb::SetUp();
        Frame = std::make_unique<OpenBonusRepository>(Payroll.get());
        PersonA = Person(1, "Nowak", "90010112356");
        ContractA = Contract(PersonA, "2024-01-01");
    }
    std::unique_ptr<OpenBonusRepository> Frame;
    int32_t PersonA = 0;
    int32_t ContractA = 0;
};

// Building the repository on a null payroll repository raises EArgumentNilException with this
// message.
TEST(BonusRepositoryCreate, RefusesAMissingPayrollRepository) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TPayrollBonusRepository repository(nullptr); }),
              "Premie i nagrody jubileuszowe wymagają repozytorium Mervish.");
}

// On SQLite the output clause is empty, so InsertedId reads the id another way. Row 'A' is
// inserted first, so an id of 2 for 'B' shows that the id returned is the new row's own.
TEST_F(BonusRepositoryFrame, NewRowIdComesFromTheDialectsOwnRule) {
    EXPECT_EQ(Frame->IdentityOutputClause(), "");
    Exec("INSERT INTO premia_rodzaj (id_firma, nazwa) VALUES (1, 'A')");
    const int32_t id = Frame->InsertedId("INSERT INTO premia_rodzaj (id_firma, nazwa) VALUES (:id_firma, :nazwa)",
                                         {StoreQuery::Int("id_firma", 1), StoreQuery::Text("nazwa", "B")});
    EXPECT_EQ(id, Scalar("SELECT id FROM premia_rodzaj WHERE nazwa = 'B'"));
    EXPECT_EQ(id, 2);

    // This connection only gets a provider name and is never opened, so the SQL Server clause is
    // chosen from that name alone.
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    TPayrollRepository payroll(&mssql, nullptr, nullptr);
    EXPECT_EQ(OpenBonusRepository(&payroll).IdentityOutputClause(), " OUTPUT INSERTED.id");
}

TEST_F(BonusRepositoryFrame, PersonMustBelongToTheCompany) {
    const int32_t other = Person(2, "Kowal", "85020212345");
    Frame->RequirePersonInCompany(1, PersonA);
    // Three refusals: company 1 with a person of company 2, company 2 with PersonA, and a person
    // that does not exist. All three give the same message.
    for (const auto& [company, person] : {std::pair{1, other}, std::pair{2, PersonA}, std::pair{1, 999}})
        EXPECT_EQ(ErrorOf<EPayrollError>([&] { Frame->RequirePersonInCompany(company, person); }),
                  "Pracownik nie należy do firmy.");
}

TEST_F(BonusRepositoryFrame, ApprovedListWinsWhateverOrderTheComponentsAreStoredIn) {
    // Both insertion orders are run, so the approved list cannot win just by being stored first or
    // last. As elsewhere in these tests, a fourth List argument of 2 marks the list approved.
    for (const bool approvedFirst : {true, false}) {
        SCOPED_TRACE(approvedFirst);
        Exec("DELETE FROM lista_plac_skladnik");
        const int32_t open = Item(List("LP/1/2024", 2024, 5, 1), ContractA, PersonA);
        const int32_t approved = Item(List("LP/2/2024", 2024, 5, 2), ContractA, PersonA);
        // Grant 7 gets 100 on the approved item and 150.5 on the open one, stored in the order the
        // loop picks.
        Component(approvedFirst ? approved : open, pckBonusGrant, 7, approvedFirst ? "100" : "150.5");
        Component(approvedFirst ? open : approved, pckBonusGrant, 7, approvedFirst ? "150.5" : "100");
        Component(open, pckJubilee, 7, "3000");  // another kind made from a row with the same id
        // The 1000 lies on a list of company 2, so the company-1 sums below never include it.
        Component(Item(List("LP/9/2024", 2024, 5, 1, 2), ContractA, PersonA), pckBonusGrant, 7, "1000");  // company 2

        std::string number;
        bool isApproved = false;
        Money amount;
        // The number, the approved flag and the amount all come from the approved list's single
        // component: 100, not the 250.5 total.
        ASSERT_TRUE(Bonus->FindPaidComponent(pckBonusGrant, 7, number, isApproved, amount));
        EXPECT_EQ(number, "LP/2/2024");
        EXPECT_TRUE(isApproved);
        EXPECT_EQ(amount, Money(100));
        EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->RequireNotOnApprovedList(pckBonusGrant, 7, "Premia"); }),
                  "Premia jest na zatwierdzonej liście płac LP/2/2024 - najpierw cofnij zatwierdzenie listy.");

        std::vector<TBonusGrant> grants(2);
        grants[0].Id = 7;
        grants[1].Id = 8;
        // For grant 7 the sum is 100 + 150.5 = 250.5, leaving out the jubilee 3000 and company 2's
        // 1000. The list shown is the approved one. Grant 8 has no component, so it keeps a zero
        // amount and an empty number.
        Bonus->FillPaidGrants(1, grants);
        EXPECT_EQ(grants[0].PaidAmount, Money::Parse("250.5"));
        EXPECT_EQ(grants[0].PayrollNumber, "LP/2/2024");
        EXPECT_TRUE(grants[0].Approved);
        EXPECT_EQ(grants[1].PaidAmount, Money());
        EXPECT_TRUE(grants[1].PayrollNumber.empty());

        std::vector<TJubileeAward> awards(1);
        awards[0].Id = 7;
        // Only the jubilee component counts for awards, and it lies on the open list only, so
        // Approved stays false.
        Bonus->FillPaidJubileeAwards(1, awards);
        EXPECT_EQ(awards[0].PaidAmount, Money(3000));
        EXPECT_EQ(awards[0].PayrollNumber, "LP/1/2024");
        EXPECT_FALSE(awards[0].Approved);
        // The lists are cleared too, so the next pass starts with no lists or items.
        Exec("DELETE FROM lista_plac_skladnik");
        Exec("DELETE FROM lista_plac_pozycja");
        Exec("DELETE FROM lista_plac");
    }
}

TEST_F(BonusRepositoryFrame, ComponentOnOpenListsOnlyOrNoneIsNoRefusal) {
    std::string number = "x";
    bool approved = true;
    Money amount = Money(1);
    // On a miss, every output is reset from its preset value ("x", true, 1) to empty, false and
    // zero.
    EXPECT_FALSE(Bonus->FindPaidComponent(pckBonusGrant, 7, number, approved, amount));
    EXPECT_TRUE(number.empty());
    EXPECT_FALSE(approved);
    EXPECT_EQ(amount, Money());
    Component(Item(List("LP/1/2024", 2024, 5, 1), ContractA, PersonA), pckBonusGrant, 7, "100");
    // A component that lies only on an open list is no refusal, so no exception is raised.
    Bonus->RequireNotOnApprovedList(pckBonusGrant, 7, "Premia");
    EXPECT_TRUE(Bonus->FindPaidComponent(pckBonusGrant, 7, number, approved, amount));
    EXPECT_EQ(number, "LP/1/2024");
    EXPECT_FALSE(approved);
}

TEST_F(BonusRepositoryFrame, PayrollTargetIsAnOpenListOfTheCompanyOrAMonthWithoutApprovedItems) {
    const int32_t approved = List("3/2024", 2024, 3, 2);
    const int32_t june = List("LP/6/2024", 2024, 6, 1);
    const int32_t foreign = List("LP/1/2024", 2024, 6, 1, 2);
    int32_t list = june, year = 2024, month = 2;
    // A list that is given sets the pay year and month from itself: month 2 becomes June (202406).
    Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię");
    EXPECT_EQ(year * 100 + month, 202406);
    EXPECT_EQ(list, june);

    // A list of another company and a missing id give the same refusal, so the caller cannot tell
    // the two apart.
    for (const int32_t other : {foreign, 999}) {
        list = other;
        EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię"); }),
                  "Nie znaleziono listy płac do wypłaty - wybierz listę jeszcze raz.");
    }
    list = approved;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię"); }),
              "Lista płac 3/2024 jest zatwierdzona - premię można wypłacić na liście roboczej.");

    // Without a list: the person's item of the pay month on an approved list refuses; an open one does not.
    Item(List("LP/4/2024", 2024, 5, 1), ContractA, PersonA);
    // With no list, the person's items in the pay month are checked. Only an item on an open list
    // exists here, so there is no refusal.
    list = 0, year = 2024, month = 5;
    Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię");
    EXPECT_EQ(year * 100 + month, 202405);
    // A second May item, this time on an approved list, makes the same call fail and name that
    // list.
    Item(List("5/2024", 2024, 5, 2), ContractA, PersonA);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię"); }),
              "Lista płac 5/2024 za maj 2024 z pracownikiem jest zatwierdzona - wskaż listę roboczą (np. listę premii) "
              "albo cofnij zatwierdzenie.");
    // June has no items of the person, so it passes and list stays 0.
    month = 6;
    Bonus->ResolvePayrollTarget(1, PersonA, list, year, month, "Premię");
    EXPECT_EQ(list, 0);
}

TEST_F(BonusRepositoryFrame, GrantContractIsTheOneInForceElseTheNewest) {
    // ContractA is cut to end 2024-06-30, which leaves a gap before the later contract starts on
    // 2024-09-01.
    const int32_t later = Contract(PersonA, "2024-09-01", "2024-12-31");
    Exec(Format("UPDATE umowa_o_prace SET data_zakonczenia = '2024-06-30 00:00:00' WHERE id = %d", ContractA));
    TEmploymentContract c;
    ASSERT_TRUE(Bonus->GrantContract(PersonA, EncodeDate(2024, 3, 15), c));
    EXPECT_EQ(c.Id, ContractA);
    // No contract is in force in July 2024, so the newest one is taken. The same happens after
    // both contracts have ended.
    ASSERT_TRUE(Bonus->GrantContract(PersonA, EncodeDate(2024, 7, 15), c));  // between the two
    EXPECT_EQ(c.Id, later);
    ASSERT_TRUE(Bonus->GrantContract(PersonA, EncodeDate(2025, 7, 15), c));
    EXPECT_EQ(c.Id, later);

    const int32_t without = Person(1, "Bez", "85020212345");
    // A person without contracts gives false and leaves c.Id at 0. A person that does not exist
    // also gives false.
    EXPECT_FALSE(Bonus->GrantContract(without, EncodeDate(2024, 3, 15), c));
    EXPECT_EQ(c.Id, 0);
    EXPECT_FALSE(Bonus->GrantContract(999, EncodeDate(2024, 3, 15), c));
}

TEST_F(BonusRepositoryFrame, TransactionIsOwnedOrJoined) {
    auto write = [&] { Exec("INSERT INTO premia_rodzaj (id_firma, nazwa) VALUES (1, 'A')"); };
    // With no caller transaction, InTransaction opens its own and commits it. It ends with nothing
    // left open.
    Frame->InTransaction(write);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 1);

    // On its own transaction, a throw rolls back the write and then passes the exception on, so
    // the count stays 1.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] {
                  Frame->InTransaction([&] {
                      write();
                      throw EPayrollError("odmowa");
                  });
              }),
              "odmowa");
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 1);

    // Inside the caller's transaction, a throw is passed on but nothing is rolled back. Both
    // writes stay pending (count 3) until the caller's Rollback takes them back to 1.
    Db.StartTransaction();
    EXPECT_THROW(Frame->InTransaction([&] {
        write();
        throw EPayrollError("odmowa");
    }),
                 EPayrollError);
    EXPECT_TRUE(Db.InTransaction());  // the caller's to end
    Frame->InTransaction(write);
    EXPECT_TRUE(Db.InTransaction());
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 3);
    Db.Rollback();
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 1);
}

}  // namespace
