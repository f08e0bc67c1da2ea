// The person register on SQLite: saving with normalisation, the company's PESEL rule and the version
// check; the lookup and the lists with their order; deletion and its refusals; statements by date.
#include "CivilContractStoreDb.h"

namespace {

// The fixture gets the store, the Time the store stamps with, Nowak(), Saved() and the SQL helpers
// Exec, Text and Scalar from CivilContractStoreDb.
class PersonRegister : public CivilContractStoreDb {
protected:
    // Starts from Nowak() so every other field stays valid, then sets the identity, company and
    // active flag a list test needs. By default the person belongs to company 1 and is active.
    TContractPerson Person(const std::string& first, const std::string& last, const std::string& pesel,
                           int company = 1, bool active = true) {
        TContractPerson p = Nowak();
        p.FirstName = first;
        p.LastName = last;
        p.Pesel = pesel;
        p.CompanyId = company;
        p.Active = active;
        return p;
    }
    // Joins the persons as "Last First #id", separated by ", ", so one string comparison checks
    // both membership and order.
    static std::string Names(const TContractPersons& persons) {
        std::string result;
        for (const TContractPerson& p : persons)
            result += (result.empty() ? "" : ", ") + p.NameLastFirst() + " #" + std::to_string(p.Id);
        return result;
    }
    // Inserts a raw statement row. extra and values each begin with a comma and must pair up
    // column for column. For example, person 5 with extra ", ulga" and values ", 7" gives
    // "(id_umowa_wykonawca, obowiazuje_od, ulga) VALUES (5, '...', 7)". Leaving both empty stores
    // only the person and the date.
    void AddStatement(int person, const std::string& from, const std::string& extra = "",
                      const std::string& values = "") {
        Exec("INSERT INTO umowa_oswiadczenie (id_umowa_wykonawca, obowiazuje_od" + extra + ") VALUES (" +
             std::to_string(person) + ", '" + from + "'" + values + ")");
    }
};

}  // namespace

// A new person gets version 0 and equal creation and modification stamps taken from Time. Both
// user names come from the trimmed "  anna ".
TEST_F(PersonRegister, NewPersonIsStoredNormalisedWithEqualStamps) {
    TContractPerson person = Nowak();
    Store->SavePerson(person, "  anna ");
    ASSERT_NE(person.Id, 0);
    EXPECT_EQ(person.FirstName, "Jan");
    EXPECT_EQ(person.Pesel, "90010112356");
    EXPECT_EQ(person.BirthDate, EncodeDate(1990, 1, 1));
    EXPECT_EQ(person.CountryCode, "PL");
    EXPECT_EQ(person.Version, 0);
    EXPECT_EQ(person.CreatedBy, "anna");
    EXPECT_EQ(person.ModifiedBy, "anna");
    EXPECT_EQ(person.CreatedAt, Time);
    EXPECT_EQ(person.ModifiedAt, Time);
    EXPECT_TRUE(person.Active);
    // The query template's "%s" is replaced by each column name in turn, so every column is read
    // from the same row.
    const std::string row = "SELECT %s FROM umowa_wykonawca WHERE id = " + std::to_string(person.Id);
    auto Column = [&](const std::string& name) {
        std::string sql = row;
        return Text(sql.replace(sql.find("%s"), 2, name));
    };
    EXPECT_EQ(Column("imie"), "Jan");
    EXPECT_EQ(Column("pesel"), "90010112356");
    EXPECT_EQ(Column("data_urodzenia"), "1990-01-01 00:00:00");
    EXPECT_EQ(Column("data_utworzenia"), "2025-03-10 12:30:15");
    EXPECT_EQ(Column("data_modyfikacji"), "2025-03-10 12:30:15");
    // Text shows SQL NULL as "<null>". Reading the person back turns the NULL into "" again, as
    // the check at the end of this test shows.
    EXPECT_EQ(Column("drugie_imie"), "<null>") << "an empty text is stored as NULL";
    EXPECT_EQ(Column("zameldowanie_ulica"), "<null>");
    // Active is stored as the integer 1.
    EXPECT_EQ(Column("aktywny"), "1");

    TContractPerson found;
    ASSERT_TRUE(Store->FindPerson(person.Id, found));
    EXPECT_EQ(found.NameFirstLast(), "Jan Nowak");
    EXPECT_EQ(found.PostalCode, "00-950");
    EXPECT_EQ(found.SecondName, "");
}

TEST_F(PersonRegister, EveryFieldRoundTrips) {
    TContractPerson p = Nowak();
    p.SecondName = "Maria";
    p.FamilyName = "Kowalska";
    p.Citizenship = "polskie";
    p.Nip = "5260001246";
    p.Voivodeship = "mazowieckie";
    p.County = "Warszawa";
    p.Commune = "Śródmieście";
    p.FlatNumber = "4a";
    p.Post = "Warszawa";
    // The initialiser fills Registered in this order: postal code, city, commune, street, house
    // number, flat number. The comparison below reads the fields in the same order.
    p.Registered = {"31-000", "Kraków", "Kraków", "Długa", "2", "3"};
    p.TaxOfficeCode = "1471";
    p.NfzBranch = "07R";
    p.BankAccount = "61109010140000071219812874";
    p.Email = "jan@example.pl";
    p.Phone = "600 100 200";
    p.Notes = "Uwagi";
    Store->SavePerson(p, "anna");
    TContractPerson found;
    ASSERT_TRUE(Store->FindPerson(p.Id, found));
    EXPECT_EQ(std::make_tuple(found.SecondName, found.FamilyName, found.Citizenship, found.Nip, found.Voivodeship,
                              found.County, found.Commune, found.FlatNumber, found.Post),
              std::make_tuple(std::string("Maria"), std::string("Kowalska"), std::string("polskie"),
                              std::string("5260001246"), std::string("mazowieckie"), std::string("Warszawa"),
                              std::string("Śródmieście"), std::string("4a"), std::string("Warszawa")));
    EXPECT_EQ(std::make_tuple(found.Registered.PostalCode, found.Registered.City, found.Registered.Commune,
                              found.Registered.Street, found.Registered.HouseNumber, found.Registered.FlatNumber),
              std::make_tuple(std::string("31-000"), std::string("Kraków"), std::string("Kraków"),
                              std::string("Długa"), std::string("2"), std::string("3")));
    EXPECT_EQ(std::make_tuple(found.TaxOfficeCode, found.NfzBranch, found.BankAccount, found.Email, found.Phone,
                              found.Notes),
              std::make_tuple(std::string("1471"), std::string("07R"), std::string("61109010140000071219812874"),
                              std::string("jan@example.pl"), std::string("600 100 200"), std::string("Uwagi")));
}

// A PESEL is unique only within a company. A second person with the same PESEL in company 1 is
// refused, and the message names the existing person in last-first order. The same PESEL in
// company 2 is accepted. Updating the person who already holds it is not a duplicate.
TEST_F(PersonRegister, PeselIsRefusedWhenAnotherPersonOfTheCompanyHasIt) {
    TContractPerson first = Saved(Nowak());
    TContractPerson again = Nowak();
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SavePerson(again, "anna"); }),
              "Wykonawca z PESEL-em 90010112356 jest już w kartotece (Nowak Jan).");
    // The refused save leaves the caller's record unchanged, with Id still 0, and adds no row.
    EXPECT_EQ(again.Id, 0) << "the caller's record is unchanged";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_wykonawca"), 1);

    TContractPerson elsewhere = Nowak();
    elsewhere.CompanyId = 2;
    Store->SavePerson(elsewhere, "anna");
    EXPECT_NE(elsewhere.Id, first.Id);

    first.Phone = "500";
    Store->SavePerson(first, "piotr");
    EXPECT_EQ(first.Version, 1) << "the person's own PESEL is no duplicate";
}

// An update raises the version by one and keeps the creation stamps. It ignores a changed
// CompanyId: the record written back carries company 1 again, not the 2 the caller set.
TEST_F(PersonRegister, UpdateRaisesTheVersionAndKeepsTheCreation) {
    TContractPerson person = Saved(Nowak());
    const TDateTime created = Time;
    Time = EncodeDateTime(2025, 4, 2, 9, 0, 0, 0);
    person.LastName = "Nowak-Kowalski";
    person.CompanyId = 2;  // never changed by an update
    Store->SavePerson(person, "piotr");
    EXPECT_EQ(person.Version, 1);
    EXPECT_EQ(person.LastName, "Nowak-Kowalski");
    EXPECT_EQ(person.CompanyId, 1);
    EXPECT_EQ(person.CreatedBy, "anna");
    EXPECT_EQ(person.CreatedAt, created);
    EXPECT_EQ(person.ModifiedBy, "piotr");
    EXPECT_EQ(person.ModifiedAt, Time);
}

// Both copies start at version 0. After piotr's save the row is at version 1, so anna's save is
// stale. The conflict message names the person, not the other user. It leaves anna's record and
// piotr's stored row exactly as they were.
TEST_F(PersonRegister, StaleVersionIsAConflictAndTheOtherWritersRowStays) {
    TContractPerson mine = Saved(Nowak());
    TContractPerson theirs = mine;
    theirs.Phone = "111";
    Store->SavePerson(theirs, "piotr");
    mine.Phone = "222";
    const TContractPerson before = mine;
    EXPECT_EQ(ErrorOf<ECivilContractConflictError>([&] { Store->SavePerson(mine, "anna"); }),
              "Wykonawcę Jan Nowak zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    EXPECT_EQ(mine.Phone, before.Phone);
    EXPECT_EQ(mine.Version, 0);
    EXPECT_EQ(Text("SELECT telefon || ' ' || wersja || ' ' || zmienil FROM umowa_wykonawca"), "111 1 piotr");
}

TEST_F(PersonRegister, InvalidPersonIsRefusedWithTheValidationMessage) {
    TContractPerson person = Nowak();
    person.LastName = " ";
    // The expected text is taken from ValidateContractPerson on the normalised record, the same
    // check the save applies. The test therefore follows whatever message validation gives for a
    // last name that trims to empty.
    const std::string expected = ValidateContractPerson(person.Normalized()).Message;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SavePerson(person, "anna"); }), expected);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_wykonawca"), 0);
}

// FindPerson looks up by id alone, whatever the company or active flag. On a miss it returns false
// and resets the output record: LastName is emptied and Id is back to 0, so no stale data
// survives.
TEST_F(PersonRegister, FindPersonIgnoresCompanyAndActiveFlag) {
    TContractPerson inactive = Saved(Person("Ewa", "Zielińska", "85071512348", 2, false));
    TContractPerson found;
    ASSERT_TRUE(Store->FindPerson(inactive.Id, found));
    EXPECT_FALSE(found.Active);
    EXPECT_EQ(found.CompanyId, 2);
    for (int id : {0, inactive.Id + 1}) {
        found.LastName = "stale";
        EXPECT_FALSE(Store->FindPerson(id, found));
        EXPECT_EQ(found.LastName, "");
        EXPECT_EQ(found.Id, 0);
    }
    // Check constraints are turned off so the row can hold 2, which the read must still map to
    // false.
    Exec("PRAGMA ignore_check_constraints = ON");  // a value the desktop programs never write
    Exec("UPDATE umowa_wykonawca SET aktywny = 2");
    ASSERT_TRUE(Store->FindPerson(inactive.Id, found));
    EXPECT_FALSE(found.Active) << "only 1 reads as active";
}

// The expected order follows the Polish alphabet and ignores case. Lis comes before Łęcki because
// Ł follows L. The two Nowak rows compare equal, so the lower id comes first: the upper-case row
// was saved earlier. Passing false drops the inactive Ćwik, and the company filter drops the
// company 2 row.
TEST_F(PersonRegister, ListsSortByPolishNameIgnoringCaseThenById) {
    const int zenon = Saved(Person("Zenon", "Łęcki", "85071512348")).Id;
    const int adam = Saved(Person("Adam", "Lis", "90010112356")).Id;
    const int upper = Saved(Person("ANNA", "NOWAK", "02270803624")).Id;
    const int lower = Saved(Person("anna", "nowak", "44051401458")).Id;
    const int hidden = Saved(Person("Olga", "Ćwik", "81100216357", 1, false)).Id;
    Saved(Person("Inna", "Firma", "72033012347", 2));
    EXPECT_EQ(Names(Store->GetPersons(1, false)), "Lis Adam #" + std::to_string(adam) + ", Łęcki Zenon #" +
                                                     std::to_string(zenon) + ", NOWAK ANNA #" + std::to_string(upper) +
                                                     ", nowak anna #" + std::to_string(lower));
    const TContractPersons all = Store->GetPersons(1, true);
    ASSERT_EQ(all.size(), 5u);
    // With inactive persons included, Ćwik comes first, since every other name starts with L or
    // later.
    EXPECT_EQ(all[0].Id, hidden) << "Ć sorts after C and before L";
}

// Deletion is refused while a contract row refers to the person. The store then asks the
// SetPersonUsage hook: a non-empty text means the person is used elsewhere, and that text goes
// into the refusal. A refused delete keeps the statements. With no hook and no contracts, the
// person and their statements are removed together.
TEST_F(PersonRegister, DeleteRefusesContractsAndOtherUsesAndRemovesStatements) {
    TContractPerson person = Saved(Nowak());
    AddStatement(person.Id, "2025-01-01 00:00:00");
    Exec("INSERT INTO umowa (id_firma, id_umowa_wykonawca, rodzaj, numer, data_zawarcia, data_rozpoczecia, "
         "przedmiot, sposob_wynagrodzenia) VALUES (1, " +
         std::to_string(person.Id) + ", 1, 'UZ/1/2025', '2025-01-02', '2025-01-02', 'Prace', 1)");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->DeletePerson(person.Id); }),
              "Wykonawca Jan Nowak ma umowy - nie można go usunąć (można go wyłączyć).");
    Exec("DELETE FROM umowa");

    Store->SetPersonUsage([](int32_t) { return std::string("listy płac"); });
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->DeletePerson(person.Id); }),
              "Osoba Jan Nowak ma listy płac - nie można jej usunąć (można ją wyłączyć).");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_oswiadczenie"), 1);

    Store->SetPersonUsage(nullptr);
    Store->DeletePerson(person.Id);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_wykonawca"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_oswiadczenie"), 0);
    // Deleting an id that no longer exists neither fails nor changes anything.
    Store->DeletePerson(person.Id);  // gone: nothing happens
}

// GetStatements lists newest first, and for equal dates the higher id first. The two June rows
// therefore give ids 3, 2, 1. StatementOn picks the latest statement starting on or before the
// given moment, so midnight of 1 March already selects statement 1.
TEST_F(PersonRegister, StatementsReadNewestFirstAndStatementOnPicksTheOneInForce) {
    const int id = Saved(Nowak()).Id;
    AddStatement(id, "2025-03-01 00:00:00", ", uczen_student, dzialalnosc, pit2, ulga, uwagi",
                 ", 1, 2, 3, 1, 'pierwsze'");
    AddStatement(id, "2025-06-01 00:00:00", ", umowa_o_prace, prawo_do_emerytury, niepelnosprawnosc",
                 ", 1, 1, 3");
    AddStatement(id, "2025-06-01 00:00:00", ", inne_zlecenie, dobrowolne_chorobowe, uczen_student", ", 1, 1, 2");
    const TPersonStatements statements = Store->GetStatements(id);
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(std::make_tuple(statements[0].Id, statements[1].Id, statements[2].Id), std::make_tuple(3, 2, 1));

    // As the expectations show, the raw codes 2, 3 and 1 map to pbStartRelief, p2ThirtySixth and
    // trSenior. The PersonId is filled from the row.
    const TPersonStatement march = Store->StatementOn(id, EncodeDateTime(2025, 3, 1, 0, 0, 0, 0));
    EXPECT_EQ(march.Id, 1);
    EXPECT_EQ(march.ValidFrom, EncodeDate(2025, 3, 1));
    EXPECT_TRUE(march.Student);
    EXPECT_EQ(march.Business, pbStartRelief);
    EXPECT_EQ(march.Pit2, p2ThirtySixth);
    EXPECT_EQ(march.Relief, trSenior);
    EXPECT_EQ(march.Notes, "pierwsze");
    EXPECT_EQ(march.PersonId, id);

    const TPersonStatement june = Store->StatementOn(id, EncodeDate(2025, 7, 1));
    EXPECT_EQ(june.Id, 3) << "equal dates go to the higher id";
    EXPECT_TRUE(june.OtherMandateMinWage);
    EXPECT_TRUE(june.VoluntarySickness);
    // Yes/no columns read as true only for the value 1, so the stored 2 is false.
    EXPECT_FALSE(june.Student) << "a stored 2 is not 1";
    EXPECT_EQ(statements[1].PensionRight, prRetirement);
    EXPECT_EQ(statements[1].Disability, ddSevere);
    EXPECT_TRUE(statements[1].EmployedMinWage);

    // Before the first statement takes effect, StatementOn returns a default statement with Id 0,
    // pbNone and no flags. A person with no rows gets an empty list.
    const TPersonStatement before = Store->StatementOn(id, EncodeDate(2025, 2, 28));
    EXPECT_EQ(before.Id, 0);
    EXPECT_EQ(before.Business, pbNone);
    EXPECT_FALSE(before.Student);
    EXPECT_EQ(Store->GetStatements(id + 1).size(), 0u);
}

// Unlike the payer settings, a statement code outside its list is not turned into a default. The
// read fails, and the message includes the bad value.
TEST_F(PersonRegister, StoredCodeOutsideItsListIsAnError) {
    const int id = Saved(Nowak()).Id;
    Exec("PRAGMA ignore_check_constraints = ON");  // a row another program may have left
    AddStatement(id, "2025-03-01 00:00:00", ", ulga", ", 7");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->GetStatements(id); }), "Nieznana ulga w PIT: 7.");
}
