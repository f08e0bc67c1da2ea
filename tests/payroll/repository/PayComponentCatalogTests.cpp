// The contracts' fixed pay components read with their dictionary entries: the fields and flags, the
// order, validity by day and month, the month's converted components, deletion, and a database without
// the tables.
#include "PayrollStoreDb.h"
#include "core/Format.h"
#include "payroll/repository/uPayComponentCatalog.h"

namespace {

class PayComponentCatalog : public PayrollStoreDb {
protected:
    // Contract 1 runs from 1 June 2024 to 10 March 2025; later tests rely on that end date.
    // FindContract loads it so that ComponentsForMonth receives a stored contract.
    void SetUp() override {
        PayrollStoreDb::SetUp();
        Person = static_cast<int32_t>(AddPerson());
        Exec(Format("INSERT INTO umowa_o_prace (id, id_firma, id_umowa_wykonawca, numer, rodzaj, data_zawarcia, "
                    "data_rozpoczecia, data_zakonczenia, stanowisko, sposob_wynagrodzenia) VALUES (1, 1, %d, "
                    "'UP/1/2025', 3, '2024-06-01 00:00:00', '2024-06-01 00:00:00', '2025-03-10 00:00:00', 'Referent', "
                    "1)",
                    Person));
        Contract = TEmploymentContract();
        ASSERT_TRUE(Payroll->FindContract(1, Contract));
    }
    // A dictionary entry of company 1 (kind code, flags staly, zus, pit, chorobowe) and its id.
    int32_t Template(const std::string& name, int kind, const std::string& flags = "0, 1, 1, 0") {
        Exec(Format("INSERT INTO mervish_skladnik (id_firma, nazwa, rodzaj, kwota, staly, zus, pit, chorobowe) "
                    "VALUES (1, '%s', %d, 99, %s)",
                    name, kind, flags));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // A component of contract 1; days "yyyy-mm-dd" or "" for unbounded.
    void Component(int32_t id, int32_t templateId, const std::string& amount, const std::string& from,
                   const std::string& to) {
        // An empty day becomes NULL, which stands for no bound on that side.
        auto day = [](const std::string& d) { return d.empty() ? std::string("NULL") : "'" + d + " 00:00:00'"; };
        Exec(Format("INSERT INTO umowa_o_prace_skladnik (id, id_umowa_o_prace, id_mervish_skladnik, kwota, data_od, "
                    "data_do) VALUES (%d, 1, %d, %s, %s, %s)",
                    id, templateId, amount, day(from), day(to)));
    }
    std::vector<TContractPayComponent> All() {
        // A WHERE fragment whose :id parameter is bound to 1, so it covers every component of
        // contract 1 in the catalog's own order.
        return TPayComponentCatalog::QueryContractComponents(&Db, "s.id_umowa_o_prace = :id", 1);
    }
    static std::string Ids(const std::vector<TContractPayComponent>& components) {
        std::string result;
        for (const auto& c : components) result += (result.empty() ? "" : ",") + std::to_string(c.Id);
        return result;
    }
    int32_t Person = 0;
    TEmploymentContract Contract;
};

TEST_F(PayComponentCatalog, ReadsTheComponentWithItsDictionaryEntry) {
    // Kind 3 reads back as pckAllowance, and the flags 1, 0, 1, 1 read back as Fixed, not Zus, Pit
    // and SicknessBase.
    const int32_t t = Template("Dodatek funkcyjny", 3, "1, 0, 1, 1");
    Component(4, t, "450.5", "2025-01-01", "2025-01-15");
    Exec("UPDATE umowa_o_prace_skladnik SET uwagi = 'u', utworzyl = 'ala', data_utworzenia = '2025-01-02 10:11:12', "
         "zmienil = 'ola', data_modyfikacji = '2025-01-03 13:14:15' WHERE id = 4");
    const std::vector<TContractPayComponent> all = All();
    ASSERT_EQ(all.size(), 1u);
    const TContractPayComponent& c = all[0];
    EXPECT_EQ(c.Id, 4);
    EXPECT_EQ(c.ContractId, 1);
    EXPECT_EQ(c.TemplateId, t);
    // The amount is the component's 450.5, not the dictionary's 99.
    EXPECT_EQ(c.Amount, Money::Parse("450.5"));
    EXPECT_EQ(c.ValidFrom, EncodeDate(2025, 1, 1));
    EXPECT_EQ(c.ValidTo, EncodeDate(2025, 1, 15));
    EXPECT_EQ(c.Notes, "u");
    EXPECT_EQ(c.CreatedBy, "ala");
    EXPECT_EQ(c.CreatedAt, EncodeDateTime(2025, 1, 2, 10, 11, 12, 0));
    EXPECT_EQ(c.ModifiedBy, "ola");
    EXPECT_EQ(c.ModifiedAt, EncodeDateTime(2025, 1, 3, 13, 14, 15, 0));
    EXPECT_EQ(c.CompanyId, 1);
    EXPECT_EQ(c.Name, "Dodatek funkcyjny");
    EXPECT_EQ(c.Kind, pckAllowance);
    EXPECT_TRUE(c.Fixed);
    EXPECT_FALSE(c.Zus);
    EXPECT_TRUE(c.Pit);
    EXPECT_TRUE(c.SicknessBase);

    // The conversion keeps the name, kind, amount, flags and validity, marks the result Auto, and
    // keeps the component's id as SourceId.
    const TPayrollContractComponent p = c.ToPayrollComponent();
    EXPECT_EQ(p.Component.Kind, pckAllowance);
    EXPECT_EQ(p.Component.Name, "Dodatek funkcyjny");
    EXPECT_EQ(p.Component.Amount, Money::Parse("450.5"));
    EXPECT_TRUE(p.Component.Fixed);
    EXPECT_FALSE(p.Component.Zus);
    EXPECT_TRUE(p.Component.Pit);
    EXPECT_TRUE(p.Component.SicknessBase);
    EXPECT_TRUE(p.Component.Auto);
    EXPECT_EQ(p.Component.SourceId, 4);
    EXPECT_EQ(p.ValidFrom, c.ValidFrom);
    EXPECT_EQ(p.ValidTo, c.ValidTo);
}

TEST_F(PayComponentCatalog, ValidityByDayAndPeriod) {
    TContractPayComponent half;
    half.ValidFrom = EncodeDate(2025, 1, 1);
    half.ValidTo = EncodeDate(2025, 1, 15);
    const TContractPayComponent always;
    struct Case {
        const TContractPayComponent* component;
        TDate from, to;
        bool overlaps;
    } cases[] = {
        {&half, EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31), true},
        {&half, EncodeDate(2025, 1, 15), EncodeDate(2025, 1, 15), true},
        {&half, EncodeDate(2025, 1, 16), EncodeDate(2025, 1, 16), false},
        {&half, EncodeDate(2024, 12, 1), EncodeDate(2024, 12, 31), false},
        {&half, EncodeDate(2024, 12, 31) + 0.75, EncodeDate(2024, 12, 31) + 0.75, false},  // a time of day is cut
        {&always, EncodeDate(1990, 1, 1), EncodeDate(1990, 1, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.component->Overlaps(c.from, c.to), c.overlaps) << FormatDateTime("yyyy-mm-dd", c.from);
    EXPECT_TRUE(half.ValidOn(EncodeDate(2025, 1, 15)));
    EXPECT_FALSE(half.ValidOn(EncodeDate(2025, 1, 16)));
    EXPECT_TRUE(always.ValidOn(EncodeDate(2099, 12, 31)));
}

TEST_F(PayComponentCatalog, SortsByNameIgnoringCaseThenStartThenId) {
    // Traced: 6 has no start, 3 and 5 share 1 January and go by id, and 2 starts in February; then
    // 4 and 1.
    const int32_t lower = Template("premia", 2);
    const int32_t upper = Template("Premia", 2);
    const int32_t accent = Template("Ścieżka", 5);
    const int32_t plain = Template("Sklep", 5);
    Component(1, accent, "1", "", "");
    Component(2, lower, "1", "2025-02-01", "");
    Component(3, upper, "1", "2025-01-01", "");
    Component(4, plain, "1", "", "");
    Component(5, lower, "1", "2025-01-01", "");
    Component(6, upper, "1", "", "");
    // "premia" and "Premia" are one name: by start (none first), then id; "Sklep" before "Ścieżka" in Polish.
    EXPECT_EQ(Ids(All()), "6,3,5,2,4,1");
}

TEST_F(PayComponentCatalog, ComponentsOfAMonthAndOfADay) {
    const int32_t bonus = Template("Premia stała", 2);
    const int32_t other = Template("Dodatek", 5);
    Component(1, bonus, "300", "2025-01-01", "2025-01-15");
    // Since 1 April is past the contract's end, ComponentsOn still returns this component, while
    // ComponentsForMonth gives nothing for March.
    Component(2, other, "100", "2025-03-11", "");  // after the contract's end on 10 March
    Component(3, other, "200", "", "2024-12-31");
    auto sources = [](const std::vector<TPayrollContractComponent>& components) {
        std::string result;
        for (const auto& c : components) result += "[" + std::to_string(c.Component.SourceId) + "]";
        return result;
    };
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, 2025, 1)), "[1]");
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, 2024, 12)), "[3]");
    // Component 2 starts on 11 March, after the contract ended on 10 March, so March's month gets
    // nothing.
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, 2025, 3)), "");
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, 2025, 4)), "");  // contract ended
    // ComponentsOn goes by the component's own days only; the last bound day, 15 January, is
    // included.
    EXPECT_EQ(Ids(TPayComponentCatalog::ComponentsOn(&Db, 1, EncodeDate(2025, 1, 15))), "1");
    EXPECT_EQ(Ids(TPayComponentCatalog::ComponentsOn(&Db, 1, EncodeDate(2025, 1, 16))), "");
    EXPECT_EQ(Ids(TPayComponentCatalog::ComponentsOn(&Db, 1, EncodeDate(2025, 4, 1))), "2");
    // Contract id 0 finds nothing.
    EXPECT_EQ(Ids(TPayComponentCatalog::ComponentsOn(&Db, 0, EncodeDate(2025, 1, 1))), "");

    TEmploymentContract unsaved = Contract;
    unsaved.Id = 0;
    // An unsaved contract (id 0) and a null database both give an empty month.
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(&Db, unsaved, 2025, 1)), "");
    EXPECT_EQ(sources(TPayComponentCatalog::ComponentsForMonth(nullptr, Contract, 2025, 1)), "");

    // Only the contract's components go; the two dictionary entries remain.
    TPayComponentCatalog::DeleteContractComponents(&Db, 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace_skladnik"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM mervish_skladnik"), 2);  // the dictionary stays
}

TEST_F(PayComponentCatalog, AnImpossibleMonthAsksTheDatabaseNothing) {
    Exec("DROP TABLE umowa_o_prace_skladnik");
    // Had any month been queried, the read of this view would fail, so an empty result with no
    // throw shows the catalog returned before asking.
    Exec("CREATE VIEW umowa_o_prace_skladnik AS SELECT 1 / 0 AS x");  // TableExists finds it; any read fails
    // Months 13, 0 and -1, and year 0, are each rejected before any read.
    for (const auto& [year, month] : {std::pair{2025, 13}, {2025, 0}, {0, 1}, {2025, -1}})
        EXPECT_TRUE(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, year, month).empty()) << year << month;
}

TEST_F(PayComponentCatalog, WithoutTheTableNothingIsReadAndDeletingSucceeds) {
    Exec("DROP TABLE umowa_o_prace_skladnik");
    // With the table gone, reads give empty lists and the delete does not throw.
    EXPECT_TRUE(TPayComponentCatalog::ComponentsForMonth(&Db, Contract, 2025, 1).empty());
    EXPECT_TRUE(TPayComponentCatalog::ComponentsOn(&Db, 1, EncodeDate(2025, 1, 1)).empty());
    EXPECT_NO_THROW(TPayComponentCatalog::DeleteContractComponents(&Db, 1));
}

}  // namespace
