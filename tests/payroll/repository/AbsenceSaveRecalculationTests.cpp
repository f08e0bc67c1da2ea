// Saving and deleting an absence end to end on a seeded SQLite database with the built-in indicators: the
// stored row, the recalculated open item, the refusals that write nothing, the approved-results guard in an
// own or a caller's transaction, and the person register's hooks.
#include "PayrollRatesDb.h"
#include "core/Exception.h"
#include "foundation/uTransactionGuard.h"

namespace {

class TRecalcProbe : public TPayrollRepository {
public:
    using TPayrollRepository::ApprovedResults;
    using TPayrollRepository::PayrollPersonUsage;
    using TPayrollRepository::RatesOn;
    using TPayrollRepository::SetCalcMemoEnabled;
    using TPayrollRepository::TPayrollRepository;
    using TPayrollRepository::TRatesScope;
};

class AbsenceSave : public PayrollRatesDb {
protected:
    // The base SetUp runs first because it prepares Db and Service. Both rate sources get a lambda
    // that returns Service.get(), so they read whatever service exists at each call rather than
    // one captured at construction. The clock returns the fixture's Time, so stamps written by a
    // save come from the test.
    void SetUp() override {
        PayrollRatesDb::SetUp();
        Repo = std::make_unique<TRecalcProbe>(
            &Db, std::make_shared<TIndicatorPayrollRates>([this] { return Service.get(); }),
            std::make_shared<TIndicatorContractRates>([this] { return Service.get(); }));
        Repo->SetClock([this] { return Time; });
    }
    void TearDown() override {
        // The repository goes first because it holds &Db and lambdas that capture this, and the
        // base TearDown disposes of both.
        Repo.reset();
        PayrollRatesDb::TearDown();
    }

    // A list of company 1 for the month, paid on APaid; approved when AApproved.
    int List(int year, int month, TDate paid, bool approved = false) {
        // The number is built as LP/month/year, so List(2025, 3, ...) is stored as 'LP/3/2025',
        // the text the refusal messages quote. An approved list gets stan 2 and any other gets
        // stan 1.
        Exec(
            Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                   "'LP/%d/%d', %d, %d, %s, %d)",
                   month, year, year, month, Sql(paid), approved ? 2 : 1));
        return LastId();
    }
    // The contract's item on the list covering the whole month with its automatic basic pay row, as a new
    // item is stored.
    int ItemOn(int list, int contract, int year, int month, const char* basic = "0") {
        // INSERT ... SELECT copies id_umowa_wykonawca from the contract row, so the item belongs
        // to the contract's person. It covers the first to the last day of the month at a full 1/1
        // fraction.
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, okres_od, "
            "okres_do, etat_licznik, etat_mianownik) SELECT %d, id, id_umowa_wykonawca, %s, %s, 1, 1 FROM "
            "umowa_o_prace WHERE id = %d",
            list, Sql(D(year, month, 1)), Sql(EndOfTheMonth(D(year, month, 1))), contract));
        const int item = LastId();
        // The basic pay component has kind 1, order 0 and every flag set to 1. Its amount is
        // pasted into the SQL unquoted, so the caller must pass a numeric literal such as "5040".
        Exec(Format(
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, "
            "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', %s, 1, 1, 1, "
            "1, 1, 0)",
            item, std::string(basic)));
        return item;
    }
    // Everything a change may touch, as text: absences, items with every column, components, deductions,
    // bills.
    std::string Snapshot() {
        // The absences, items and bills are compared with every column. The components leave out
        // their id, because a recalculation deletes and reinserts them, so only their content can
        // match between two snapshots.
        return RowsText({"SELECT * FROM nieobecnosc ORDER BY id", "SELECT * FROM lista_plac_pozycja ORDER BY id",
                         // Rewritten rows get new ids: everything else of them counts.
                         "SELECT id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, chorobowe, z_umowy, "
                         "kolejnosc, "
                         "okres_premii, za_okres_od, za_okres_do, id_zrodla, bez_wyplaty, zfss_zwolnienie FROM "
                         "lista_plac_skladnik ORDER BY id_lista_plac_pozycja, kolejnosc, id",
                         "SELECT id_lista_plac_pozycja, id_potracenie, kwota FROM lista_plac_potracenie ORDER BY id",
                         "SELECT * FROM umowa_rachunek ORDER BY id"});
    }
    // Only an EPayrollError is caught and turned into its message. An empty string means nothing
    // was thrown. Any other exception escapes and fails the test.
    std::string Refusal(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
    TAbsence Leave(int person, TDate from, TDate to, TAbsenceKind kind = akLeave) {
        // Every absence built here belongs to company 1, the company of the lists and contracts
        // the fixture creates.
        return TAbsence::Make(1, person, kind, from, to);
    }
    // The item's components as "kind name amount order".
    std::vector<std::string> Components(int item) {
        std::vector<std::string> rows;
        TUniQuery q(&Db);
        // Rows are ordered by kolejnosc, then id, so a component added by recalculation with order
        // 1000 comes after the basic pay at order 0.
        q.SetSQL(Format(
            "SELECT rodzaj, nazwa, kwota, kolejnosc FROM lista_plac_skladnik WHERE id_lista_plac_pozycja "
            "= %d ORDER BY kolejnosc, id",
            item));
        for (q.Open(); !q.Eof(); q.Next())
            rows.push_back(Format(
                "%d %s %s %d", q.FieldByName("rodzaj").AsInteger(), q.FieldByName("nazwa").AsString(),
                MoneyText(q.FieldByName("kwota").AsCurrency()), q.FieldByName("kolejnosc").AsInteger()));
        return rows;
    }

    std::unique_ptr<TRecalcProbe> Repo;
};

}  // namespace

TEST_F(AbsenceSave, ALeaveIsStoredAndPaidOnTheOpenItemAndDeletingItRestoresTheItem) {
    // Covers one leave day: the row it stores, the component it adds to the open March item, and a
    // delete that restores the item exactly.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, true, "0", "30"});
    const int item = ItemOn(List(2025, 3, D(2025, 3, 31)), contract, 2025, 3);
    // The person is recalculated before the snapshot, so "without" is the item as a recalculation
    // leaves it and not the raw ItemOn insert. Deleting the leave also recalculates, so only this
    // baseline can compare equal.
    Repo->RecalculatePerson(person, 0, true);
    const std::string without = Snapshot();

    TAbsence leave = Leave(person, D(2025, 3, 10), D(2025, 3, 10));
    // The user name is passed with surrounding spaces and comes back trimmed in both CreatedBy and
    // ModifiedBy. A new row starts at version 0.
    Repo->SaveAbsence(leave, " jan ");
    EXPECT_NE(leave.Id, 0);
    EXPECT_EQ(leave.Version, 0);
    EXPECT_EQ(leave.CreatedBy, "jan");
    EXPECT_EQ(leave.ModifiedBy, "jan");
    EXPECT_EQ(leave.PersonName, "Nowak Jan");
    EXPECT_EQ(Scalar(Format("SELECT rodzaj FROM nieobecnosc WHERE id = %d", leave.Id)), 11);
    const std::vector<std::string> rows = Components(item);
    // One leave day of 8 hours is paid as a kind 7 component at order 1000. The text is matched
    // exactly, including the amount formatted with a comma and the currency.
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "7 Wynagrodzenie za urlop - składniki zmienne (8 godz.) 240,00 zł 1000"),
              rows.end())
        << ::testing::PrintToString(rows);

    Repo->DeleteAbsence(leave.Id, "jan");
    EXPECT_EQ(Snapshot(), without);
    // A second delete of an id that no longer exists neither throws nor writes.
    Repo->DeleteAbsence(leave.Id, "jan");  // gone: nothing happens
}

TEST_F(AbsenceSave, RefusalsWriteNothing) {
    // Four refusals, each of which must leave the snapshot unchanged, and then one accepted edit.
    const int person = Person();
    // This contract ends on 31 March, so an absence running into April leaves its period.
    const int contract = EmploymentContract(person, {D(2025, 1, 1), D(2025, 3, 31), true, "0", "30"});
    // Company 2's open-ended contract does not cover April for an absence of company 1, so the
    // refusal below still names 1 April.
    EmploymentContract(person, {D(2025, 1, 1), 0, true, "0", "30", 1, 1, 2});  // company 2's is no help
    ItemOn(List(2025, 3, D(2025, 3, 31)), contract, 2025, 3);
    TAbsence first = Leave(person, D(2025, 3, 10), D(2025, 3, 14));
    Repo->SaveAbsence(first, "jan");
    // Imitates another user's save: the stored row moves to version 1 while `first` still holds
    // version 0.
    Exec(Format("UPDATE nieobecnosc SET zmienil = 'anna', wersja = 1 WHERE id = %d", first.Id));
    const std::string before = Snapshot();

    // The period is checked day by day, and the message names the first day outside the contract,
    // 01.04.2025, not the absence as a whole.
    TAbsence outside = Leave(person, D(2025, 3, 31), D(2025, 4, 1));
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(outside, "jan"); }),
              "Dzień 01.04.2025 nieobecności jest poza okresem umowy o pracę pracownika.");
    // A copy carrying version 0 against the stored version 1 is refused, and the message names the
    // user who last changed the row.
    TAbsence stale = first;
    stale.DateTo = D(2025, 3, 13);
    EXPECT_EQ(
        Refusal([&] { Repo->SaveAbsence(stale, "jan"); }),
        "Nieobecność zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz ją ponownie.");
    // An overlap on a single day (14 March) with an absence of another kind is enough. The message
    // names the kind and dates of the stored absence.
    TAbsence overlapping = Leave(person, D(2025, 3, 14), D(2025, 3, 17), akUnpaidLeave);
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(overlapping, "jan"); }),
              "Nieobecność nakłada się na inną nieobecność pracownika (Urlop wypoczynkowy, 10.03.2025 - "
              "14.03.2025).");
    // The version matches the stored row, but company 2 is part of the lookup, so the row is
    // reported as not found rather than as stale.
    TAbsence otherCompany = first;
    otherCompany.CompanyId = 2;
    otherCompany.Version = 1;
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(otherCompany, "jan"); }),
              "Nie znaleziono nieobecności - mogła zostać usunięta.");
    EXPECT_EQ(Snapshot(), before);

    // Changing an absence so that it overlaps only itself is accepted.
    TAbsence fresh;
    // The row is re-read so its version is 1. Shortening it overlaps only its own row, which the
    // overlap check skips. The save then raises the version to 2.
    ASSERT_TRUE(Repo->FindAbsence(first.Id, fresh));
    fresh.DateTo = D(2025, 3, 13);
    Repo->SaveAbsence(fresh, "jan");
    EXPECT_EQ(fresh.Version, 2);
}

TEST_F(AbsenceSave, DaysOnAnApprovedListCannotChange) {
    // A leave day on an approved March list is refused before anything is written. The message
    // names both the list and the person.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, true, "0", "30"});
    // The approved item is stored with a basic pay of 5040, because no recalculation will ever
    // fill in an approved item.
    ItemOn(List(2025, 3, D(2025, 3, 31), true), contract, 2025, 3, "5040");
    const std::string before = Snapshot();
    TAbsence leave = Leave(person, D(2025, 3, 10), D(2025, 3, 10));
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(leave, "jan"); }),
              "Zmiana nieobecności zmienia wyliczenie zatwierdzonej listy płac LP/3/2025 (Nowak Jan) - "
              "najpierw cofnij "
              "zatwierdzenie listy LP/3/2025.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AbsenceSave, AMarchLeaveMovingApprovedAprilResultsIsRolledBack) {
    // 80 000.00 a month crosses the yearly pension limit in April: a smaller March moves April's base.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "80000"});
    for (int month = 1; month <= 3; ++month)
        ItemOn(List(2025, month, EndOfTheMonth(D(2025, month, 1))), contract, 2025, month);
    ItemOn(List(2025, 4, D(2025, 4, 30), true), contract, 2025, 4, "80000");
    // The open months are recalculated first, so the snapshot holds settled values and any
    // difference would come from the refused save.
    Repo->RecalculatePerson(person, 0, true);
    const std::string before = Snapshot();
    const char* const refusal =
        "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/4/2025 (składki lub zaliczka pracownika, "
        "wpłaty PPK "
        "albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/4/2025.";

    TAbsence unpaid = Leave(person, D(2025, 3, 10), D(2025, 3, 14), akUnpaidLeave);
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(unpaid, "jan"); }), refusal);
    EXPECT_EQ(Snapshot(), before);

    // In the caller's transaction the refusal reaches the caller, whose rollback restores everything.
    Db.StartTransaction();
    EXPECT_EQ(Refusal([&] { Repo->SaveAbsence(unpaid, "jan"); }), refusal);
    EXPECT_TRUE(Db.InTransaction());
    Db.Rollback();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AbsenceSave, TheMemoChangesNoStoredValue) {
    // January to April are approved at 9000 and May to December are open at 0, with a sickness
    // absence in June. A recalculation with the memo and one without must store the same values.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2024, 1, 1), 0, false, "9000"});
    for (int month = 1; month <= 12; ++month)
        ItemOn(List(2025, month, EndOfTheMonth(D(2025, month, 1)), month <= 4), contract, 2025, month,
               month <= 4 ? "9000" : "0");
    Absence(person, akSickness, D(2025, 6, 2), D(2025, 6, 20));
    Repo->RecalculatePerson(person, 0, true);
    const std::string withMemo = Snapshot();
    const auto approvedWithMemo = Repo->ApprovedResults(person);
    // The net, the tax and every component of kind 6 and up are wiped, so the second recalculation
    // has to write them again instead of leaving the first run's rows in place.
    Exec("UPDATE lista_plac_pozycja SET do_wyplaty = 0, podatek = 0");
    Exec("DELETE FROM lista_plac_skladnik WHERE rodzaj >= 6");
    Repo->SetCalcMemoEnabled(false);
    Repo->RecalculatePerson(person, 0, true);
    EXPECT_EQ(Snapshot(), withMemo);
    const auto approvedWithout = Repo->ApprovedResults(person);
    // The approved results are only read, so their Net and Zus are compared pair by pair between
    // the run with the memo and the run without it.
    ASSERT_EQ(approvedWithout.size(), approvedWithMemo.size());
    for (size_t i = 0; i < approvedWithout.size(); ++i) {
        EXPECT_EQ(approvedWithout[i].Net, approvedWithMemo[i].Net);
        EXPECT_EQ(approvedWithout[i].Zus, approvedWithMemo[i].Zus);
    }
}

// The yearly pension limit a recalculation applies is the row the store's lookup decides on (the latest
// instant, then the higher id), whatever the order of the texts another program stored; here the limit is
// below the pay, so it is January's pension base.
TEST_F(AbsenceSave, TheRecalculationAppliesTheLimitOfTheLatestInstantThenTheHigherId) {
    // The contract pays 6000, above every limit used here, so the January pension base equals the
    // chosen limit.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int item = ItemOn(List(2027, 1, D(2027, 1, 29)), contract, 2027, 1);
    struct Case {
        const char* Name;
        // Each case works out as follows. Case 1: the half-millisecond text is the later instant,
        // so its 2222.22 wins. Case 2: the same two texts in reverse order give 1111.11. Case 3:
        // the half-millisecond text ties with midnight, so the higher id's 3333.33 wins. Case 4:
        // julianday gives the same instant as midnight, so the higher id's 2222.22 wins.
        std::vector<const char*> Rows;  // data_od literals, stored in this order with the amounts below
        const char* Expected;
    } cases[] = {
        {"T beside the last half millisecond of the day before",
         {"'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         "2222.22"},
        {"the last half millisecond stored first",
         {"'2026-12-31 23:59:59.9995'", "'2026-12-31T08:00:00'"},
         "1111.11"},
        {"a tie stored last, behind a T text",
         {"'2027-01-01 00:00:00'", "'2026-12-31T08:00:00'", "'2026-12-31 23:59:59.9995'"},
         "3333.33"},
        {"a tie with a Julian day number", {"'2027-01-01 00:00:00'", "julianday('2027-01-01')"}, "2222.22"},
    };
    const char* const amounts[] = {"1111.11", "2222.22", "3333.33"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // This removes the previous case's rows and the seeded limit dated '2027-01-01 00:00:00',
        // leaving only this case's rows at or after 31 December 2026.
        Exec("DELETE FROM wskaznik_wartosc WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od >= '2026-12-31'");
        for (size_t i = 0; i < c.Rows.size(); ++i)
            Exec(Format(
                "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES "
                "('ZUS_LIMIT_ROCZNY', %s, %s, 2, '2026-12-01 00:00:00')",
                c.Rows[i], amounts[i]));
        TAbsence leave = Leave(person, D(2027, 1, 11), D(2027, 1, 12));
        // Saving the leave triggers the recalculation that reads the limit. The leave is deleted
        // afterwards so the next case's identical dates do not overlap it.
        Repo->SaveAbsence(leave, "jan");
        EXPECT_EQ(
            Text(Format("SELECT printf('%%.2f', podstawa_emerytalna) FROM lista_plac_pozycja WHERE id = %d",
                        item)),
            c.Expected);
        Repo->DeleteAbsence(leave.Id, "jan");
    }
}

// Nothing read for one change outlives it: a limit the HR program changes between two acceptances is the one
// the second applies.
TEST_F(AbsenceSave, AValueSavedBetweenTwoAcceptancesCountsInTheSecond) {
    const int person = Person();
    // The pay of 6000 is above both limits set below, so the January base shows the limit that was
    // applied.
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int item = ItemOn(List(2027, 1, D(2027, 1, 29)), contract, 2027, 1);
    Exec(
        "UPDATE wskaznik_wartosc SET wartosc = 1234.56 WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od = "
        "'2027-01-01 00:00:00'");
    const std::string base =
        Format("SELECT printf('%%.2f', podstawa_emerytalna) FROM lista_plac_pozycja WHERE id = %d", item);
    TAbsence first = Leave(person, D(2027, 1, 11), D(2027, 1, 12));
    // The first save applies the changed seeded limit, 1234.56.
    Repo->SaveAbsence(first, "jan");
    EXPECT_EQ(Text(base), "1234.56");
    // The change happens between two saves. If rates were kept across changes, the second save
    // would still show 1234.56.
    Exec(
        "UPDATE wskaznik_wartosc SET wartosc = 2345.67 WHERE kod = 'ZUS_LIMIT_ROCZNY' AND data_od = "
        "'2027-01-01 00:00:00'");
    TAbsence second = Leave(person, D(2027, 1, 18), D(2027, 1, 19));
    Repo->SaveAbsence(second, "jan");
    EXPECT_EQ(Text(base), "2345.67");
}

// A change remembers the rates of each day it asked for; every kind of write through the indicator store
// within the change counts in the rates of that same day asked for again.
TEST_F(AbsenceSave, AStoreWriteInAChangeCountsInTheRatesOfTheSameDay) {
    const TDate day = D(2027, 3, 1);
    // The rates are read through the probe's RatesOn for 1 March 2027 and formatted as money text,
    // so they can be compared with the expected strings.
    const auto limit = [&] { return MoneyText(Repo->RatesOn(day).AnnualPensionLimit); };
    const auto value = [](TDate from, const char* amount) {
        TIndicatorValue v;
        v.Code = "ZUS_LIMIT_ROCZNY";
        v.ValidFrom = from;
        v.Value = Money::Parse(amount);
        return v;
    };
    TIndicatorValue manual = value(D(2027, 2, 1), "1111.11");
    // The built-in limit is read before any scope is opened. It is what the day shows again once
    // the manual value is deleted.
    const std::string builtIn = limit();
    struct Step {
        const char* Name;
        std::function<void()> Write;
        std::string Expected;
    } steps[] = {
        {"a manual value added", [&] { Indicators->SaveManual(manual); }, "1 111,11 zł"},
        {"the manual value changed",
         [&] {
             manual.Value = Money::Parse("2222.22");
             Indicators->SaveManual(manual);
         },
         "2 222,22 zł"},
        {"the manual value deleted", [&] { Indicators->Delete(manual.Id); }, builtIn},
        {"a catalogue value corrected",
         [&] { Indicators->UpdateCatalogValues({value(D(2027, 1, 1), "3333.33")}); }, "3 333,33 zł"},
        {"a catalogue value added",
         [&] { Indicators->SaveCatalogValues({value(D(2027, 2, 15), "4444.44")}); }, "4 444,44 zł"},
    };
    // The change's own scope and, within it, a transaction's fresh one.
    const TRecalcProbe::TRatesScope change(*Repo);
    const TRecalcProbe::TRatesScope transaction(*Repo, true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        const std::string before = limit();
        // Each step's expected value differs from the one read just before, so a remembered rate
        // cannot pass the check after the write.
        ASSERT_NE(before, step.Expected);
        step.Write();
        EXPECT_EQ(limit(), step.Expected);
    }
}

TEST_F(AbsenceSave, PersonUsageNamesTheFirstTableThatHoldsThePerson) {
    // The employee has both an employment contract and a PPK entry. The contract is what gets
    // named, so the contract table is checked before the PPK table.
    const int employee = Person();
    EmploymentContract(employee, {D(2025, 1, 1)});
    Exec(Format("INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od) VALUES (1, %d, %s)",
                employee, Sql(D(2025, 1, 1))));
    const int member = Person(1, "Kowalski");
    Exec(Format("INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od) VALUES (1, %d, %s)",
                member, Sql(D(2025, 1, 1))));
    const int contractor = Person(1, "Wiśniewski");
    EXPECT_EQ(Repo->Persons().PersonUsageText(employee), "umowy o pracę");
    EXPECT_EQ(Repo->Persons().PersonUsageText(member), "wpisy PPK");
    // A person held by no table gets an empty text.
    EXPECT_EQ(Repo->Persons().PersonUsageText(contractor), "");
}

namespace {

// A mandate contract of the person and a bill of it paid on APaid, through the register the repository owns.
int MandateBill(TCivilContractRepository& APersons, int person, TDate paid, const char* gross) {
    // The contract is saved first so that c.Id is set before the bill refers to it. Both go
    // through the register passed in, which the tests obtain from the repository.
    TCivilContract c;
    c.CompanyId = 1;
    c.PersonId = person;
    c.Kind = ckMandate;
    c.Number = "UZ/1/2025";
    c.ConclusionDate = D(2025, 1, 2);
    c.StartDate = D(2025, 1, 2);
    c.Subject = "Prace biurowe";
    c.Amount = Money::Parse(gross);
    APersons.SaveContract(c, "anna");
    TContractBill b;
    b.ContractId = c.Id;
    b.Number = "R/1/2025";
    b.IssueDate = paid;
    b.PaymentDate = paid;
    b.Gross = Money::Parse(gross);
    APersons.SaveBill(b, "anna");
    return b.Id;
}

}  // namespace

TEST_F(AbsenceSave, ABillThatMovesAnApprovedItemIsRefusedAndRolledBack) {
    // A 20 000 bill in March for a person paid 80 000 a month moves the approved April item. The
    // register raises the refusal as an ECivilContractError.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "80000"});
    for (int month = 1; month <= 3; ++month)
        ItemOn(List(2025, month, EndOfTheMonth(D(2025, month, 1))), contract, 2025, month);
    ItemOn(List(2025, 4, D(2025, 4, 30), true), contract, 2025, 4, "80000");
    Repo->RecalculatePerson(person, 0, true);
    const std::string before = Snapshot();
    try {
        MandateBill(Repo->Persons(), person, D(2025, 3, 20), "20000");
        ADD_FAILURE() << "the bill was saved";
    } catch (const ECivilContractError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/4/2025 (składki lub zaliczka pracownika, "
            "wpłaty PPK albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/4/2025.");
    }
    EXPECT_EQ(Snapshot(), before);
    // The bill itself is rolled back along with the recalculation, so no bill row remains.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_rachunek"), 0);
}

TEST_F(AbsenceSave, APersonWithAWorkingBillHasBillAndItemsRecalculated) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int item = ItemOn(List(2025, 3, D(2025, 3, 31)), contract, 2025, 3);
    const int bill = MandateBill(Repo->Persons(), person, D(2025, 3, 20), "1000");
    // Setting the net to -1 marks both rows, so a positive value afterwards shows that saving the
    // leave recalculated the bill and the item.
    Exec(Format("UPDATE umowa_rachunek SET do_wyplaty = -1 WHERE id = %d", bill));
    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id = %d", item));
    TAbsence leave = Leave(person, D(2025, 3, 10), D(2025, 3, 11));
    Repo->SaveAbsence(leave, "jan");
    EXPECT_GT(Scalar(Format("SELECT do_wyplaty FROM umowa_rachunek WHERE id = %d", bill)), 0);
    EXPECT_GT(Scalar(Format("SELECT do_wyplaty FROM lista_plac_pozycja WHERE id = %d", item)), 0);
}

TEST_F(AbsenceSave, TheRecalculationStartsWithTheYearOfTheChangeByPayrollOrPaymentYear) {
    // Checks which items a recalculation from a given day reaches, judged by payroll year or by
    // payment year, and that approved items are never reached.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    // Two lists of December 2025: paid in December and paid in January.
    const int paidInDecember = ItemOn(List(2025, 12, D(2025, 12, 20)), contract, 2025, 12);
    // This renames the first list (id 1, since it was inserted first) so the two December 2025
    // lists have different numbers.
    Exec("UPDATE lista_plac SET numer = 'LP/12a/2025' WHERE id = 1");
    const int paidInJanuary = ItemOn(List(2025, 12, D(2026, 1, 10)), contract, 2025, 12);
    const int january = ItemOn(List(2026, 1, D(2026, 1, 31)), contract, 2026, 1);
    const int approved = ItemOn(List(2026, 2, D(2026, 2, 28), true), contract, 2026, 2, "6000");
    Exec("UPDATE lista_plac_pozycja SET do_wyplaty = -1");
    // From 15 June 2026, the December list paid in December 2025 is skipped. The one paid in
    // January 2026 is recalculated because of its payment year.
    Repo->RecalculatePerson(person, D(2026, 6, 15), true);
    const auto net = [&](int item) {
        return Scalar(Format("SELECT do_wyplaty FROM lista_plac_pozycja WHERE id = %d", item));
    };
    EXPECT_EQ(net(paidInDecember), -1);
    EXPECT_GT(net(paidInJanuary), 0);
    EXPECT_GT(net(january), 0);
    EXPECT_EQ(net(approved), -1);

    // Every year without a day.
    Repo->RecalculatePerson(person, 0, true);
    EXPECT_GT(net(paidInDecember), 0);
    EXPECT_EQ(net(approved), -1);
}

TEST_F(AbsenceSave, AListIsRecalculatedOnlyWhileOpen) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int openList = List(2025, 1, D(2025, 1, 31));
    const int item = ItemOn(openList, contract, 2025, 1);
    const int approvedList = List(2025, 2, D(2025, 2, 28), true);
    ItemOn(approvedList, contract, 2025, 2, "6000");
    // An unknown list id and an approved list are both refused. Only an open list is recalculated.
    EXPECT_EQ(Refusal([&] { Repo->RecalculatePayroll(999); }), "Nie znaleziono listy płac.");
    EXPECT_EQ(Refusal([&] { Repo->RecalculatePayroll(approvedList); }),
              "Lista płac LP/2/2025 jest zatwierdzona - przeliczenie po cofnięciu zatwierdzenia.");
    Exec("UPDATE lista_plac_pozycja SET do_wyplaty = -1");
    Repo->RecalculatePayroll(openList);
    EXPECT_GT(Scalar(Format("SELECT do_wyplaty FROM lista_plac_pozycja WHERE id = %d", item)), 0);

    // A group change runs under the guard: a change that moves the approved February is rolled back.
    Exec("UPDATE lista_plac_pozycja SET do_wyplaty = -1");
    const std::string before = Snapshot();
    EXPECT_EQ(
        Refusal([&] {
            // ChangeAndRecalculate runs the procedure, then recalculates the listed persons under
            // the approved-results guard. Raising January to 150 000 moves the approved February,
            // so the refusal also undoes the procedure's own two updates.
            Repo->ChangeAndRecalculate({person}, [&] {
                Exec(Format("UPDATE umowa_o_prace SET wynagrodzenie = 150000 WHERE id = %d", contract));
                Exec(Format("UPDATE lista_plac_skladnik SET kwota = 150000 WHERE id_lista_plac_pozycja = %d",
                            item));
            });
        }),
        "Zmiana zmienia wyliczenie zatwierdzonej listy płac LP/2/2025 (składki lub zaliczka pracownika, "
        "wpłaty PPK albo potrącenia) - najpierw cofnij zatwierdzenie listy LP/2/2025.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AbsenceSave, AChangedStatementRecalculatesTheItemsWithoutTheGuard) {
    // Saving a person's statement recalculates their open items without the guard. The approved
    // April item is neither refused nor rewritten.
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1), 0, false, "6000"});
    const int open = ItemOn(List(2025, 3, D(2025, 3, 31)), contract, 2025, 3);
    ItemOn(List(2025, 4, D(2025, 4, 30), true), contract, 2025, 4, "6000");
    Exec("UPDATE lista_plac_pozycja SET do_wyplaty = -1");
    TPersonStatement statement;
    statement.PersonId = person;
    statement.ValidFrom = D(2025, 3, 1);
    Repo->Persons().SaveStatement(statement, "anna");
    EXPECT_GT(Scalar(Format("SELECT do_wyplaty FROM lista_plac_pozycja WHERE id = %d", open)), 0);
    // Only the approved item keeps the -1 marker. Every open item of the person was recalculated.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM lista_plac_pozycja WHERE do_wyplaty = -1"),
              1);  // the approved one
}
