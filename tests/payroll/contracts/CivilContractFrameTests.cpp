// The frame of the person register: the ledger month lock and its texts, the process-wide registries of
// outside checks, the person-usage text, and a write that joins a transaction its caller opened.
#include "CivilContractStoreDb.h"

namespace {

// Registers checks for one test and removes every name it used afterwards, so that the process-wide
// registries are left as they were found.
class RegistryScope {
public:
    // Each recorded name is removed from both registries, whichever one it went into. Removing a
    // name that is not there has no effect, as the registry test shows.
    ~RegistryScope() {
        for (const std::string& name : FNames) {
            TCivilContractRepository::UnregisterPersonUsageCheck(name);
            TCivilContractRepository::UnregisterBillLedgerLockCheck(name);
        }
    }
    // Records the name before registering, so the destructor removes it even if the test fails
    // later.
    void Usage(const std::string& name, TContractPersonUsageCheck check) {
        FNames.push_back(name);
        TCivilContractRepository::RegisterPersonUsageCheck(name, std::move(check));
    }
    void Lock(const std::string& name, TContractBillLedgerLockCheck check) {
        FNames.push_back(name);
        TCivilContractRepository::RegisterBillLedgerLockCheck(name, std::move(check));
    }

private:
    std::vector<std::string> FNames;
};

// Returns a check that gives back the same lock whatever the bill or action, counting its calls
// when a counter is passed.
TContractBillLedgerLockCheck Answer(TLedgerMonthLock lock, int* calls = nullptr) {
    return [lock, calls](TUniConnection*, const TContractBill&, TContractBillLedgerAction) {
        if (calls) ++*calls;
        return lock;
    };
}

class CivilContractFrame : public CivilContractStoreDb {};

}  // namespace

TEST(LedgerMonthLock, TextsAndLockedState) {
    // A lock with a non-zero year and month is locked; a zero month, a zero year or a default lock
    // is not. The texts print the month with two digits.
    const TLedgerMonthLock lock = TLedgerMonthLock::Make(2025, 3, "Księga główna");
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(lock.UnapproveMessage("rachunku R/1/2025"),
              "Miesiąc 03/2025 Księga główna jest zamknięty - otwórz miesiąc w Księga główna, aby cofnąć "
              "zatwierdzenie rachunku R/1/2025.");
    EXPECT_EQ(TLedgerMonthLock::Make(2025, 11, "KPiR").ApproveWarning("lista płac"),
              "Miesiąc 11/2025 KPiR jest zamknięty - lista płac nie trafi do KPiR, dopóki nie otworzysz miesiąca.");
    EXPECT_FALSE(TLedgerMonthLock::Make(2025, 0, "KPiR").IsLocked());
    EXPECT_FALSE(TLedgerMonthLock::Make(0, 3, "KPiR").IsLocked());
    EXPECT_FALSE(TLedgerMonthLock().IsLocked());
    // ForMonth sets year and month and leaves contract and person at zero.
    const TContractBillFilter filter = TContractBillFilter::ForMonth(2025, 4);
    EXPECT_EQ(std::make_tuple(filter.Year, filter.Month, filter.ContractId, filter.PersonId),
              std::make_tuple(2025, 4, 0, 0));
}

TEST_F(CivilContractFrame, BillLedgerLockAsksChecksInOrderUntilOneIsLocked) {
    TContractBill bill;
    bill.Number = "R/1/2025";
    // With no check registered, nothing is locked and the approval warning is empty.
    EXPECT_FALSE(Store->BillLedgerLock(bill, cbaUnapprove).IsLocked()) << "no check registered";
    EXPECT_EQ(Store->BillApproveWarning(bill), "");

    RegistryScope scope;
    int openCalls = 0;
    int lastCalls = 0;
    TContractBillLedgerAction seen = cbaUnapprove;
    // Checks are asked in registration order. The unlocked answer is passed over, the null check
    // is skipped, and the locking answer ends the search, so the last check is never called.
    scope.Lock("otwarta", Answer(TLedgerMonthLock::Make(2025, 0, "Otwarta"), &openCalls));
    scope.Lock("pusta", nullptr);
    // The store hands its own connection and the bill to each check.
    scope.Lock("ksiega", [&](TUniConnection* connection, const TContractBill& b, TContractBillLedgerAction a) {
        EXPECT_EQ(connection, &Db);
        EXPECT_EQ(b.Number, "R/1/2025");
        seen = a;
        return TLedgerMonthLock::Make(2025, 3, "Księga główna");
    });
    scope.Lock("ostatnia", Answer(TLedgerMonthLock::Make(2025, 4, "Inna"), &lastCalls));

    const TLedgerMonthLock lock = Store->BillLedgerLock(bill, cbaUnapprove);
    EXPECT_EQ(lock.Ledger, "Księga główna");
    EXPECT_EQ(std::make_pair(openCalls, lastCalls), std::make_pair(1, 0));
    // The approval warning asks the checks again with the approve action and turns the first lock
    // into its text.
    EXPECT_EQ(Store->BillApproveWarning(bill),
              "Miesiąc 03/2025 Księga główna jest zamknięty - rachunek nie trafi do Księga główna, dopóki nie "
              "otworzysz miesiąca.");
    EXPECT_EQ(seen, cbaApprove);
}

TEST_F(CivilContractFrame, FailingLedgerCheckTravelsButTheWarningNamesIt) {
    RegistryScope scope;
    scope.Lock("awaryjna", [](TUniConnection*, const TContractBill&, TContractBillLedgerAction) -> TLedgerMonthLock {
        throw ECivilContractError("awaria");
    });
    // When a check throws, BillLedgerLock passes the error on. BillApproveWarning catches it and
    // reports that the month was not checked, followed by the error's text.
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->BillLedgerLock(TContractBill(), cbaUnapprove); }), "awaria");
    EXPECT_EQ(Store->BillApproveWarning(TContractBill()),
              "Nie sprawdzono, czy miesiąc księgi rachunku jest otwarty: awaria");
}

TEST(CivilContractRegistries, SameNameInAnyCaseIsOneEntryReplacedInPlace) {
    // Counts are taken relative to whatever the process already holds.
    const size_t before = TCivilContractRepository::PersonUsageChecks().size();
    {
        RegistryScope scope;
        scope.Usage("Kadry", [](TUniConnection*, int32_t) { return std::string("pierwsza"); });
        scope.Usage("Inne", [](TUniConnection*, int32_t) { return std::string("inne"); });
        // Names match without regard to case, so "KADRY" replaces the check of "Kadry" in its
        // place, keeping the first name and position. Removing "kadry" removes it, and an unknown
        // name changes nothing.
        scope.Usage("KADRY", [](TUniConnection*, int32_t) { return std::string("druga"); });
        const auto checks = TCivilContractRepository::PersonUsageChecks();
        ASSERT_EQ(checks.size(), before + 2);
        EXPECT_EQ(checks[before].Name, "Kadry");
        EXPECT_EQ(checks[before].Check(nullptr, 1), "druga");
        EXPECT_EQ(checks[before + 1].Name, "Inne");
        TCivilContractRepository::UnregisterPersonUsageCheck("kadry");
        TCivilContractRepository::UnregisterPersonUsageCheck("nieznana");
        ASSERT_EQ(TCivilContractRepository::PersonUsageChecks().size(), before + 1);
        EXPECT_EQ(TCivilContractRepository::PersonUsageChecks()[before].Name, "Inne");
    }
    // The scope removes what is left, restoring the count.
    EXPECT_EQ(TCivilContractRepository::PersonUsageChecks().size(), before);
}

TEST_F(CivilContractFrame, PersonUsageTextJoinsTheHookAndTheChecksThatAnswer) {
    EXPECT_EQ(Store->PersonUsageText(7), "");
    // The hook's text comes first, then each check's non-empty answer, joined with a comma. An
    // empty answer adds nothing, and for id 8 only the check answers.
    Store->SetPersonUsage([](int32_t id) { return id == 7 ? std::string("listy płac") : std::string(); });
    RegistryScope scope;
    scope.Usage("cicha", [](TUniConnection*, int32_t) { return std::string(); });
    EXPECT_EQ(Store->PersonUsageText(7), "listy płac");
    scope.Usage("wnioski", [this](TUniConnection* connection, int32_t id) {
        EXPECT_EQ(connection, &Db);
        return "wnioski urlopowe (" + std::to_string(id) + ")";
    });
    EXPECT_EQ(Store->PersonUsageText(7), "listy płac, wnioski urlopowe (7)");
    EXPECT_EQ(Store->PersonUsageText(8), "wnioski urlopowe (8)");
}

TEST_F(CivilContractFrame, JoinedWriteIsUndoneByTheOwnersRollback) {
    TContractPerson person = Saved(Nowak());
    // The caller's transaction is open, so the delete and the settings save join it, and the
    // caller's rollback undoes both.
    Db.StartTransaction();
    Store->DeletePerson(person.Id);
    TContractPayerSettings settings = TContractPayerSettings::Make(1);
    Store->SavePayerSettings(settings, "anna");
    EXPECT_TRUE(Db.InTransaction()) << "the store neither commits nor ends a transaction it joined";
    Db.Rollback();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_wykonawca"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_platnik"), 0);
}

TEST_F(CivilContractFrame, OwnTransactionIsRolledBackWhenAStatementFails) {
    TContractPerson person = Saved(Nowak());
    // The person's statement row makes the delete remove statements first. The failing person
    // delete rolls back the store's own transaction, including the statements' delete.
    Exec("INSERT INTO umowa_oswiadczenie (id_umowa_wykonawca, obowiazuje_od) VALUES (" + std::to_string(person.Id) +
         ", '2025-01-01 00:00:00')");
    FailOn("DELETE", "umowa_wykonawca");
    EXPECT_THROW(Store->DeletePerson(person.Id), EDatabaseError);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_oswiadczenie"), 1) << "the statements' delete went back too";
}

namespace {

// The conveniences the store operations share, opened up for the test.
class OpenRepository : public TCivilContractRepository {
public:
    using TCivilContractRepository::CompanyOf;
    using TCivilContractRepository::TCivilContractRepository;
    using TCivilContractRepository::Today;
};

}  // namespace

TEST_F(CivilContractFrame, CompanyOfAndTodayComeFromTheRegisterAndTheClock) {
    // CompanyOf reads company 2 from the register and refuses an unknown id with a text naming it.
    // Today is the clock's day, 10 March 2025.
    OpenRepository repository(&Db, nullptr);
    repository.SetClock([this] { return Time; });
    EXPECT_EQ(repository.CompanyOf(2).ShortName, "Beta");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { repository.CompanyOf(42); }), "Nie znaleziono firmy (id 42).");
    EXPECT_EQ(repository.Today(), EncodeDate(2025, 3, 10));
}
