// The bonus store's types on a temporary SQLite file: columns and codes, the name rule, thresholds, the
// derived reduction flag, versions, another company's rows, refusals that leave everything as it was, the
// order of the catalogue and deletion.
#include <gtest/gtest.h>

#include "payroll/benefits/BonusStoreDb.h"

namespace {

class BonusTypeStore : public BonusStoreDb {
protected:
    // Builds a monthly sales-based type that is not yet stored. Unlike the fixture's amount type
    // it carries the given thresholds, and it keeps AmountType's value of 250.
    TBonusType SalesType(const std::string& name, std::vector<TBonusThreshold> thresholds) {
        TBonusType t = AmountType(name);
        t.Method = bmSales;
        t.Period = bnpMonthly;
        t.Thresholds = std::move(thresholds);
        return t;
    }
    // Lists the stored thresholds as "from=value" pairs in row id order, so the text shows the
    // order in which the store wrote them.
    std::string Thresholds(int32_t type) {
        return Text(Format("SELECT group_concat(od_kwoty || '=' || wartosc, ' ') FROM (SELECT od_kwoty, wartosc FROM "
                           "premia_rodzaj_prog WHERE id_premia_rodzaj = %d ORDER BY id)",
                           type));
    }
};

TEST_F(BonusTypeStore, NewTypeIsStoredWithItsCodesAndOneAuditPairAndReadsBackWhole) {
    TBonusType t = AmountType("  Premia uznaniowa ");
    t.Period = bnpQuarterly;
    // The store rounds to two places: 250.005 is kept as 250.01.
    t.Value = Money::Parse("250.005");
    t.AbsenceKinds = {akUnpaidLeave};
    t.AbsenceMode = bamForfeit;
    // In the forfeit mode, a day count of 0 is stored and returned as 1.
    t.ForfeitDays = 0;
    t.Pit = false;
    t.Notes = " ";
    // The name and the user are trimmed, and the blank notes are stored as NULL, which the row
    // text shows through coalesce.
    Bonus->SaveBonusType(t, " anna ");

    ASSERT_GT(t.Id, 0);
    EXPECT_EQ(t.Name, "Premia uznaniowa");
    EXPECT_EQ(t.Value, Money::Parse("250.01"));
    EXPECT_EQ(t.ForfeitDays, 1);
    EXPECT_EQ(t.Version, 0);
    EXPECT_EQ(t.CreatedBy, "anna");
    EXPECT_EQ(t.ModifiedBy, "anna");
    EXPECT_EQ(t.CreatedAt, Time);
    EXPECT_EQ(t.ModifiedAt, Time);
    EXPECT_TRUE(t.Zus);
    EXPECT_FALSE(t.Pit);
    EXPECT_EQ(t.AbsenceKinds, TBonusAbsenceKinds({akUnpaidLeave}));
    // Read against the record, the row gives kind code 2 for discretionary, 2 for quarterly, 1 for
    // the amount method, 2 for forfeit, 1 day, the flags zus, pit and aktywny as "101", and the
    // fixture's clock as the creation time.
    EXPECT_EQ(Text(Format("SELECT id_firma || ' ' || rodzaj || ' ' || okres || ' ' || sposob || ' ' || wartosc || ' ' "
                          "|| nieobecnosci_sposob || ' ' || utrata_od_dni || ' ' || zus || pit || aktywny || ' ' || "
                          "coalesce(uwagi, 'NULL') || ' ' || data_utworzenia FROM premia_rodzaj WHERE id = %d",
                          t.Id)),
              "1 2 2 1 250.01 2 1 101 NULL 2025-03-10 12:30:15");

    TBonusType found;
    ASSERT_TRUE(Bonus->FindBonusType(t.Id, found));
    EXPECT_EQ(found.Name, t.Name);
    EXPECT_EQ(found.Period, bnpQuarterly);
    EXPECT_EQ(found.Kind, bkDiscretionary);
    // A failed find resets the out record to an empty one (id 0, empty name) instead of leaving
    // the previous match in it.
    EXPECT_FALSE(Bonus->FindBonusType(t.Id + 1, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_TRUE(found.Name.empty());
}

// The uniqueness check ignores surrounding spaces and folds case for ASCII letters only. " PREMIA
// KWARTALNA " clashes with "Premia kwartalna", while "Premia Śląska" may stand beside "Premia
// śląska". The refusal quotes the trimmed name as it was typed.
TEST_F(BonusTypeStore, NameIsUniqueInTheCompanyFoldingOnlyAsciiLetters) {
    Saved(AmountType("Premia kwartalna"));
    Saved(AmountType("Premia śląska"));
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Saved(AmountType(" PREMIA KWARTALNA ")); }),
              "Rodzaj premii „PREMIA KWARTALNA” już jest - popraw go zamiast dodawać nowy.");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 2);

    Saved(AmountType("Premia Śląska"));  // Ś and ś are not folded
    TBonusType other = AmountType("Premia kwartalna");
    other.CompanyId = 2;
    Saved(other);  // another company's catalogue
    // Renaming a type to its own name in other letters is not a clash, because the check leaves
    // out the row itself.
    TBonusType own = Saved(AmountType("Premia roczna"));
    own.Name = "PREMIA ROCZNA";  // its own name in other letters
    Bonus->SaveBonusType(own, "anna");
    EXPECT_EQ(own.Name, "PREMIA ROCZNA");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 5);
}

TEST_F(BonusTypeStore, ThresholdsAreStoredSortedAndRoundedAndKeptOnlyForSalesTypes) {
    // Thresholds are sorted by SalesFrom both in the table and in the record, and rounded like
    // amounts: 1000.004 becomes 1000, giving "1000=2 5000=3".
    TBonusType t = SalesType("Premia od sprzedaży", {{Money(5000), Money(3)}, {Money::Parse("1000.004"), Money(2)}});
    Bonus->SaveBonusType(t, "anna");
    EXPECT_EQ(Thresholds(t.Id), "1000=2 5000=3");
    ASSERT_EQ(t.Thresholds.size(), 2u);
    EXPECT_EQ(t.Thresholds[0].SalesFrom, Money(1000));
    EXPECT_EQ(t.Thresholds[1].SalesFrom, Money(5000));

    // A new save replaces the whole set: three rows in place of two, again sorted.
    t.Thresholds = {{Money(7000), Money(4)}, {Money(100), Money(1)}, {Money(3000), Money(2)}};
    Bonus->SaveBonusType(t, "anna");
    EXPECT_EQ(Thresholds(t.Id), "100=1 3000=2 7000=4");

    // Leaving the sales method deletes the stored thresholds and empties the record's list.
    t.Method = bmPercent;
    t.Value = Money(10);
    Bonus->SaveBonusType(t, "anna");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj_prog"), 0);
    EXPECT_TRUE(t.Thresholds.empty());
    EXPECT_TRUE(Bonus->GetBonusTypes(1, false).front().Thresholds.empty());

    TBonusType amount = AmountType("Premia stała");
    amount.Thresholds = {{Money(100), Money(1)}};  // not a sales type: not stored, not checked
    Bonus->SaveBonusType(amount, "anna");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj_prog"), 0);
}

// zmniejszana is derived from the absence kinds rather than taken from the record. It is 1 for
// sickness with care and for maternity, and 0 for unpaid leave alone and for no kinds. The kinds
// themselves are stored as the mask in each case.
TEST_F(BonusTypeStore, ReductionFlagIsWrittenFromTheBenefitAbsenceKinds) {
    struct Case {
        TBonusAbsenceKinds Kinds;
        int64_t Mask;
        int64_t Reduced;
    };
    const Case cases[] = {{{akSickness, akCare}, 33, 1}, {{akUnpaidLeave}, 128, 0}, {{}, 0, 0}, {{akMaternity}, 64, 1}};
    int n = 0;
    for (const Case& c : cases) {
        TBonusType t = AmountType("Premia " + std::to_string(++n));
        t.AbsenceKinds = c.Kinds;
        Bonus->SaveBonusType(t, "anna");
        SCOPED_TRACE(c.Mask);
        EXPECT_EQ(Scalar(Format("SELECT nieobecnosci FROM premia_rodzaj WHERE id = %d", t.Id)), c.Mask);
        EXPECT_EQ(Scalar(Format("SELECT zmniejszana FROM premia_rodzaj WHERE id = %d", t.Id)), c.Reduced);
        EXPECT_EQ(t.AbsenceKinds, c.Kinds);
    }
    // A mask stored by the desktop programs reads back as its kinds.
    TBonusType t = Saved(AmountType("Premia z programu"));
    // A mask written straight into the column is decoded on read: 33 reads back as sickness and
    // care, as in the first case.
    Exec(Format("UPDATE premia_rodzaj SET nieobecnosci = 33 WHERE id = %d", t.Id));
    ASSERT_TRUE(Bonus->FindBonusType(t.Id, t));
    EXPECT_EQ(t.AbsenceKinds, TBonusAbsenceKinds({akSickness, akCare}));
}

TEST_F(BonusTypeStore, UpdateRaisesTheVersionAndRefusesStaleVersionsAndOtherCompaniesRows) {
    TBonusType t = Saved(AmountType("Premia roczna"));
    // Moving the clock apart from the creation time shows that only ModifiedAt follows an update.
    Time = EncodeDateTime(2025, 3, 11, 8, 0, 0, 0);
    TBonusType stale = t;
    Bonus->SaveBonusType(t, "piotr");
    EXPECT_EQ(t.Version, 1);
    EXPECT_EQ(t.CreatedBy, "anna");
    EXPECT_EQ(t.ModifiedBy, "piotr");
    EXPECT_EQ(t.ModifiedAt, Time);

    stale.Name = "Premia nowa";
    // The copy taken before piotr's save still holds version 0, so it is refused. The message
    // names the last modifier, and the refused record is left as the caller passed it.
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveBonusType(stale, "anna"); }),
              "Rodzaj premii zmienił w międzyczasie inny użytkownik (piotr) - zamknij okno i otwórz je ponownie.");
    EXPECT_EQ(stale.Name, "Premia nowa");  // the caller's record as passed

    // The record names company 2, the stored row is company 1's: nothing of company 1 is touched.
    TBonusType foreign = t;
    // A record whose company differs from the stored row's gets the same "not found" refusal as a
    // missing id, and the row keeps its name, company and version.
    foreign.CompanyId = 2;
    foreign.Name = "Przejęta";
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusType(foreign, "obcy"); }),
              "Nie znaleziono rodzaju premii - mógł zostać usunięty.");
    TBonusType missing = t;
    missing.Id = 999;
    missing.Name = "Inna";
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusType(missing, "anna"); }),
              "Nie znaleziono rodzaju premii - mógł zostać usunięty.");
    EXPECT_EQ(Text(Format("SELECT nazwa || ' ' || id_firma || ' ' || wersja FROM premia_rodzaj WHERE id = %d", t.Id)),
              "Premia roczna 1 1");
}

TEST_F(BonusTypeStore, ConcurrentChangeBetweenCheckAndWriteIsRefusedWithoutAName) {
    TBonusType t = Saved(AmountType("Premia roczna"));
    // The version check passed, but the conditioned UPDATE finds no row of that version any more.
    Exec("CREATE TRIGGER race BEFORE UPDATE ON premia_rodzaj BEGIN SELECT RAISE(IGNORE); END");
    t.Name = "Premia po zmianie";
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveBonusType(t, "anna"); }),
              "Rodzaj premii zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    EXPECT_EQ(Text(Format("SELECT nazwa FROM premia_rodzaj WHERE id = %d", t.Id)), "Premia roczna");
}

TEST_F(BonusTypeStore, RefusalsAndFailedWritesLeaveNothingBehind) {
    TBonusType blank = AmountType("   ");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusType(blank, "anna"); }), "Podaj nazwę rodzaju premii.");

    // Inserts into the threshold table fail with a text containing "awaria". The type's row, which
    // the thresholds reference and so is written first, goes back with them: the count stays 0 and
    // the record keeps Id 0.
    FailOn("INSERT", "premia_rodzaj_prog");
    TBonusType t = SalesType("Premia od sprzedaży", {{Money(1000), Money(2)}});
    EXPECT_NE(ErrorOf<EDatabaseError>([&] { Bonus->SaveBonusType(t, "anna"); }).find("awaria"), std::string::npos);
    EXPECT_EQ(t.Id, 0);  // the caller's record as passed
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 0);

    // Inside the caller's transaction the failure is left to the caller, who rolls back.
    Db.StartTransaction();
    Saved(AmountType("Premia roczna"));
    EXPECT_TRUE(Db.InTransaction());
    Db.Rollback();
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 0);
}

TEST_F(BonusTypeStore, CatalogueIsInPolishOrderIgnoringCaseAndCanBeNarrowedToActiveTypes) {
    Saved(AmountType("Dodatek"));
    Saved(AmountType("ćwiartka"));
    TBonusType inactive = AmountType("Czerwiec");
    inactive.Active = false;
    Saved(inactive);
    Saved(AmountType("alfa"));
    Saved(AmountType("Beta"));
    TBonusType other = AmountType("Aaa");
    other.CompanyId = 2;
    Saved(other);

    std::vector<std::string> names;
    for (const TBonusType& t : Bonus->GetBonusTypes(1, false)) names.push_back(t.Name);
    // The order is Polish and ignores case: "ćwiartka" falls after "Czerwiec" and before
    // "Dodatek". Company 2's "Aaa" is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"alfa", "Beta", "Czerwiec", "ćwiartka", "Dodatek"}));
    names.clear();
    for (const TBonusType& t : Bonus->GetBonusTypes(1, true)) names.push_back(t.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"alfa", "Beta", "ćwiartka", "Dodatek"}));

    // A stored flag other than 1 reads as false; a code outside its list is refused with the decoder's text.
    Exec("UPDATE premia_rodzaj SET aktywny = 2 WHERE nazwa = 'alfa'");
    // Only the value 1 reads as active, so 2 drops "alfa" and the active list shrinks from four to
    // three.
    EXPECT_EQ(Bonus->GetBonusTypes(1, true).size(), 3u);
    Exec("UPDATE premia_rodzaj SET prog_tryb = 3 WHERE nazwa = 'Beta'");
    // An unknown code fails the whole read with the decoder's message instead of skipping the row.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->GetBonusTypes(1, false); }), "Nieznany tryb progów premii: 3.");
}

TEST_F(BonusTypeStore, ChangeOfATypeWithGrantsRecalculatesItsPersonsInTheSameTransaction) {
    TBonusType t = Saved(AmountType("Premia uznaniowa"));
    const int32_t person = Person(1, "Nowak", "90010112356");
    Grant(t.Id, person);
    Grant(t.Id, person);
    t.Value = Money(300);
    // The person has no open item, so the save goes through and only the version rises.
    Bonus->SaveBonusType(t, "piotr");  // nothing open to recalculate
    EXPECT_EQ(t.Version, 1);
    EXPECT_EQ(t.Value, Money(300));

    // An open item of the person is recalculated; without rates that fails, and the type goes back with it.
    Item(List("LP/5/2024", 2024, 5, 1), Contract(person, "2024-01-01"), person);
    t.Value = Money(400);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveBonusType(t, "anna"); }),
              "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.");
    EXPECT_EQ(Text(Format("SELECT wartosc || ' ' || wersja FROM premia_rodzaj WHERE id = %d", t.Id)), "300 1");
    EXPECT_EQ(t.Value, Money(400));  // the caller's record as passed
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(BonusTypeStore, DeletionIsRefusedForATypeWithGrantsAndTakesTheThresholdsOtherwise) {
    const int32_t person = Person(1, "Nowak", "90010112356");
    TBonusType granted = Saved(AmountType("Premia uznaniowa"));
    Grant(granted.Id, person);
    // Deletion is refused while any grant refers to the type, and the message offers deactivation
    // instead.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteBonusType(granted.Id); }),
              "Rodzaj premii „Premia uznaniowa” ma przyznane premie - usuń je albo oznacz rodzaj jako nieaktywny.");

    TBonusType sales = Saved([&] {
        TBonusType t = AmountType("Premia od sprzedaży");
        t.Method = bmSales;
        t.Thresholds = {{Money(1000), Money(2)}};
        return t;
    }());
    Bonus->DeleteBonusType(sales.Id);
    // Deleting the sales type also removes its thresholds. Deleting an id that is no longer there
    // does nothing and raises no error, and the granted type remains as the only row.
    Bonus->DeleteBonusType(sales.Id);  // already gone: nothing to do
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj_prog"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_rodzaj"), 1);
}

}  // namespace
