// The holiday benefit: the two tables of its schema step with the keys and checks they enforce, and the
// benefit rows (seeded as SQL, nothing writes them) as pay components of recalculated payroll items: bound to
// a list or unbound to the main item of the grant contract in its pay month, the component's fields, and
// rows that give nothing.
#include <gmock/gmock.h>

#include <mutex>

#include "GrantPayComponentDb.h"
#include "payroll/benefits/uHolidayBenefit.h"

namespace {

// Expected description of step 25 of module "Place" as recorded in wersja_bazy;
// StepCreatesBothTablesWhoseKeysAndChecksRefuse compares it character for character, so any change
// to the registered text must be made here too.
const char* const HolidayStep = "Mervish: świadczenie urlopowe pracodawcy bez ZFŚS";

// Fixture whose database carries the holiday-benefit step. For each test it swaps the
// holiday-benefit grant builder into the payroll repository and puts the earlier builders back
// afterwards. It also seeds one person with an employment contract from 2020-01-01, which the
// tests treat as the grant contract.
class HolidayBenefits : public GrantPayComponentDb {
protected:
    void SetUp() override {
        // Registration runs once per process because registering the step into the same migrator
        // again throws EDbMigration, as the last check of HolidayBenefitTablesText shows; it comes
        // before the base SetUp so the database built there already has step 25.
        static std::once_flag once;
        std::call_once(once, [] { RegisterHolidayBenefitMigrations(TDbMigrator::Global()); });
        GrantPayComponentDb::SetUp();
        // The repository's builders are process-wide, so the previous set is kept here for
        // TearDown; without it later tests would keep running the holiday builder.
        FSlot = TPayrollRepository::GrantBuilders();
        // A copy with only its HolidayBenefit slot replaced, so every other grant builder stays as
        // it was registered.
        TPayrollGrantBuilders builders = FSlot;
        builders.HolidayBenefit = HolidayBenefitComponentsForItem;
        TPayrollRepository::RegisterGrantBuilders(builders);
        Nowak = Person();
        Contract = EmploymentContract(Nowak, {D(2020, 1, 1)});
    }
    void TearDown() override {
        // Restored before the base TearDown, so the swap never outlives the test even though the
        // database is released after it.
        TPayrollRepository::RegisterGrantBuilders(FSlot);
        GrantPayComponentDb::TearDown();
    }

    // A benefit row of company 1 for the person and year, paid in the pay month or on the list (0: none).
    int Benefit(int person, int year, const char* amount, int payYear, int payMonth, int list) {
        // The leave starts on 14 July of the benefit year and the amount goes in as raw SQL text,
        // so "0" and "1500.00" reach the column verbatim. A list id of 0 leaves the row unbound.
        // Each row holds a new person-year pair, because uq_swiadczenie_urlopowe_osoba_rok allows
        // one row per person and year.
        Exec(
            Format("INSERT INTO swiadczenie_urlopowe (id_firma, id_umowa_wykonawca, rok, urlop_od, kwota, "
                   "rok_wyplaty, "
                   "miesiac_wyplaty, id_lista_plac) VALUES (1, %d, %d, '%d-07-14 00:00:00', %s, %d, %d, %d)",
                   person, year, year, std::string(amount), payYear, payMonth, list));
        // The new row's id, which the expectations use as the component's id_zrodla.
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // The item's holiday-benefit components as "rodzaj|nazwa|kwota|id_zrodla|" followed by the flags staly,
    // zus, pit, chorobowe, z_umowy, bez_wyplaty and zfss_zwolnienie.
    std::string Granted(int item) {
        // group_concat over no rows yields NULL, so coalesce turns "no component" into an empty
        // string. Only kind 18 is read. The seven flags are joined with no separator, so "0010000"
        // means only pit is set. For example, a 1500.00 row gives "18|Świadczenie urlopowe za 2025
        // r.|1500|<row id>|0010000".
        return Text(
            Format("SELECT coalesce(group_concat(r, '; '), '') FROM (SELECT rodzaj || '|' || nazwa || '|' || "
                   "kwota || '|' || id_zrodla || '|' || staly || zus || pit || chorobowe || z_umowy || "
                   "bez_wyplaty || zfss_zwolnienie AS r FROM lista_plac_skladnik WHERE "
                   "id_lista_plac_pozycja = %d AND rodzaj = 18 ORDER BY id_zrodla)",
                   item));
    }
    // An item that was never stored, carrying only its list, period and pay date; it lets the
    // builder be called directly without a recalculation.
    TPayrollItem ItemFor(int list, int year, int month, TDate paid) {
        TPayrollItem item;
        item.PayrollId = list;
        item.Year = year;
        item.Month = month;
        item.PaymentDate = paid;
        return item;
    }

    int Nowak = 0;
    int Contract = 0;

private:
    // The grant builders registered before this test, reinstated in TearDown.
    TPayrollGrantBuilders FSlot;
};

TEST_F(HolidayBenefits, BoundRowLandsOnItsListsItemTaxedAndFreeOfContributions) {
    // Two lists with one whole-month item each for the grant contract, so the test can tell the
    // list a row names apart from its pay month.
    const int july = List("LP/7/2025", 2025, 7, D(2025, 7, 31));
    const int august = List("LP/8/2025", 2025, 8, D(2025, 8, 29));
    const int julyItem = ItemOn(july, Contract, 2025, 7);
    const int augustItem = ItemOn(august, Contract, 2025, 8);
    // Its pay month is July, but the list it names is the August one.
    const int benefit = Benefit(Nowak, 2025, "1500.00", 2025, 7, august);
    // Recalculating rebuilds the person's items, and this is where the registered holiday builder
    // adds its components.
    Reads->RecalculatePerson(Nowak, 0, true);

    // The bound row lands on the item of the list it names, whatever its pay month says. It is
    // taxed (only pit is set), and its amount equals the difference checked below.
    EXPECT_EQ(Granted(augustItem), Format("18|Świadczenie urlopowe za 2025 r.|1500|%d|0010000", benefit));
    EXPECT_EQ(Granted(julyItem), "");
    // In gross pay and the tax base, not in the contribution bases.
    EXPECT_EQ(
        Text(Format("SELECT brutto - podstawa_emerytalna FROM lista_plac_pozycja WHERE id = %d", augustItem)),
        "1500");

    // A row of no amount gives no component.
    Exec(Format("UPDATE swiadczenie_urlopowe SET kwota = 0 WHERE id = %d", benefit));
    // After the amount is zeroed, recalculating again leaves no component and restores the bases.
    // So components are rebuilt on every recalculation rather than added to the ones already
    // there.
    Reads->RecalculatePerson(Nowak, 0, true);
    EXPECT_EQ(Granted(augustItem), "");
    EXPECT_EQ(
        Text(Format("SELECT brutto - podstawa_emerytalna FROM lista_plac_pozycja WHERE id = %d", augustItem)),
        "0");
}

TEST_F(HolidayBenefits, UnboundRowsLandOnlyOnTheMainItemOfTheGrantContractInTheirPayMonth) {
    // A second, later contract of the person in force in July too: it is not the grant contract.
    const int second = EmploymentContract(Nowak, {D(2023, 1, 1)});
    const int june = List("LP/6/2025", 2025, 6, D(2025, 6, 30));
    const int july = List("LP/7/2025", 2025, 7, D(2025, 7, 31));
    // A second July list (paid in August) that also holds an item of the grant contract. The
    // expectations show unbound rows go to just one of that contract's July items, the one on
    // LP/7/2025, and not to this one.
    const int julyLater = List("LP/9/2025", 2025, 7, D(2025, 8, 5));
    const int juneItem = ItemOn(june, Contract, 2025, 6);
    const int main = ItemOn(july, Contract, 2025, 7);
    const int secondItem = ItemOn(july, second, 2025, 7);
    const int laterItem = ItemOn(julyLater, Contract, 2025, 7);
    // One row per person and year: the years tell the rows apart.
    const int unbound = Benefit(Nowak, 2025, "1500.00", 2025, 7, 0);
    const int gone = Benefit(Nowak, 2024, "200.00", 2025, 7, 999);  // its list no longer exists
    // A zero-amount row for 2023, which must give no component anywhere.
    Benefit(Nowak, 2023, "0", 2025, 7, 0);
    const int forJune = Benefit(Nowak, 2022, "100.00", 2025, 6, 0);
    Benefit(Nowak, 2021, "300.00", 2025, 8, 0);  // no list of August
    Reads->RecalculatePerson(Nowak, 0, true);

    // The main item collects the unbound 2025 row and the 2024 row whose list is missing, sorted
    // by id_zrodla, that is, by insertion order. The zero row and the August row do not appear.
    EXPECT_EQ(Granted(main),
              Format("18|Świadczenie urlopowe za 2025 r.|1500|%d|0010000; 18|Świadczenie urlopowe za "
                     "2024 r.|200|%d|0010000",
                     unbound, gone));
    EXPECT_EQ(Granted(laterItem), "");
    EXPECT_EQ(Granted(secondItem), "");
    // Unbound rows follow their own pay month: the June row lands on the June item, not on a July
    // one.
    EXPECT_EQ(Granted(juneItem), Format("18|Świadczenie urlopowe za 2022 r.|100|%d|0010000", forJune));
}

TEST_F(HolidayBenefits, BuilderBindsNothingToAnUnstoredItemAndUnboundRowsOnlyToTheMainItem) {
    const int july = List("LP/7/2025", 2025, 7, D(2025, 7, 31));
    Benefit(Nowak, 2025, "1500.00", 2025, 7, july);
    Benefit(Nowak, 2024, "200.00", 2025, 7, 0);
    const TEmploymentContract contract = StoredContract(Contract);
    // Runs the builder straight on an item and a contract, with the main-item flag passed through,
    // and keeps only the component names.
    const auto names = [&](const TPayrollItem& item, const TEmploymentContract& c, bool main) {
        std::vector<std::string> result;
        for (const TPayComponent& component : HolidayBenefitComponentsForItem(*Reads, item, c, main))
            result.push_back(component.Name);
        return result;
    };
    using testing::ElementsAre;
    TPayrollItem item = ItemFor(july, 2025, 7, D(2025, 7, 31));
    // The flag is false, so only the row bound to the item's list counts; the unbound 2024 row is
    // held back for the main item.
    EXPECT_THAT(names(item, contract, false), ElementsAre("Świadczenie urlopowe za 2025 r."));
    // As the main item it gets the bound row first and then the unbound one.
    EXPECT_THAT(names(item, contract, true),
                ElementsAre("Świadczenie urlopowe za 2025 r.", "Świadczenie urlopowe za 2024 r."));
    // With no list id, the bound row no longer matches, so only the unbound row is left, and only
    // for the main item.
    item.PayrollId = 0;
    EXPECT_THAT(names(item, contract, false), ElementsAre());
    EXPECT_THAT(names(item, contract, true), ElementsAre("Świadczenie urlopowe za 2024 r."));

    // The item of a contract that is not the grant contract of the month gets nothing.
    const TEmploymentContract later = StoredContract(EmploymentContract(Nowak, {D(2024, 1, 1)}));
    item.PayrollId = july;
    // Even as the main item on the right list, the contract from 2024 gets neither the bound nor
    // the unbound row.
    EXPECT_THAT(names(item, later, true), ElementsAre());

    // Without the table the calculation fails with the database's error.
    Exec("DROP TABLE swiadczenie_urlopowe");
    // The builder lets the database error through instead of returning an empty list.
    EXPECT_THROW(HolidayBenefitComponentsForItem(*Reads, item, contract, true), Exception);
}

TEST(HolidayBenefitComponent, NamedAfterTheYearRoundedToTheGroszAndTaxedOnly) {
    const struct {
        const char* Amount;
        const char* Rounded;
    } cases[] = {
        {"1500", "1500.0000"}, {"1500.005", "1500.0100"}, {"1499.9949", "1499.9900"}, {"0.005", "0.0100"}};
    for (const auto& c : cases) {
        THolidayBenefit benefit;
        benefit.Id = 42;
        benefit.Year = 2025;
        benefit.Amount = Money::Parse(c.Amount);
        benefit.PayrollId = 7;
        benefit.LeaveFrom = EncodeDate(2025, 7, 14);
        // PayrollId and LeaveFrom are set, but none of the fields checked below carries them; the
        // name comes from Year and SourceId from Id.
        const TPayComponent component = HolidayBenefitComponent(benefit);
        EXPECT_EQ(component.Amount.ToInvariantString(), c.Rounded) << c.Amount;
        EXPECT_EQ(component.Kind, pckHolidayBenefit);
        EXPECT_EQ(PayComponentKindCode(component.Kind), 18);
        EXPECT_EQ(component.Name, "Świadczenie urlopowe za 2025 r.");
        EXPECT_EQ(component.SourceId, 42);
        // Of all the flags only Pit is set, matching the "0010000" seen in the database.
        EXPECT_TRUE(component.Pit);
        EXPECT_FALSE(component.Fixed || component.Zus || component.SicknessBase || component.Auto ||
                     component.NoPayout || component.SocialExempt);
        // Id, ItemId and Order stay zero because the component is not yet attached to a stored
        // item.
        EXPECT_EQ(component.Id + component.ItemId + component.Order, 0);
        EXPECT_EQ(component.ForFrom + component.ForTo, 0);
        EXPECT_EQ(component.BonusPeriod, bnpNone);
    }
}

TEST(HolidayBenefitTablesText, SqlServerTextsAndTheStepUnderPlace) {
    TUniConnection mssql;
    mssql.SetProviderName("SQL Server");
    // The SQL Server key and money fragments are spliced into both expected statements; SQLite
    // gets a different key form, checked below.
    const std::string key = "id INT IDENTITY(1,1) NOT NULL PRIMARY KEY";
    const std::string money = " DECIMAL(18,2) DEFAULT 0 NOT NULL";
    EXPECT_THAT(
        HolidayBenefitTablesV25Sql(&mssql),
        testing::ElementsAre(
            "CREATE TABLE swiadczenie_urlopowe_ustawienia (" + key +
                ", id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, wyplaca SMALLINT DEFAULT 0 NOT NULL, "
                "kwota_etat" +
                money +
                ", zmienil NVARCHAR(100), data_modyfikacji DATETIME2, CONSTRAINT "
                "fk_swiadczenie_urlopowe_ust_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
                "uq_swiadczenie_urlopowe_ust UNIQUE (id_firma, rok))",
            "CREATE TABLE swiadczenie_urlopowe (" + key +
                ", id_firma INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT NULL, rok SMALLINT NOT NULL, "
                "urlop_od DATETIME2 NOT NULL, kwota" +
                money +
                ", rok_wyplaty SMALLINT NOT NULL, miesiac_wyplaty SMALLINT NOT NULL, id_lista_plac INTEGER "
                "DEFAULT 0 NOT NULL, uwagi NVARCHAR(500), utworzyl NVARCHAR(100), data_utworzenia DATETIME2, "
                "zmienil NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER DEFAULT 0 NOT NULL, "
                "CONSTRAINT fk_swiadczenie_urlopowe_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                "CONSTRAINT fk_swiadczenie_urlopowe_osoba FOREIGN KEY (id_umowa_wykonawca) REFERENCES "
                "umowa_wykonawca (id), CONSTRAINT uq_swiadczenie_urlopowe_osoba_rok UNIQUE "
                "(id_umowa_wykonawca, "
                "rok), CONSTRAINT ck_swiadczenie_urlopowe_miesiac CHECK (miesiac_wyplaty BETWEEN 1 AND "
                "12))"));

    TUniConnection sqlite;
    sqlite.SetProviderName("SQLite");
    // Under SQLite the same second statement uses an AUTOINCREMENT key and TIMESTAMP where SQL
    // Server has DATETIME2; only its start is compared.
    EXPECT_THAT(
        HolidayBenefitTablesV25Sql(&sqlite)[1],
        testing::StartsWith("CREATE TABLE swiadczenie_urlopowe (id INTEGER NOT NULL PRIMARY KEY "
                            "AUTOINCREMENT, id_firma INTEGER NOT NULL, id_umowa_wykonawca INTEGER NOT NULL, "
                            "rok SMALLINT NOT NULL, urlop_od TIMESTAMP NOT NULL, "));

    TDbMigrator migrator;
    // A fresh migrator gains exactly one step under "Place". Registering again into the same
    // migrator throws, which is why the fixture registers into the global one only once.
    RegisterHolidayBenefitMigrations(migrator);
    EXPECT_TRUE(migrator.HasModule("Place"));
    EXPECT_EQ(migrator.Count(), 1);
    EXPECT_THROW(RegisterHolidayBenefitMigrations(migrator), EDbMigration);
}

TEST_F(HolidayBenefits, StepCreatesBothTablesWhoseKeysAndChecksRefuse) {
    EXPECT_EQ(Text("SELECT opis FROM wersja_bazy WHERE modul = 'Place' AND wersja = 25"), HolidayStep);
    // A second person, so the uniqueness cases can show that the key is per person.
    const int other = Person(1, "Kowalski");
    const std::string settings = "INSERT INTO swiadczenie_urlopowe_ustawienia (id_firma, rok) VALUES (";
    const std::string benefit =
        "INSERT INTO swiadczenie_urlopowe (id_firma, id_umowa_wykonawca, rok, urlop_od, rok_wyplaty, "
        "miesiac_wyplaty) VALUES (";
    // The order of the cases matters: accepted rows stay in the database and are what the later
    // duplicates run into. For example, the second (1, 2025) settings row fails only because the
    // first was stored.
    const struct {
        std::string Sql;
        bool Refused;
    } cases[] = {
        {settings + "1, 2025)", false},
        {settings + "1, 2025)", true},
        {settings + "1, 2026)", false},
        {settings + "3, 2025)", true},  // no such company
        {benefit + Format("1, %d, 2025, '2025-07-14 00:00:00', 2025, 7)", Nowak), false},
        {benefit + Format("1, %d, 2025, '2025-08-04 00:00:00', 2025, 8)", Nowak), true},  // a second for 2025
        {benefit + Format("2, %d, 2025, '2025-08-04 00:00:00', 2025, 8)", Nowak),
         true},  // whatever the company
        {benefit + Format("1, %d, 2025, '2025-08-04 00:00:00', 2025, 8)", other), false},
        {benefit + Format("1, %d, 2026, '2026-07-14 00:00:00', 2026, 13)", Nowak), true},
        {benefit + Format("1, %d, 2026, '2026-07-14 00:00:00', 2026, 0)", Nowak), true},
        {benefit + "1, 999, 2026, '2026-07-14 00:00:00', 2026, 7)", true},  // no such person
        {"INSERT INTO swiadczenie_urlopowe (id_firma, id_umowa_wykonawca, rok, rok_wyplaty, miesiac_wyplaty) "
         "VALUES (1, " +
             std::to_string(Nowak) + ", 2027, 2027, 7)",
         true},  // the leave's first day is required
    };
    // Refusal returns the database's error text, which is empty when the statement was accepted.
    for (const auto& c : cases) EXPECT_EQ(!Refusal(c.Sql).empty(), c.Refused) << c.Sql;

    // Row 1 is the first accepted benefit, which gave no amount, list or version, so all three
    // column defaults of 0 apply.
    EXPECT_EQ(
        Text("SELECT kwota || ' ' || id_lista_plac || ' ' || wersja FROM swiadczenie_urlopowe WHERE id = 1"),
        "0 0 0");
    // The settings row inserted with only company and year keeps the defaults wyplaca 0 and
    // kwota_etat 0.
    EXPECT_EQ(Text("SELECT wyplaca || ' ' || kwota_etat FROM swiadczenie_urlopowe_ustawienia WHERE id = 1"),
              "0 0");
}

}  // namespace
