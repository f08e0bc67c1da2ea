// The frame of the payroll repository: construction and its refusals, the process-wide registries and
// slots, the daily norm, the ledger month lock and its approval warning, the provider components, the clock
// shared with the person register, and the statement and transaction routines.
#include "PayrollStoreDb.h"
#include "foundation/uStoreQuery.h"

namespace {

// The protected routines, as the repository's own operations use them.
class TPayrollProbe : public TPayrollRepository {
public:
    using TPayrollRepository::TPayrollRepository;
    using TPayrollRepository::InsertAndGetId;
    using TPayrollRepository::InsertIdClause;
    using TPayrollRepository::ReadDate;
    using TPayrollRepository::RunInTransaction;
    using TPayrollRepository::Today;
};

// Empties every registry and slot a test fills, also when it fails.
class PayrollRegistries : public ::testing::Test {
protected:
    // The registries are process-wide, so every test's entries are removed even after a failure.
    // Otherwise they would leak into later tests.
    void TearDown() override {
        for (const auto& item : TPayrollRepository::ComponentProviders())
            TPayrollRepository::UnregisterComponentProvider(item.Name);
        for (const auto& item : TPayrollRepository::ItemWarningProviders())
            TPayrollRepository::UnregisterItemWarningProvider(item.Name);
        for (const auto& item : TPayrollRepository::PayrollLedgerLockChecks())
            TPayrollRepository::UnregisterPayrollLedgerLockCheck(item.Name);
        // An empty function empties the daily-norm slot.
        TPayrollRepository::RegisterDailyNormProvider({});
    }
};

// A warning provider that ignores its arguments and always returns the one given line.
TPayrollItemWarningProvider Warning(const std::string& text) {
    return [text](TPayrollRepository&, const TPayrollItem&, const TEmploymentContract&) {
        return std::vector<std::string>{text};
    };
}

// Joins the names in bracket form, so a single comparison checks both content and order.
std::string Names(const std::vector<TPayrollItemWarningProviderItem>& items) {
    std::string result;
    for (const auto& item : items) result += "[" + item.Name + "]";
    return result;
}

class PayrollFrame : public PayrollStoreDb {
protected:
    // Removes component providers, ledger lock checks and the daily-norm provider before the base
    // database teardown. Warning providers are not touched here.
    void TearDown() override {
        for (const auto& item : TPayrollRepository::ComponentProviders())
            TPayrollRepository::UnregisterComponentProvider(item.Name);
        for (const auto& item : TPayrollRepository::PayrollLedgerLockChecks())
            TPayrollRepository::UnregisterPayrollLedgerLockCheck(item.Name);
        TPayrollRepository::RegisterDailyNormProvider({});
        PayrollStoreDb::TearDown();
    }
    // A check that always reports the given month as closed, under the label "Księga FK".
    static TPayrollLedgerLockCheck Lock(int year, int month) {
        return [year, month](TUniConnection*, const TPayroll&, TPayrollLedgerAction) {
            return TLedgerMonthLock::Make(year, month, "Księga FK");
        };
    }
};

}  // namespace

// A null connection raises EArgumentNilException. An unsupported provider raises EPayrollError
// naming it. Names match without regard to case but otherwise exactly, so " SQLite", "SQLServer"
// and "SQL Server Compact" are refused.
TEST(PayrollRepositorySetUp, ConnectionAndProviderAreChecked) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TPayrollRepository(nullptr, nullptr, nullptr); }),
              "Repozytorium Mervish wymaga połączenia z bazą danych.");
    TUniConnection postgres;
    postgres.SetProviderName("PostgreSQL");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { TPayrollRepository(&postgres, nullptr, nullptr); }),
              "Moduł Mervish jest obsługiwany w bazach SQL Server i SQLite (wybrano: PostgreSQL).");
    for (const char* provider : {"sqlite", "SQL SERVER", "sql server"}) {
        TUniConnection connection;
        connection.SetProviderName(provider);
        // The connections are never opened. Only the provider name is checked.
        EXPECT_NO_THROW(TPayrollRepository(&connection, nullptr, nullptr)) << provider;
    }
    for (const char* provider : {"SQLite", "SQL Server", "sQlItE"})
        EXPECT_TRUE(TPayrollRepository::IsSupportedProvider(provider)) << provider;
    for (const char* provider : {"", "PostgreSQL", "SQL Server Compact", " SQLite", "SQLServer"})
        EXPECT_FALSE(TPayrollRepository::IsSupportedProvider(provider)) << provider;
}

// Keys match without regard to case. "ZFSS" takes over the slot of "zfss" and keeps the first
// spelling and position. Nothing is trimmed, so " zfss" is a key of its own.
TEST_F(PayrollRegistries, AKeyInAnotherCaseReplacesInPlaceAndABlankPrefixIsAnotherKey) {
    TPayrollRepository::RegisterItemWarningProvider("zfss", Warning("pierwszy"));
    TPayrollRepository::RegisterItemWarningProvider("inny", Warning("inny"));
    TPayrollRepository::RegisterItemWarningProvider("ZFSS", Warning("drugi"));
    TPayrollRepository::RegisterItemWarningProvider(" zfss", Warning("trzeci"));
    auto items = TPayrollRepository::ItemWarningProviders();
    ASSERT_EQ(Names(items), "[zfss][inny][ zfss]");
    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    TPayrollRepository repository(&sqlite, nullptr, nullptr);
    // items[0] still carries the name "zfss", but its function is the one registered as "ZFSS".
    EXPECT_EQ(items[0].Entry(repository, TPayrollItem(), TEmploymentContract()), std::vector<std::string>{"drugi"});

    // Removing also ignores case. Removing an unknown name changes nothing.
    TPayrollRepository::UnregisterItemWarningProvider("ZFSS");
    EXPECT_EQ(Names(TPayrollRepository::ItemWarningProviders()), "[inny][ zfss]");
    TPayrollRepository::UnregisterItemWarningProvider("nieznany");
    EXPECT_EQ(Names(TPayrollRepository::ItemWarningProviders()), "[inny][ zfss]");
}

// Names that are empty or only whitespace (tab included) and empty functions are refused with
// EPayrollError. Nothing is registered or replaced when this happens.
TEST_F(PayrollRegistries, BlankKeysAndMissingFunctionsAreRefusedAndChangeNothing) {
    const TPayrollComponentProvider component = [](TPayrollRepository&, const TPayrollItem&,
                                                   const TEmploymentContract&, bool) {
        return std::vector<TPayComponent>();
    };
    TPayrollRepository::RegisterComponentProvider("premie", component);
    struct TCase {
        std::function<void()> Call;
        const char* Message;
    };
    const TCase cases[] = {
        {[&] { TPayrollRepository::RegisterComponentProvider("  ", component); },
         "Dostawca składników listy płac bez nazwy."},
        {[] { TPayrollRepository::RegisterComponentProvider("premie", {}); },
         "Dostawca składników listy płac premie bez funkcji."},
        {[] { TPayrollRepository::RegisterItemWarningProvider("", Warning("x")); }, "Dostawca uwag listy płac bez nazwy."},
        {[] { TPayrollRepository::RegisterItemWarningProvider(" zfss ", {}); },
         "Dostawca uwag listy płac  zfss  bez funkcji."},
        {[] { TPayrollRepository::RegisterPayrollLedgerLockCheck("\t", {}); }, "Sprawdzenie księgi list płac bez nazwy."},
        {[] { TPayrollRepository::RegisterPayrollLedgerLockCheck("FK", {}); },
         "Sprawdzenie księgi list płac FK bez funkcji."},
    };
    // For "\t" with no function the message is about the name, so the name is checked first. The "
    // zfss " message keeps the untrimmed name.
    for (const TCase& c : cases) EXPECT_EQ(ErrorOf<EPayrollError>(c.Call), c.Message);
    ASSERT_EQ(TPayrollRepository::ComponentProviders().size(), 1u);
    // The refused "premie" with no function left the earlier "premie" entry and its function in
    // place.
    EXPECT_TRUE(TPayrollRepository::ComponentProviders()[0].Entry);
    EXPECT_TRUE(TPayrollRepository::ItemWarningProviders().empty());
    EXPECT_TRUE(TPayrollRepository::PayrollLedgerLockChecks().empty());
}

// RegisterLeaveRules sets its three slots in one call. A {} argument empties its slot, and a later
// call replaces every slot.
TEST_F(PayrollRegistries, SingleSlotsAreReplacedAndEmptiedByTheLastCall) {
    EXPECT_FALSE(TPayrollRepository::BreastfeedingProvider());
    EXPECT_FALSE(TPayrollRepository::LeaveEquivalentRule());
    TPayrollRepository::RegisterLeaveRules([](TPayrollRepository&, const TEmploymentContract&, TLeaveContract&) {},
                                           [](TPayrollRepository&, int32_t, std::vector<TAbsenceDay>&) {},
                                           {});
    EXPECT_TRUE(TPayrollRepository::LeaveContractRule());
    EXPECT_TRUE(TPayrollRepository::LeavePayRule());
    EXPECT_FALSE(TPayrollRepository::LeaveEquivalentRule());
    TPayrollRepository::RegisterLeaveRules({}, {}, {});
    EXPECT_FALSE(TPayrollRepository::LeaveContractRule());
    EXPECT_FALSE(TPayrollRepository::LeavePayRule());
}

// Without a provider the norm is 0. With one, only answers from 0 to 479 are kept. For example,
// 479 gives 479, while 480, 600 and -1 all give 0.
TEST_F(PayrollFrame, DailyNormKeepsOnlyShorterNormsAndSkipsTheProviderForNoContract) {
    EXPECT_EQ(Payroll->DailyNormMinutes(5, 45000), 0);  // no provider
    int answer = 0;
    std::vector<std::pair<int32_t, TDate>> asked;
    TPayrollRepository::RegisterDailyNormProvider([&](TPayrollRepository& repository, int32_t contract, TDate day) {
        EXPECT_EQ(&repository, Payroll.get());
        asked.emplace_back(contract, day);
        return answer;
    });
    const struct {
        int Answer;
        int Expected;
    } cases[] = {{480, 0}, {600, 0}, {-1, 0}, {479, 479}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        answer = c.Answer;
        EXPECT_EQ(Payroll->DailyNormMinutes(7, EncodeDateTime(2025, 3, 10, 18, 45, 0, 0)), c.Expected) << c.Answer;
    }
    ASSERT_EQ(asked.size(), std::size(cases));
    // The day was passed with 18:45 as its time, but the provider gets only the date.
    EXPECT_EQ(asked[0], std::make_pair(7, EncodeDate(2025, 3, 10)));  // the time of day is cut off
    answer = 300;
    // Contract 0 gives 0 without asking the provider, since asked does not grow.
    EXPECT_EQ(Payroll->DailyNormMinutes(0, EncodeDate(2025, 3, 10)), 0);
    EXPECT_EQ(asked.size(), std::size(cases));
}

// Checks run in registration order and the first closed month wins. "otwarta" returns month 0,
// which counts as open, so "zamknieta" decides 02/2025. PayrollApproveWarning asks the checks
// again with plaApprove and turns the lock into a message.
TEST_F(PayrollFrame, LedgerLockTakesTheFirstClosedMonthAndTheWarningNeverRaises) {
    TPayroll payroll = TPayroll::Make(1, 2025, 3);
    EXPECT_FALSE(Payroll->PayrollLedgerLock(payroll, plaUnapprove).IsLocked());
    // With no checks registered there is no lock and the warning is empty.
    EXPECT_EQ(Payroll->PayrollApproveWarning(payroll), "");

    std::vector<TPayrollLedgerAction> actions;
    TPayrollRepository::RegisterPayrollLedgerLockCheck("otwarta", [&](TUniConnection* connection, const TPayroll& p,
                                                                      TPayrollLedgerAction action) {
        EXPECT_EQ(connection, &Db);
        EXPECT_EQ(p.Month, 3);
        actions.push_back(action);
        return TLedgerMonthLock::Make(2025, 0, "pusta");
    });
    TPayrollRepository::RegisterPayrollLedgerLockCheck("zamknieta", Lock(2025, 2));
    TPayrollRepository::RegisterPayrollLedgerLockCheck("trzecia", Lock(2025, 1));
    const TLedgerMonthLock lock = Payroll->PayrollLedgerLock(payroll, plaUnapprove);
    EXPECT_EQ(lock.Year, 2025);
    EXPECT_EQ(lock.Month, 2);
    EXPECT_EQ(Payroll->PayrollApproveWarning(payroll),
              "Miesiąc 02/2025 Księga FK jest zamknięty - lista płac nie trafi do Księga FK, dopóki nie otworzysz "
              "miesiąca.");
    // The open check saw one call per operation: the lock asked with plaUnapprove, and the warning
    // with plaApprove.
    EXPECT_EQ(actions, (std::vector<TPayrollLedgerAction>{plaUnapprove, plaApprove}));

    // Because keys ignore case, this replaces "otwarta" in its first place, so the failing check
    // runs before the others.
    TPayrollRepository::RegisterPayrollLedgerLockCheck("OTWARTA", [](TUniConnection*, const TPayroll&,
                                                                     TPayrollLedgerAction) -> TLedgerMonthLock {
        throw EDatabaseError("awaria");
    });
    // PayrollLedgerLock lets the check's error through, while PayrollApproveWarning catches it and
    // reports it in its text.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { Payroll->PayrollLedgerLock(payroll, plaUnapprove); }), "awaria");
    EXPECT_EQ(Payroll->PayrollApproveWarning(payroll),
              "Nie sprawdzono, czy miesiąc księgi listy płac jest otwarty: awaria");
}

TEST_F(PayrollFrame, ProviderComponentsJoinEveryProvidersComponentsInOrder) {
    TPayrollItem item;
    item.Id = 11;
    // With no providers the result is empty.
    EXPECT_TRUE(Payroll->ProviderComponents(item, TEmploymentContract(), true).empty());
    const auto named = [](std::vector<std::string> names) {
        return [names](TPayrollRepository&, const TPayrollItem& i, const TEmploymentContract&, bool main) {
            std::vector<TPayComponent> result;
            for (const std::string& name : names) {
                TPayComponent component;
                component.Name = name + (main ? "+" : "-") + std::to_string(i.Id);
                result.push_back(component);
            }
            return result;
        };
    };
    TPayrollRepository::RegisterComponentProvider("premie", named({"a", "b"}));
    TPayrollRepository::RegisterComponentProvider("nagrody", named({"c"}));
    std::string names;
    for (const TPayComponent& c : Payroll->ProviderComponents(item, TEmploymentContract(), true)) names += c.Name + " ";
    // Components are joined in provider registration order, and each provider's own order is kept.
    // The item and the main flag reach every provider.
    EXPECT_EQ(names, "a+11 b+11 c+11 ");
    EXPECT_EQ(Payroll->ProviderComponents(item, TEmploymentContract(), false).at(2).Name, "c-11");
}

TEST_F(PayrollFrame, TheClockIsSharedWithThePersonRegisterAtEveryCall) {
    // The person register reads the repository's clock at each call, so a change to Time is seen
    // at once, and so is a later SetClock.
    EXPECT_EQ(Payroll->Persons().Clock()(), Time);
    Time = EncodeDateTime(2026, 1, 2, 3, 4, 5, 0);
    EXPECT_EQ(Payroll->Persons().Clock()(), Time);
    const TDateTime fixed = EncodeDateTime(2024, 12, 31, 23, 0, 0, 0);
    Payroll->SetClock([fixed] { return fixed; });
    EXPECT_EQ(Payroll->Persons().Clock()(), fixed);
    // Both repositories share one company register and the same connection.
    EXPECT_EQ(&Payroll->Companies(), &Payroll->Persons().Companies());
    EXPECT_EQ(Payroll->Connection(), &Db);
}

TEST_F(PayrollFrame, StatementRoutinesBindNullsAndReadWholeDays) {
    TPayrollProbe probe(&Db, nullptr, nullptr);
    probe.SetClock([] { return EncodeDateTime(2025, 5, 6, 7, 8, 9, 0); });
    // Today drops the time of the clock.
    EXPECT_EQ(probe.Today(), EncodeDate(2025, 5, 6));
    // Empty on SQLite. On SQL Server it is " OUTPUT INSERTED.id", placed between the column list
    // and VALUES.
    EXPECT_EQ(probe.InsertIdClause(), "");
    const int64_t person = AddPerson();
    const auto insert = [&](const std::string& reason, TDateTime day) {
        return probe.InsertAndGetId(
            "INSERT INTO urlop_korekta (id_firma, id_umowa_wykonawca, rok, godziny, opis, data_utworzenia)" +
                std::string(probe.InsertIdClause()) + " VALUES (1, :osoba, 2025, :godziny, :opis, :dzien)",
            {StoreQuery::Int("osoba", person), StoreQuery::Currency("godziny", Money::FromUnits(80050)),
             StoreQuery::TextOrNull("opis", reason), StoreQuery::Date("dzien", day)});
    };
    // TextOrNull turns an empty text into NULL, and Date turns 0 into NULL.
    const int32_t empty = insert("", 0);
    const int32_t blanks = insert("  ", EncodeDateTime(2025, 3, 10, 14, 0, 0, 0));
    // The ids come back from InsertAndGetId in insertion order.
    EXPECT_EQ(blanks, empty + 1);
    EXPECT_EQ(Text("SELECT opis FROM urlop_korekta WHERE id = " + std::to_string(empty)), "<null>");
    EXPECT_EQ(Text("SELECT data_utworzenia FROM urlop_korekta WHERE id = " + std::to_string(empty)), "<null>");
    // Whitespace is stored as given, not as NULL.
    EXPECT_EQ(Text("SELECT opis FROM urlop_korekta WHERE id = " + std::to_string(blanks)), "  ");
    auto hours = StoreQuery::Open(&Db, "SELECT godziny FROM urlop_korekta WHERE id = " + std::to_string(blanks));
    // The stored 80050 units come back as 80100, rounded to the column's two decimals.
    EXPECT_EQ(StoreQuery::MoneyField(*hours, "godziny"), Money::FromUnits(80100));  // the column keeps two decimals

    auto query = StoreQuery::Open(&Db, "SELECT data_utworzenia FROM urlop_korekta ORDER BY id");
    // A NULL date reads as 0, and the 14:00 value below reads as the whole day.
    EXPECT_EQ(TPayrollProbe::ReadDate(*query, "data_utworzenia"), 0);
    query->Next();
    EXPECT_EQ(TPayrollProbe::ReadDate(*query, "data_utworzenia"), EncodeDate(2025, 3, 10));

    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    EXPECT_EQ(TPayrollProbe(&mssql, nullptr, nullptr).InsertIdClause(), " OUTPUT INSERTED.id");
}

// With no transaction open, RunInTransaction starts one, commits it, or rolls it back and rethrows
// on error. Inside an open transaction it only runs the procedure and lets errors through.
TEST_F(PayrollFrame, RunInTransactionJoinsAnOpenOneAndOwnsItsOwn) {
    TPayrollProbe probe(&Db, nullptr, nullptr);
    const int64_t person = AddPerson();
    const std::string add = "INSERT INTO urlop_korekta (id_firma, id_umowa_wykonawca, rok) VALUES (1, " +
                            std::to_string(person) + ", ";
    // Owned: committed, or rolled back with nothing written when the procedure raises.
    probe.RunInTransaction([&] { Exec(add + "2024)"); });
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(ErrorOf<EPayrollError>([&] {
                  probe.RunInTransaction([&] {
                      Exec(add + "2025)");
                      throw EPayrollError("odmowa");
                  });
              }),
              "odmowa");
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Text("SELECT group_concat(rok) FROM urlop_korekta"), "2024");

    // Joined: neither committed nor rolled back here; the owner decides.
    Db.StartTransaction();
    probe.RunInTransaction([&] { Exec(add + "2026)"); });
    EXPECT_TRUE(Db.InTransaction());
    EXPECT_EQ(ErrorOf<EPayrollError>([&] {
                  probe.RunInTransaction([&] {
                      Exec(add + "2027)");
                      throw EPayrollError("odmowa");
                  });
              }),
              "odmowa");
    EXPECT_TRUE(Db.InTransaction());
    // 2024 was committed earlier, and 2026 and 2027 both sit in the open transaction even though
    // the 2027 call raised.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM urlop_korekta"), 3);
    Db.Rollback();
    // The owner's rollback removes both joined rows, leaving only 2024.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM urlop_korekta"), 1);
}
