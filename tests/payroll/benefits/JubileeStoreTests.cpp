// The jubilee half of the bonus store on a temporary SQLite file: thresholds replaced whole, the seniority
// start and the allowances setting, periods of earlier employment (an update that finds no row of the
// company refused), and awards read back with their paid state, one per person and years, versions and
// other companies' rows, approved lists, and the person recalculated inside each award write.
#include <gtest/gtest.h>

#include "payroll/benefits/BonusStoreDb.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// Raised when a person's payroll recalculation finds no rates; the last test uses it as proof that
// an award write recalculated the person.
const std::string NoRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.";

// Every test starts with Nowak as a person of company 1, built on BonusStoreDb's store, helpers
// and fixed clock.
class JubileeStore : public BonusStoreDb {
protected:
    void SetUp() override {
        BonusStoreDb::SetUp();
        Nowak = Person(1, "Nowak", "90010112356");
    }
    // An award of company 1 at 75 % of 4321.57, which is 3241.18 after rounding, paid in the given
    // month of 2024.
    TJubileeAward Award(int32_t person, int32_t years, int32_t payMonth = 5) const {
        TJubileeAward a;
        a.CompanyId = 1;
        a.PersonId = person;
        a.Years = years;
        a.RightDate = D(2024, 4, 15);
        a.Percent = Money(75);
        a.BaseSalary = Money::Parse("4321.57");
        a.Amount = Money::Parse("3241.18");
        a.PayYear = 2024;
        a.PayMonth = payMonth;
        return a;
    }
    // Saves a copy, so the returned award carries the Id, version and stamps the store filled in.
    TJubileeAward SavedAward(TJubileeAward a, const std::string& user = "anna") {
        Bonus->SaveJubileeAward(a, user);
        return a;
    }
    TSeniorityPeriod Period(int32_t person, TDate from, TDate to) const {
        TSeniorityPeriod p;
        p.CompanyId = 1;
        p.PersonId = person;
        p.DateFrom = from;
        p.DateTo = to;
        return p;
    }
    // Reads the stored row directly as "person years year/month list amount version", so checks
    // see what was written rather than what the store reads back.
    std::string AwardRow(int32_t id) {
        return Text(Format("SELECT id_umowa_wykonawca || ' ' || lata || ' ' || rok_wyplaty || '/' || miesiac_wyplaty || "
                           "' ' || id_lista_plac || ' ' || kwota || ' ' || wersja FROM nagroda_jubileuszowa WHERE id = "
                           "%d",
                           id));
    }

    int32_t Nowak = 0;
};

TEST_F(JubileeStore, ThresholdsAreReplacedWholeAndReadByYears) {
    EXPECT_TRUE(Bonus->GetJubileeThresholds(1).empty());
    // The padded user is stored trimmed. Company 2's threshold shows that saves and reads stay
    // within one company.
    Bonus->SaveJubileeThresholds(1, {{10, Money(15)}, {5, Money(20)}}, " anna ");
    Bonus->SaveJubileeThresholds(2, {{40, Money(400)}}, "ewa");
    // Read back in ascending years, although 10 was given before 5.
    std::vector<TJubileeThreshold> read = Bonus->GetJubileeThresholds(1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Years, 5);
    EXPECT_EQ(read[0].Percent, Money(20));
    EXPECT_EQ(read[1].Years, 10);
    EXPECT_EQ(read[1].Percent, Money(15));
    // Inserted in ascending years, stamped.
    EXPECT_EQ(Text("SELECT group_concat(lata || ' ' || zmienil || ' ' || data_modyfikacji, '; ') FROM (SELECT * FROM "
                   "nagroda_jubileuszowa_prog WHERE id_firma = 1 ORDER BY id)"),
              "5 anna " + Stamp(Time) + "; 10 anna " + Stamp(Time));

    // A duplicate year is refused with the validation message, and the stored set stays as it was.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] {
                  Bonus->SaveJubileeThresholds(1, {{10, Money(15)}, {15, Money(20)}, {10, Money(30)}}, "anna");
              }),
              "Próg 10 lat jest wpisany dwa razy.");
    EXPECT_EQ(Bonus->GetJubileeThresholds(1).size(), 2u);

    // An empty set deletes all of company 1's thresholds and leaves company 2's.
    Bonus->SaveJubileeThresholds(1, {}, "anna");
    EXPECT_TRUE(Bonus->GetJubileeThresholds(1).empty());
    EXPECT_EQ(Bonus->GetJubileeThresholds(2).size(), 1u);
}

TEST_F(JubileeStore, SeniorityStartAndAllowancesSettingAreSetAndRemoved) {
    EXPECT_EQ(Bonus->GetSeniorityStart(Nowak), 0);
    // The time of day is dropped, and a second save replaces the row rather than adding one.
    Bonus->SaveSeniorityStart(1, Nowak, D(2005, 5, 1) + 0.5, "anna");
    EXPECT_EQ(Bonus->GetSeniorityStart(Nowak), D(2005, 5, 1));
    Bonus->SaveSeniorityStart(1, Nowak, D(2006, 1, 2), "anna");
    EXPECT_EQ(Bonus->GetSeniorityStart(Nowak), D(2006, 1, 2));
    EXPECT_EQ(Scalar("SELECT count(*) FROM pracownik_staz"), 1);
    // The company is checked even when removing, because Nowak belongs to company 1.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSeniorityStart(2, Nowak, 0, "anna"); }),
              "Pracownik nie należy do firmy.");
    // A zero date deletes the row.
    Bonus->SaveSeniorityStart(1, Nowak, 0, "anna");
    EXPECT_EQ(Bonus->GetSeniorityStart(Nowak), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM pracownik_staz"), 0);

    // With no stored row the setting reads false; the count below shows one row kept per company.
    EXPECT_FALSE(Bonus->GetJubileeWithAllowances(1));
    Bonus->SaveJubileeWithAllowances(1, true, "anna");
    EXPECT_TRUE(Bonus->GetJubileeWithAllowances(1));
    EXPECT_FALSE(Bonus->GetJubileeWithAllowances(2));
    Bonus->SaveJubileeWithAllowances(1, false, "anna");
    EXPECT_FALSE(Bonus->GetJubileeWithAllowances(1));
    EXPECT_EQ(Scalar("SELECT count(*) FROM nagroda_jubileuszowa_ustawienia"), 1);
}

TEST_F(JubileeStore, EarlierEmploymentPeriodsAreStoredAndAnUpdateMustFindItsRow) {
    const int32_t kowalska = Person(1, "Kowalska", "92030312345");
    // The save writes back into the period: a new Id, the end without its time of day and the
    // employer trimmed.
    TSeniorityPeriod later = Period(Nowak, D(2010, 1, 1), D(2012, 6, 30) + 0.4);
    later.Employer = "  Huta  ";
    Bonus->SaveSeniorityPeriod(later, " anna ");
    ASSERT_GT(later.Id, 0);
    EXPECT_EQ(later.DateTo, D(2012, 6, 30));
    EXPECT_EQ(later.Employer, "Huta");
    TSeniorityPeriod earlier = Period(Nowak, D(2001, 1, 1), D(2003, 12, 31));
    Bonus->SaveSeniorityPeriod(earlier, "anna");
    TSeniorityPeriod hers = Period(kowalska, D(1999, 1, 1), D(2000, 12, 31));
    Bonus->SaveSeniorityPeriod(hers, "anna");

    // Ordered by start, so the 2001 period comes before the 2010 one.
    std::vector<TSeniorityPeriod> read = Bonus->GetSeniorityPeriods(1, Nowak);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Id, earlier.Id);
    EXPECT_EQ(read[1].Employer, "Huta");
    EXPECT_EQ(read[1].DateTo, D(2012, 6, 30));
    // Person 0 reads every period of the company.
    EXPECT_EQ(Bonus->GetSeniorityPeriods(1, 0).front().Id, hers.Id);
    EXPECT_TRUE(Bonus->GetSeniorityPeriods(2, 0).empty());

    later.DateFrom = D(2009, 1, 1);
    later.Notes = " umowa ";
    // An update by Id rewrites the start, the trimmed notes and the modifying user.
    Bonus->SaveSeniorityPeriod(later, "ewa");
    EXPECT_EQ(Text(Format("SELECT substr(data_od, 1, 10) || ' ' || uwagi || ' ' || zmienil FROM staz_okres WHERE id = %d",
                          later.Id)),
              "2009-01-01 umowa ewa");

    // The reversed period is refused by validation before anything is written.
    TSeniorityPeriod reversed = later;
    reversed.DateTo = D(2008, 1, 1);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSeniorityPeriod(reversed, "ewa"); }),
              "Koniec okresu zatrudnienia jest wcześniejszy niż początek.");
    TSeniorityPeriod foreignPerson = Period(Person(2, "Obcy", "85020212345"), D(2001, 1, 1), D(2002, 1, 1));
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSeniorityPeriod(foreignPerson, "ewa"); }),
              "Pracownik nie należy do firmy.");

    // An edit of a period deleted meanwhile, or of another company's row, is not reported as saved.
    const std::string gone = "Nie znaleziono okresu zatrudnienia - mógł zostać usunięty.";
    // A row of company 2 whose Id is reused below with company 1's period.
    Exec(Format("INSERT INTO staz_okres (id_firma, id_umowa_wykonawca, data_od, data_do) VALUES (2, %d, "
                "'1990-01-01 00:00:00', '1991-01-01 00:00:00')",
                foreignPerson.PersonId));
    TSeniorityPeriod hijack = earlier;
    hijack.Id = static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    // The update is conditioned on the company, finds no row and reports the period as gone; the
    // foreign row keeps its start.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSeniorityPeriod(hijack, "ewa"); }), gone);
    EXPECT_EQ(Text(Format("SELECT substr(data_od, 1, 10) FROM staz_okres WHERE id = %d", hijack.Id)), "1990-01-01");
    // Deleting twice raises nothing.
    Bonus->DeleteSeniorityPeriod(earlier.Id);
    Bonus->DeleteSeniorityPeriod(earlier.Id);  // already gone: nothing to do
    earlier.Employer = "Stocznia";
    // Saving a deleted Id is refused rather than inserted again. Three rows remain: the 2010 one,
    // Kowalska's and company 2's.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSeniorityPeriod(earlier, "ewa"); }), gone);
    EXPECT_EQ(Scalar("SELECT count(*) FROM staz_okres"), 3);
}

TEST_F(JubileeStore, AwardIsStoredAndReadBackWithItsPersonAuditAndPaidState) {
    // The fractional date, the three-decimal amount and the padded notes come back normalized in
    // the saved award.
    TJubileeAward a = Award(Nowak, 20);
    a.RightDate += 0.6;
    a.Amount = Money::Parse("3241.184");
    a.Notes = " za 20 lat ";
    Bonus->SaveJubileeAward(a, " anna ");
    ASSERT_GT(a.Id, 0);
    EXPECT_EQ(a.RightDate, D(2024, 4, 15));
    EXPECT_EQ(a.Amount, Money::Parse("3241.18"));
    EXPECT_EQ(a.Percent, Money(75));
    EXPECT_EQ(a.Notes, "za 20 lat");
    EXPECT_EQ(a.PersonName, "Nowak Jan");
    EXPECT_EQ(a.CreatedBy, "anna");
    EXPECT_EQ(a.ModifiedAt, Time);
    EXPECT_EQ(a.PaidAmount, Money());
    // Unpaid and unlisted: list 0 and version 0.
    EXPECT_EQ(AwardRow(a.Id), Format("%d 20 2024/5 0 3241.18 0", Nowak));

    const int32_t kowalska = Person(1, "Kowalska", "92030312345");
    TJubileeAward hers = Award(kowalska, 10);
    hers.RightDate = D(2024, 1, 2);
    hers = SavedAward(hers);
    // A jubilee component on the open list 5/2024 (state 1) refers to the award, so the read shows
    // it paid, on that list and not approved.
    Component(Item(List("5/2024", 2024, 5, 1), Contract(Nowak, "2024-01-01"), Nowak), pckJubilee, a.Id, "3241.18");
    std::vector<TJubileeAward> all = Bonus->GetJubileeAwards(1, 0);
    ASSERT_EQ(all.size(), 2u);
    // Ordered by right date: 2 January before 15 April.
    EXPECT_EQ(all[0].Id, hers.Id);  // by right date
    EXPECT_EQ(all[1].PaidAmount, Money::Parse("3241.18"));
    EXPECT_EQ(all[1].PayrollNumber, "5/2024");
    EXPECT_FALSE(all[1].Approved);
    EXPECT_EQ(Bonus->GetJubileeAwards(1, kowalska).size(), 1u);
    EXPECT_TRUE(Bonus->GetJubileeAwards(2, 0).empty());

    // An invalid month, and then a person of company 2, are each refused before any write.
    TJubileeAward invalid = Award(Nowak, 25);
    invalid.PayMonth = 13;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(invalid, "anna"); }),
              "Podaj miesiąc listy płac, na której nagroda ma być wypłacona.");
    TJubileeAward foreign = Award(Person(2, "Obcy", "85020212345"), 25);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(foreign, "anna"); }),
              "Pracownik nie należy do firmy.");
}

TEST_F(JubileeStore, OneAwardPerPersonAndYearsAndUpdatesUnderTheStoredVersionOfTheCompany) {
    TJubileeAward first = SavedAward(Award(Nowak, 20), "piotr");
    TJubileeAward second = Award(Nowak, 20, 7);
    // The same person and years are refused, and the message names the existing award's pay month,
    // May 2024.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(second, "anna"); }),
              "Nagroda za 20 lat pracy dla tego pracownika już jest (lista za maj 2024).");
    EXPECT_EQ(Scalar("SELECT count(*) FROM nagroda_jubileuszowa"), 1);

    first.Amount = Money(3000);
    // An update is not a repeat of itself. The version goes from 0 to 1, and the creator stays
    // piotr.
    Bonus->SaveJubileeAward(first, "anna");  // its own years are no repeat
    EXPECT_EQ(first.Version, 1);
    EXPECT_EQ(first.CreatedBy, "piotr");
    // Version 0 no longer matches the stored 1, so the conflict names anna, who changed it last.
    TJubileeAward stale = first;
    stale.Version = 0;
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveJubileeAward(stale, "ewa"); }),
              "Nagrodę zmienił w międzyczasie inny użytkownik (anna) - zamknij okno i otwórz je ponownie.");

    const int32_t other = Person(2, "Obcy", "85020212345");
    // A company 2 award whose Id the company 1 award borrows: the update is refused as not found
    // and the row is untouched.
    Exec(Format("INSERT INTO nagroda_jubileuszowa (id_firma, id_umowa_wykonawca, lata, data_nabycia, procent, "
                "podstawa, kwota, rok_wyplaty, miesiac_wyplaty, wersja) VALUES (2, %d, 25, '2024-01-01 00:00:00', 50, "
                "5000, 2500, 2024, 5, 0)",
                other));
    TJubileeAward hijack = Award(Nowak, 25);
    hijack.Id = static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(hijack, "ewa"); }),
              "Nie znaleziono nagrody jubileuszowej - mogła zostać usunięta.");
    EXPECT_EQ(AwardRow(hijack.Id), Format("%d 25 2024/5 0 2500 0", other));

    // A chosen open list gives the pay month; an approved one is refused.
    const int32_t june = List("6/2024", 2024, 6, 1);
    // An open list (state 1) sets the pay month to June and stores its Id; the version reaches 2.
    first.PayrollId = june;
    Bonus->SaveJubileeAward(first, "anna");
    EXPECT_EQ(AwardRow(first.Id), Format("%d 20 2024/6 %d 3000 2", Nowak, june));
    // State 2 is approved and refused.
    first.PayrollId = List("3/2024", 2024, 3, 2);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(first, "anna"); }),
              "Lista płac 3/2024 jest zatwierdzona - nagrodę można wypłacić na liście roboczej.");

    // The version check passed, but the conditioned UPDATE no longer finds that version.
    first.PayrollId = 0;
    // The trigger silently skips the UPDATE, so no row changes. The store then reports a conflict
    // without a user's name, and the row keeps version 2.
    Exec("CREATE TRIGGER race BEFORE UPDATE ON nagroda_jubileuszowa BEGIN SELECT RAISE(IGNORE); END");
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveJubileeAward(first, "ewa"); }),
              "Nagrodę zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    EXPECT_EQ(AwardRow(first.Id), Format("%d 20 2024/6 %d 3000 2", Nowak, june));
}

TEST_F(JubileeStore, YearsThePersonsRowAlreadyHasAreRefusedBeforeTheUniqueKey) {
    const int32_t kowalska = Person(1, "Kowalska", "92030312345");
    TJubileeAward twenty = SavedAward(Award(Nowak, 20));
    // Nowak now holds 20 years (May) and 25 years (June).
    SavedAward(Award(Nowak, 25, 6));
    // Written by another program under another company's id: still his, and the key counts it.
    Exec(Format("INSERT INTO nagroda_jubileuszowa (id_firma, id_umowa_wykonawca, lata, data_nabycia, procent, "
                "podstawa, kwota, rok_wyplaty, miesiac_wyplaty, wersja) VALUES (2, %d, 30, '2024-01-01 00:00:00', 50, "
                "5000, 2500, 2024, 7, 0)",
                Nowak));
    TJubileeAward underOtherCompany = Award(Nowak, 30);
    // Changed to Kowalska and 25 years, yet checked against Nowak, whose 25 years are already
    // stored for June.
    TJubileeAward movedToHer = twenty;  // an update keeps the row's person
    movedToHer.PersonId = kowalska;
    movedToHer.Years = 25;
    const struct {
        TJubileeAward* award;
        const char* message;
    } cases[] = {
        {&underOtherCompany, "Nagroda za 30 lat pracy dla tego pracownika już jest (lista za lipiec 2024)."},
        {&movedToHer, "Nagroda za 25 lat pracy dla tego pracownika już jest (lista za czerwiec 2024)."},
    };
    const auto rows = [&] {
        return Text("SELECT group_concat(id || ' ' || id_umowa_wykonawca || ' ' || lata || ' ' || wersja, '; ') FROM "
                    "nagroda_jubileuszowa");
    };
    // Neither refusal may write, so the rows must match before and after.
    const std::string before = rows();
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(*c.award, "anna"); }), c.message);
    EXPECT_EQ(rows(), before);
}

TEST_F(JubileeStore, AwardOnAnApprovedListCanBeNeitherChangedNorDeleted) {
    TJubileeAward a = SavedAward(Award(Nowak, 20));
    const int32_t contract = Contract(Nowak, "2024-01-01");
    // List 8/2024 is open with 1 and 9/2024 is approved with 3241.18, both for this award.
    Component(Item(List("8/2024", 2024, 5, 1), contract, Nowak), pckJubilee, a.Id, "1");
    Component(Item(List("9/2024", 2024, 5, 2), contract, Nowak), pckJubilee, a.Id, "3241.18");
    const std::string refusal =
        "Nagroda jubileuszowa jest na zatwierdzonej liście płac 9/2024 - najpierw cofnij zatwierdzenie listy.";
    a.Amount = Money(100);
    // The approved list blocks both the change and the delete; the row keeps its amount and
    // version 0.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(a, "anna"); }), refusal);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteJubileeAward(a.Id); }), refusal);
    EXPECT_EQ(AwardRow(a.Id), Format("%d 20 2024/5 0 3241.18 0", Nowak));
    const TJubileeAward read = Bonus->GetJubileeAwards(1, Nowak).front();
    EXPECT_TRUE(read.Approved);
    EXPECT_EQ(read.PayrollNumber, "9/2024");
    // The paid amount sums both lists (1 + 3241.18), while the number shown is the approved
    // list's.
    EXPECT_EQ(read.PaidAmount, Money::Parse("3242.18"));
}

TEST_F(JubileeStore, AwardWritesRecalculateThePersonInTheirTransaction) {
    // Nowak has an open item; without rates his recalculation is refused, which shows it ran.
    TJubileeAward a = SavedAward(Award(Nowak, 20));
    // An open item on May's list makes each award write recalculate Nowak.
    Item(List("5/2024", 2024, 5, 1), Contract(Nowak, "2024-01-01"), Nowak);
    TJubileeAward added = Award(Nowak, 25);
    // The failed recalculation rolls the insert back: no Id is given and no row is added.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(added, "anna"); }), NoRates);
    EXPECT_EQ(added.Id, 0);
    a.Amount = Money(1);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveJubileeAward(a, "anna"); }), NoRates);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteJubileeAward(a.Id); }), NoRates);
    // Neither the update nor the delete took effect, and no transaction is left open.
    EXPECT_EQ(Text("SELECT group_concat(lata || ' ' || kwota || ' ' || wersja) FROM nagroda_jubileuszowa"),
              "20 3241.18 0");
    EXPECT_FALSE(Db.InTransaction());

    // With no items left there is nothing to recalculate, so the delete succeeds and a repeated
    // delete does nothing.
    Exec("DELETE FROM lista_plac_pozycja");
    Bonus->DeleteJubileeAward(a.Id);
    Bonus->DeleteJubileeAward(a.Id);  // already gone: nothing to do
    EXPECT_EQ(Scalar("SELECT count(*) FROM nagroda_jubileuszowa"), 0);
}

}  // namespace
