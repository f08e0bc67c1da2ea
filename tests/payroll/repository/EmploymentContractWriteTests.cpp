// Saving and deleting employment contracts and their changes of terms on a seeded SQLite database with the
// built-in indicators: the stored rows and stamps, the version check, the refusals that write nothing, and
// the open items recalculated in the same transaction while approved ones keep their results.
#include "PayrollRatesDb.h"
#include "foundation/uTransactionGuard.h"

namespace {

// Tests saves and deletes through the repository; the helpers seed lists, items and components
// directly in SQL.
class ContractWrites : public PayrollRatesDb {
protected:
    // A list of company 1 for the month paid on its last day; approved when asked.
    int List(int month, bool approved = false) {
        // Stan 2 marks an approved list and 1 an open one. The payment date is the month's last
        // day, so March is paid on 31 March 2025 as LP/3/2025.
        Exec(
            Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                   "'LP/%d/2025', 2025, %d, %s, %d)",
                   month, month, Sql(EndOfTheMonth(D(2025, month, 1))), approved ? 2 : 1));
        return LastId();
    }
    // The contract's item of the whole month with its automatic basic pay row.
    int ItemOn(int list, int contract, int month, const char* basic = "0") {
        // Copies the contract and person ids from the stored contract, so an unknown contract id
        // inserts no item. The period covers the whole month at full time.
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
            "okres_od, okres_do, etat_licznik, etat_mianownik) SELECT %d, id, id_umowa_wykonawca, %s, %s, "
            "1, 1 FROM umowa_o_prace WHERE id = %d",
            list, Sql(D(2025, month, 1)), Sql(EndOfTheMonth(D(2025, month, 1))), contract));
        const int item = LastId();
        // A basic-pay component (rodzaj 1) with the given amount. The default "0" lets a
        // recalculation show as a changed amount.
        Exec(Format(
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, "
            "pit, chorobowe, z_umowy, kolejnosc) VALUES (%d, 1, 'Wynagrodzenie zasadnicze', %s, 1, 1, 1, "
            "1, 1, 0)",
            item, std::string(basic)));
        return item;
    }
    // The item's basic pay in grosz.
    int64_t BasicPay(int item) {
        // Sums the rodzaj 1 amounts times 100, rounded, so 6000 gives 600000.
        return Scalar(
            Format("SELECT CAST(ROUND(SUM(kwota) * 100) AS INTEGER) FROM lista_plac_skladnik WHERE "
                   "id_lista_plac_pozycja = %d AND rodzaj = 1",
                   item));
    }
    // Everything a contract write may touch, as text.
    std::string Snapshot() {
        // Compared before and after a refused write, so any stray insert, update or delete in
        // these tables changes the text.
        return RowsText(
            {"SELECT * FROM umowa_o_prace ORDER BY id", "SELECT * FROM umowa_o_prace_zmiana ORDER BY id",
             "SELECT * FROM umowa_o_prace_skladnik ORDER BY id",
             "SELECT * FROM lista_plac_pozycja ORDER BY id",
             "SELECT id_lista_plac_pozycja, rodzaj, nazwa, kwota, kolejnosc FROM lista_plac_skladnik "
             "ORDER BY id_lista_plac_pozycja, kolejnosc, id"});
    }
    // Returns the EPayrollError message, or "" when the call succeeds, so a test can tell a
    // refusal from a success in one comparison.
    std::string Refusal(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
    // A monthly full-time contract of 6000.00 from 1 January 2025, not yet saved.
    TEmploymentContract NewContract(int person, const std::string& number = "UP/1/2025", int company = 1) {
        // Make sets the company, person and start date; id 0 marks the contract as not yet saved.
        TEmploymentContract c = TEmploymentContract::Make(company, person, D(2025, 1, 1));
        c.Number = number;
        c.Position = "Referent";
        c.MonthlySalary = Amount("6000");
        return c;
    }
    TEmploymentChange Change(int contract, TDate from, const char* salary) {
        TEmploymentChange z;
        z.ContractId = contract;
        z.ValidFrom = from;
        z.Position = "Referent";
        z.WorkTimeNumerator = 1;
        z.WorkTimeDenominator = 1;
        z.MonthlySalary = Amount(salary);
        return z;
    }
};

}  // namespace

TEST_F(ContractWrites, ANewContractIsStoredAndEachUpdateRaisesItsVersionUnderTheVersionRead) {
    const int person = Person();
    // Time sets the stamps: CreatedAt and ModifiedAt are expected to equal it.
    Time = EncodeDateTime(2025, 1, 2, 9, 30, 0, 0);
    // The spaces around the number and the user name check that both are trimmed on save.
    TEmploymentContract c = NewContract(person, "  UP/1/2025 ");
    c.HourlyRate = Amount("30");  // not of a monthly contract: dropped
    Reads->SaveContract(c, " jan ");
    ASSERT_NE(c.Id, 0);
    EXPECT_EQ(c.Number, "UP/1/2025");
    // A new contract starts at version 0, and each later update raises it by one.
    EXPECT_EQ(c.Version, 0);
    EXPECT_EQ(c.CreatedBy, "jan");
    EXPECT_EQ(c.ModifiedBy, "jan");
    EXPECT_EQ(c.CreatedAt, Time);
    EXPECT_EQ(c.HourlyRate, Money());
    EXPECT_EQ(c.MonthlySalary, Amount("6000"));
    EXPECT_EQ(c.PersonName, "Nowak Jan");
    EXPECT_EQ(Scalar(Format("SELECT id_firma FROM umowa_o_prace WHERE id = %d", c.Id)), 1);

    Time = EncodeDateTime(2025, 2, 3, 10, 0, 0, 0);
    c.Position = "Księgowy";
    Reads->SaveContract(c, "ola");
    EXPECT_EQ(c.Version, 1);
    EXPECT_EQ(c.Position, "Księgowy");
    // An update keeps the creator and only changes the modifier and the modification time.
    EXPECT_EQ(c.CreatedBy, "jan");
    EXPECT_EQ(c.ModifiedBy, "ola");
    EXPECT_EQ(c.ModifiedAt, Time);

    // Acts as another user's save: the store now holds version 2 and user anna, while c still
    // holds version 1.
    Exec(Format("UPDATE umowa_o_prace SET zmienil = 'anna', wersja = 2 WHERE id = %d", c.Id));
    const std::string before = Snapshot();
    c.Position = "Kierownik";
    try {
        Reads->SaveContract(c, "ola");
        FAIL() << "a stale version was saved";
    } catch (const EPayrollConflictError& e) {
        // The conflict names the contract number and the user from the stored row.
        EXPECT_STREQ(
            e.what(),
            "Umowę UP/1/2025 zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz ją "
            "ponownie.");
    }
    // The refused save changed no row.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ContractWrites, RefusalsWriteNothing) {
    const int person = Person();
    const int stranger = Person(2, "Lis");
    TEmploymentContract stored = NewContract(person);
    Reads->SaveContract(stored, "jan");
    TEmploymentContract listed = NewContract(person, "UP/2/2025");
    Reads->SaveContract(listed, "jan");
    // The approved March list locks listed against a change of person or pay method.
    ItemOn(List(3, true), listed.Id, 3, "6000");
    // This 1 March change is what the start-on-the-day-of-a-change case collides with.
    TEmploymentChange march = Change(stored.Id, D(2025, 3, 1), "7000");
    Reads->SaveChange(march, "jan");
    const std::string before = Snapshot();

    struct Case {
        const char* Name;
        std::function<void(TEmploymentContract&)> Edit;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"number of another contract", [&](auto& c) { c = NewContract(person, "UP/2/2025"); },
         "Umowa o numerze UP/2/2025 już jest - zmień numer."},
        {"person of another company", [&](auto& c) { c.PersonId = stranger; },
         "Pracownik umowy nie należy do firmy."},
        {"contract of another company",
         [&](auto& c) {
             // Moving both the company and the person to company 2 means the contract is not found
             // in that company.
             c.CompanyId = 2;
             c.PersonId = stranger;
         },
         "Nie znaleziono umowy o pracę - mogła zostać usunięta."},
        {"deleted contract", [&](auto& c) { c.Id = 999; },
         "Nie znaleziono umowy o pracę - mogła zostać usunięta."},
        {"start on the day of a change",
         [&](auto& c) {
             c.StartDate = D(2025, 3, 1);
             c.ConclusionDate = D(2025, 3, 1);
         },
         "Umowa ma zmianę warunków obowiązującą przed dniem rozpoczęcia albo w tym dniu - popraw datę "
         "zmiany."},
        {"listed contract, new person",
         [&](auto& c) {
             c = listed;
             // A new person in company 1 isolates the lock from the company check.
             c.PersonId = Person(1, "Wiśniewski");
         },
         "Umowa jest na listach płac - pracownika i sposobu wynagradzania nie można zmienić (zmianę warunków "
         "wpisz "
         "jako zmianę od dnia)."},
        {"listed contract, hourly pay",
         [&](auto& c) {
             c = listed;
             c.PayKind = epkHourly;
             c.HourlyRate = Amount("40");
         },
         "Umowa jest na listach płac - pracownika i sposobu wynagradzania nie można zmienić (zmianę warunków "
         "wpisz "
         "jako zmianę od dnia)."},
        // Pay below half a grosz is checked as the column would keep it: 0.00.
        {"monthly pay below half a grosz", [&](auto& c) { c.MonthlySalary = Amount("0.004"); },
         "Podaj wynagrodzenie miesięczne."},
        {"hourly rate below half a grosz",
         [&](auto& c) {
             // 0.0049 rounds to 0.00 at two decimals, so the rate counts as not given.
             c.PayKind = epkHourly;
             c.HourlyRate = Amount("0.0049");
         },
         "Podaj stawkę za godzinę."},
    };
    for (const Case& test : cases) {
        TEmploymentContract c = stored;
        test.Edit(c);
        const std::string snapshot = Snapshot();
        // Each case starts from a fresh copy of stored and takes its own snapshot, so one case
        // cannot hide another's write.
        EXPECT_EQ(Refusal([&] { Reads->SaveContract(c, "jan"); }), test.Message) << test.Name;
        EXPECT_EQ(Snapshot(), snapshot) << test.Name;
    }
    TEmploymentContract invalid = NewContract(person, "");
    EXPECT_NE(Refusal([&] { Reads->SaveContract(invalid, "jan"); }), "");
    // Still only the two contracts saved at the start.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace"), 2);

    // The same number in another company, and a listed contract's other fields, are accepted.
    TEmploymentContract elsewhere = NewContract(stranger, "UP/1/2025", 2);
    // Contract numbers only have to be unique within a company.
    Reads->SaveContract(elsewhere, "jan");
    EXPECT_NE(elsewhere.Id, 0);
    // The end date and kind may change on a listed contract; this save raises its version from 0
    // to 1.
    listed.EndDate = D(2025, 12, 31);
    listed.Kind = ekFixedTerm;
    Reads->SaveContract(listed, "jan");
    EXPECT_EQ(listed.Version, 1);
}

TEST_F(ContractWrites, ChangesOfTermsRecalculateOpenItemsAndLeaveApprovedOnesAsApproved) {
    const int person = Person();
    TEmploymentContract c = NewContract(person);
    Reads->SaveContract(c, "jan");
    const int approved = ItemOn(List(2, true), c.Id, 2, "6000");
    const int open = ItemOn(List(3), c.Id, 3);
    // The open March item gets the contract's 6000. The approved item's 6000 was written by hand.
    Reads->RecalculatePerson(person, 0, true);
    EXPECT_EQ(BasicPay(open), 600000);

    // No snapshot of approved results: February keeps what was approved, March follows the new terms.
    TEmploymentChange z = Change(c.Id, D(2025, 2, 1), "7000");
    // Notes are trimmed, and an hourly rate is dropped on a monthly change, as it is on a
    // contract.
    z.Notes = " aneks ";
    z.HourlyRate = Amount("40");
    Time = EncodeDateTime(2025, 2, 1, 8, 0, 0, 0);
    Reads->SaveChange(z, " jan ");
    ASSERT_NE(z.Id, 0);
    EXPECT_EQ(z.Notes, "aneks");
    EXPECT_EQ(z.HourlyRate, Money());
    EXPECT_EQ(z.CreatedBy, "jan");
    EXPECT_EQ(z.CreatedAt, Time);
    // The change from 1 February gives March 7000, while the approved February item keeps 6000
    // although the change covers it.
    EXPECT_EQ(BasicPay(open), 700000);
    EXPECT_EQ(BasicPay(approved), 600000);

    z.MonthlySalary = Amount("8000");
    // Saving the same change again updates it in place: still one row, creator unchanged, and
    // March follows at 8000.
    Reads->SaveChange(z, "ola");
    EXPECT_EQ(z.CreatedBy, "jan");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace_zmiana"), 1);
    EXPECT_EQ(BasicPay(open), 800000);

    c.MonthlySalary = Amount("6500");
    // The contract's new 6500 is hidden in March by the February change.
    Reads->SaveContract(c, "jan");
    EXPECT_EQ(BasicPay(open), 800000);  // the change still rules March
    Reads->DeleteChange(z.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace_zmiana"), 0);
    // Once the change is gone, March falls back to the contract's 6500, and February stays as
    // approved.
    EXPECT_EQ(BasicPay(open), 650000);
    EXPECT_EQ(BasicPay(approved), 600000);
    Reads->DeleteChange(z.Id);  // gone: nothing happens
}

TEST_F(ContractWrites, ChangeRefusalsWriteNothing) {
    const int person = Person();
    TEmploymentContract c = NewContract(person);
    Reads->SaveContract(c, "jan");
    TEmploymentContract other = NewContract(person, "UP/2/2025");
    Reads->SaveContract(other, "jan");
    TEmploymentChange march = Change(c.Id, D(2025, 3, 1), "7000");
    Reads->SaveChange(march, "jan");
    TEmploymentChange otherChange = Change(other.Id, D(2025, 4, 1), "7000");
    Reads->SaveChange(otherChange, "jan");
    const std::string before = Snapshot();

    // Noon on 1 March is the same day as the stored change, so the time of day is ignored in the
    // duplicate check.
    TEmploymentChange sameDay = Change(c.Id, EncodeDateTime(2025, 3, 1, 12, 0, 0, 0), "7500");
    EXPECT_EQ(Refusal([&] { Reads->SaveChange(sameDay, "jan"); }),
              "Zmiana warunków od tego dnia już jest - popraw ją zamiast dodawać nową.");
    TEmploymentChange noContract = Change(999, D(2025, 3, 1), "7500");
    EXPECT_EQ(Refusal([&] { Reads->SaveChange(noContract, "jan"); }),
              "Nie znaleziono umowy o pracę - zapisz najpierw umowę.");
    // A change on the contract's first day is refused, as a contract start on a change day is.
    TEmploymentChange onStart = Change(c.Id, D(2025, 1, 1), "7500");
    EXPECT_NE(Refusal([&] { Reads->SaveChange(onStart, "jan"); }), "");
    TEmploymentChange belowAGrosz = Change(c.Id, D(2025, 6, 1), "0.004");
    EXPECT_EQ(Refusal([&] { Reads->SaveChange(belowAGrosz, "jan"); }), "Podaj wynagrodzenie miesięczne.");
    // An id of another contract's change would rewrite that contract's terms.
    TEmploymentChange foreign = otherChange;
    // Keeps the other contract's change id but points it at c, so that id is not found among c's
    // changes.
    foreign.ContractId = c.Id;
    foreign.ValidFrom = D(2025, 5, 1);
    EXPECT_EQ(Refusal([&] { Reads->SaveChange(foreign, "jan"); }),
              "Nie znaleziono zmiany warunków umowy - mogła zostać usunięta.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ContractWrites, DeletingAContractTakesItsChangesAndComponentsUnlessItIsOnLists) {
    const int person = Person();
    TEmploymentContract c = NewContract(person);
    Reads->SaveContract(c, "jan");
    TEmploymentChange z = Change(c.Id, D(2025, 3, 1), "7000");
    Reads->SaveChange(z, "jan");
    // A component definition of company 1. The next insert attaches it to c from 1 January through
    // LastId.
    Exec(
        "INSERT INTO mervish_skladnik (id_firma, nazwa, rodzaj, kwota, staly, zus, pit, chorobowe) VALUES "
        "(1, "
        "'Dodatek', 2, 100, 1, 1, 1, 1)");
    Exec(
        Format("INSERT INTO umowa_o_prace_skladnik (id_umowa_o_prace, id_mervish_skladnik, kwota, data_od) "
               "VALUES (%d, %d, 100, %s)",
               c.Id, LastId(), Sql(D(2025, 1, 1))));
    TEmploymentContract listed = NewContract(person, "UP/2/2025");
    Reads->SaveContract(listed, "jan");
    ItemOn(List(3, true), listed.Id, 3, "6000");
    const std::string before = Snapshot();

    // A contract on any list cannot be deleted, approved or not, and the message suggests an end
    // date instead.
    EXPECT_EQ(Refusal([&] { Reads->DeleteContract(listed.Id); }),
              "Umowa UP/2/2025 jest na listach płac - nie można jej usunąć (można wpisać datę zakończenia).");
    EXPECT_EQ(Snapshot(), before);

    // Deleting the contract removes its changes and components, but the person row stays.
    Reads->DeleteContract(c.Id);
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM umowa_o_prace WHERE id = %d", c.Id)), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace_zmiana"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_o_prace_skladnik"), 0);
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM umowa_wykonawca WHERE id = %d", person)), 1);
    Reads->DeleteContract(c.Id);  // gone: nothing happens
}

TEST_F(ContractWrites, AFailedRecalculationRollsTheWriteBackInAnOwnOrTheCallersTransaction) {
    const int person = Person();
    TEmploymentContract c = NewContract(person);
    Reads->SaveContract(c, "jan");
    ItemOn(List(3), c.Id, 3);
    // The provider is registered through the class and always throws, so any recalculation started
    // by a save fails.
    TPayrollRepository::RegisterComponentProvider(
        "awaria",
        [](TPayrollRepository&, const TPayrollItem&, const TEmploymentContract&,
           bool) -> std::vector<TPayComponent> { throw EPayrollError("awaria składników"); });
    const std::string before = Snapshot();
    TEmploymentContract edited = c;
    edited.MonthlySalary = Amount("7000");
    // The contract save recalculates the open March item; its failure is expected to leave the
    // contract unchanged too.
    EXPECT_EQ(Refusal([&] { Reads->SaveContract(edited, "jan"); }), "awaria składników");
    TEmploymentChange z = Change(c.Id, D(2025, 3, 1), "7000");
    EXPECT_EQ(Refusal([&] { Reads->SaveChange(z, "jan"); }), "awaria składników");
    EXPECT_EQ(Snapshot(), before);
    {
        // The guard opens a transaction around the save. No commit is called, and the check at the
        // end expects nothing of the failed save to remain.
        TTransactionGuard guard(&Db);
        EXPECT_EQ(Refusal([&] { Reads->SaveChange(z, "jan"); }), "awaria składników");
    }
    // Registration is class-wide, so the throwing provider is removed here before the final check.
    TPayrollRepository::UnregisterComponentProvider("awaria");
    EXPECT_EQ(Snapshot(), before);
}
