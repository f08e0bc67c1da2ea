// The sales register on a temporary SQLite file: entries read back with their person and audit, listed by
// period overlap in order, versions and other companies' rows, the persons recalculated inside each write,
// the refusal while a sales-based bonus computed from them is on an approved list, and the import of a
// sales file written whole or not at all.
#include <gtest/gtest.h>

#include "payroll/benefits/BonusStoreDb.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "platform/db/StoredDateForms.h"

namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

const std::string NoRates = "Brak stawek składek i podatku (moduł Wskaźniki) - nie można wyliczyć listy płac.";

class BonusSalesStore : public BonusStoreDb {
protected:
    void SetUp() override {
        BonusStoreDb::SetUp();
        Kowalski = Person(1, "Kowalski", "80010112345");
        Nowak = Person(1, "Nowak", "90010112356");
    }
    TBonusSales Entry(int32_t person, TDate from, TDate to, const std::string& amount) {
        TBonusSales s = TBonusSales::Make(1, person);
        s.DateFrom = from;
        s.DateTo = to;
        s.Amount = Money::Parse(amount);
        return s;
    }
    TBonusSales March(int32_t person, const std::string& amount = "1234.56") {
        return Entry(person, D(2024, 3, 1), D(2024, 3, 31), amount);
    }
    TBonusSales SavedEntry(TBonusSales s, const std::string& user = "anna") {
        Bonus->SaveSales(s, user);
        return s;
    }
    std::string Row(int32_t id) {
        return Text(Format("SELECT id_umowa_wykonawca || ' ' || substr(data_od, 1, 10) || ' ' || substr(data_do, 1, "
                           "10) || ' ' || kwota || ' ' || zrodlo || ' ' || wersja FROM premia_sprzedaz WHERE id = %d",
                           id));
    }
    std::string AllRows() {
        return Text("SELECT coalesce(group_concat(r, '; '), '') FROM (SELECT id_umowa_wykonawca || ' ' || "
                    "substr(data_od, 1, 10) || ' ' || kwota AS r FROM premia_sprzedaz ORDER BY id)");
    }
    // A sales-based type: 10 % of all sales.
    TBonusType SalesType(const std::string& name) {
        TBonusType t = AmountType(name);
        t.Method = bmSales;
        t.Period = bnpMonthly;
        t.Value = Money();
        t.SalesValue = bsvPercent;
        t.Thresholds = {{Money(), Money(10)}};
        return Saved(t);
    }
    // A grant of the type for March 2024 without its own sales figure, paid in the month given.
    int32_t MarchGrant(int32_t type, int32_t person, int32_t payMonth = 4) {
        Exec(Format("INSERT INTO premia (id_firma, id_premia_rodzaj, id_umowa_wykonawca, za_okres_od, za_okres_do, "
                    "rok_wyplaty, miesiac_wyplaty, kwota, sprzedaz) VALUES (1, %d, %d, '2024-03-01 00:00:00', "
                    "'2024-03-31 00:00:00', 2024, %d, 0, 0)",
                    type, person, payMonth));
        return static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    }
    // The grant's component on an approved list "4/2024".
    void PaidOnApprovedList(int32_t grant, int32_t person) {
        Component(Item(List("4/2024", 2024, 4, 2), Contract(person, "2024-01-01"), person), pckBonusGrant, grant,
                  "123.46");
    }

    int32_t Kowalski = 0;
    int32_t Nowak = 0;
};

TEST_F(BonusSalesStore, NewEntryIsStoredAndReadBackWithItsPersonAndAudit) {
    TBonusSales s = March(Kowalski, "1234.564");
    s.DateTo += 0.75;
    s.Notes = "  z faktur ";
    Bonus->SaveSales(s, " anna ");

    ASSERT_GT(s.Id, 0);
    EXPECT_EQ(s.Amount, Money::Parse("1234.56"));
    EXPECT_EQ(s.DateTo, D(2024, 3, 31));
    EXPECT_EQ(s.Notes, "z faktur");
    EXPECT_EQ(s.Source, bssManual);
    EXPECT_EQ(s.PersonName, "Kowalski Jan");
    EXPECT_EQ(s.CreatedBy, "anna");
    EXPECT_EQ(s.ModifiedBy, "anna");
    EXPECT_EQ(s.CreatedAt, Time);
    EXPECT_EQ(s.Version, 0);
    EXPECT_EQ(Row(s.Id), Format("%d 2024-03-01 2024-03-31 1234.56 1 0", Kowalski));

    TBonusSales found;
    ASSERT_TRUE(Bonus->FindSales(s.Id, found));
    EXPECT_EQ(found.Notes, "z faktur");
    EXPECT_FALSE(Bonus->FindSales(s.Id + 1, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_TRUE(found.PersonName.empty());

    TBonusSales invalid = March(Kowalski);
    invalid.DateTo = D(2024, 2, 1);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(invalid, "anna"); }),
              "Koniec okresu sprzedaży jest wcześniejszy niż początek.");
    TBonusSales foreign = March(Person(2, "Obcy", "85020212345"));
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(foreign, "anna"); }), "Pracownik nie należy do firmy.");
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 1);
    EXPECT_EQ(Bonus->SalesTotal(Kowalski, D(2024, 3, 1), D(2024, 3, 31)), Money::Parse("1234.56"));
}

TEST_F(BonusSalesStore, ListHoldsEntriesTouchingTheRangeLatestStartFirstThenByName) {
    const int32_t adamska = Person(1, "adamska", "92030312345");
    const int32_t feb = SavedEntry(Entry(Nowak, D(2024, 2, 1), D(2024, 2, 29), "1")).Id;
    const int32_t longOne = SavedEntry(Entry(Kowalski, D(2024, 1, 15), D(2024, 3, 10), "2")).Id;
    const int32_t marchN = SavedEntry(March(Nowak, "3")).Id;
    const int32_t marchA = SavedEntry(March(adamska, "4")).Id;
    const int32_t marchK = SavedEntry(March(Kowalski, "5")).Id;
    const int32_t marchK2 = SavedEntry(March(Kowalski, "6")).Id;
    const int32_t april = SavedEntry(Entry(Nowak, D(2024, 4, 1), D(2024, 4, 30), "7")).Id;

    const auto ids = [](const std::vector<TBonusSales>& list) {
        std::vector<int32_t> result;
        for (const TBonusSales& s : list) result.push_back(s.Id);
        return result;
    };
    EXPECT_EQ(ids(Bonus->GetSales(1, 0, 0, 0)),
              (std::vector<int32_t>{april, marchA, marchK, marchK2, marchN, feb, longOne}));
    // The entry that starts before the range but reaches into it is listed.
    EXPECT_EQ(ids(Bonus->GetSales(1, D(2024, 3, 5), D(2024, 3, 31), 0)),
              (std::vector<int32_t>{marchA, marchK, marchK2, marchN, longOne}));
    EXPECT_EQ(ids(Bonus->GetSales(1, D(2024, 3, 11), 0, Kowalski)), (std::vector<int32_t>{marchK, marchK2}));
    EXPECT_EQ(ids(Bonus->GetSales(1, 0, D(2024, 1, 31), 0)), (std::vector<int32_t>{longOne}));
    EXPECT_TRUE(Bonus->GetSales(2, 0, 0, 0).empty());
}

TEST_F(BonusSalesStore, UpdateChecksVersionAndCompanyOfTheStoredEntry) {
    TBonusSales s = SavedEntry(March(Kowalski), "piotr");
    s.Amount = Money(2000);
    Bonus->SaveSales(s, "anna");
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.CreatedBy, "piotr");
    EXPECT_EQ(s.ModifiedBy, "anna");
    s.Amount = Money(2100);
    Bonus->SaveSales(s, "anna");  // the version returned the first time
    EXPECT_EQ(s.Version, 2);

    TBonusSales stale = s;
    stale.Version = 1;
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveSales(stale, "ewa"); }),
              "Wpis sprzedaży zmienił w międzyczasie inny użytkownik (anna) - odśwież listę.");

    // Another company's row is not found for this record, whatever its id.
    const int32_t other = Person(2, "Obcy", "85020212345");
    Exec(Format("INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota, zrodlo, wersja) "
                "VALUES (2, %d, '2024-03-01 00:00:00', '2024-03-31 00:00:00', 50, 1, 0)",
                other));
    TBonusSales hijack = s;
    hijack.Id = static_cast<int32_t>(Scalar("SELECT last_insert_rowid()"));
    hijack.Version = 0;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(hijack, "ewa"); }),
              "Nie znaleziono wpisu sprzedaży - mógł zostać usunięty.");
    EXPECT_EQ(Row(hijack.Id), Format("%d 2024-03-01 2024-03-31 50 1 0", other));
    TBonusSales gone = s;
    gone.Id = hijack.Id + 1;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(gone, "ewa"); }),
              "Nie znaleziono wpisu sprzedaży - mógł zostać usunięty.");

    // The version check passed, but the conditioned UPDATE no longer finds that version.
    Exec("CREATE TRIGGER race BEFORE UPDATE ON premia_sprzedaz BEGIN SELECT RAISE(IGNORE); END");
    s.Amount = Money(1);
    EXPECT_EQ(ErrorOf<EPayrollConflictError>([&] { Bonus->SaveSales(s, "ewa"); }),
              "Wpis sprzedaży zmienił w międzyczasie inny użytkownik - odśwież listę.");
    EXPECT_EQ(Row(s.Id), Format("%d 2024-03-01 2024-03-31 2100 1 2", Kowalski));
}

TEST_F(BonusSalesStore, WritesRecalculateThePersonsConcernedInTheirTransaction) {
    // Nowak has an open item; without rates his recalculation is refused, which shows it ran.
    TBonusSales s = SavedEntry(March(Kowalski));
    Item(List("3/2024", 2024, 3, 1), Contract(Nowak, "2024-01-01"), Nowak);

    TBonusSales added = March(Nowak);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(added, "anna"); }), NoRates);
    EXPECT_EQ(added.Id, 0);
    // Moving Kowalski's entry to Nowak recalculates him, and the move goes back with the refusal ...
    TBonusSales moved = s;
    moved.PersonId = Nowak;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(moved, "anna"); }), NoRates);
    EXPECT_EQ(Row(s.Id), Format("%d 2024-03-01 2024-03-31 1234.56 1 0", Kowalski));
    // ... and moving an entry away from Nowak recalculates the former person.
    Exec(Format("UPDATE premia_sprzedaz SET id_umowa_wykonawca = %d WHERE id = %d", Nowak, s.Id));
    moved.PersonId = Kowalski;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(moved, "anna"); }), NoRates);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteSales(s.Id); }), NoRates);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->ImportSales(1, "Kowalski Jan;2024-05;1\nNowak Jan;2024-05;2", "a"); }),
              NoRates);
    EXPECT_EQ(AllRows(), Format("%d 2024-03-01 1234.56", Nowak));
    EXPECT_FALSE(Db.InTransaction());

    Exec(Format("UPDATE premia_sprzedaz SET id_umowa_wykonawca = %d WHERE id = %d", Kowalski, s.Id));
    Bonus->DeleteSales(s.Id);
    Bonus->DeleteSales(s.Id);  // already gone: nothing to do
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 0);
}

TEST_F(BonusSalesStore, SalesOfABonusOnAnApprovedListStayAsTheyAre) {
    const TBonusType type = SalesType("Premia od sprzedaży");
    TBonusSales s = SavedEntry(March(Kowalski));
    TBonusSales april = SavedEntry(Entry(Kowalski, D(2024, 4, 1), D(2024, 4, 30), "10"));
    const int32_t grant = MarchGrant(type.Id, Kowalski);
    PaidOnApprovedList(grant, Kowalski);
    const std::string refusal = "Premia „Premia od sprzedaży” za marzec 2024 liczona z tej sprzedaży jest na "
                                "zatwierdzonej liście płac 4/2024 - najpierw cofnij zatwierdzenie listy.";

    s.Amount = Money(1);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(s, "anna"); }), refusal);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->DeleteSales(s.Id); }), refusal);
    TBonusSales added = Entry(Kowalski, D(2024, 3, 31), D(2024, 4, 5), "5");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(added, "anna"); }), refusal);
    // Moving April's entry into March is refused for the period it would get.
    april.DateFrom = D(2024, 3, 1);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(april, "anna"); }), refusal);
    const TBonusSalesImport import = Bonus->ImportSales(1, "Kowalski Jan;2024-03;99\nNowak Jan;2024-03;5", "anna");
    EXPECT_EQ(import.Errors, (std::vector<std::string>{"Kowalski Jan: " + refusal}));
    EXPECT_EQ(import.Sales.size(), 2u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 2);
    EXPECT_EQ(Row(s.Id), Format("%d 2024-03-01 2024-03-31 1234.56 1 0", Kowalski));

    // Sales outside its period, of another person, or under a grant with its own figure are free.
    april.DateFrom = D(2024, 4, 1);
    april.Amount = Money(11);
    Bonus->SaveSales(april, "anna");
    Bonus->SaveSales(added = March(Nowak), "anna");
    Exec(Format("UPDATE premia SET sprzedaz = 5000 WHERE id = %d", grant));
    Bonus->SaveSales(s, "anna");
    EXPECT_EQ(Row(s.Id), Format("%d 2024-03-01 2024-03-31 1 1 1", Kowalski));
}

TEST_F(BonusSalesStore, TheFirstApprovedGrantByIdIsNamed) {
    const TBonusType first = SalesType("Premia A");
    const TBonusType second = SalesType("Premia B");
    const int32_t earlier = MarchGrant(second.Id, Kowalski, 5);
    // The higher id is paid a month earlier, so the person's index meets it first.
    const int32_t later = MarchGrant(first.Id, Kowalski, 4);
    PaidOnApprovedList(later, Kowalski);
    Component(static_cast<int32_t>(Scalar("SELECT max(id) FROM lista_plac_pozycja")), pckBonusGrant, earlier, "1");
    TBonusSales s = March(Kowalski);
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Bonus->SaveSales(s, "anna"); }),
              "Premia „Premia B” za marzec 2024 liczona z tej sprzedaży jest na zatwierdzonej liście płac 4/2024 - "
              "najpierw cofnij zatwierdzenie listy.");
}

TEST_F(BonusSalesStore, ImportWritesEveryLineOrNone) {
    const std::string file = "Pracownik;Okres;Kwota\r\nKowalski Jan;2024-03;1 234,56 zł\r\nNowak Jan;2024-03;10\r\n"
                             "Jan Kowalski;01.04.2024;2024-04-15;20;pół\r\n";
    TBonusSalesImport r = Bonus->ImportSales(1, file, " anna ");
    ASSERT_FALSE(r.HasErrors()) << r.Errors[0];
    ASSERT_EQ(r.Sales.size(), 3u);
    EXPECT_GT(r.Sales[0].Id, 0);
    EXPECT_EQ(r.Sales[2].Id, r.Sales[0].Id + 2);
    EXPECT_EQ(AllRows(), Format("%d 2024-03-01 1234.56; %d 2024-03-01 10; %d 2024-04-01 20", Kowalski, Nowak, Kowalski));
    TBonusSales stored;
    ASSERT_TRUE(Bonus->FindSales(r.Sales[2].Id, stored));
    EXPECT_EQ(stored.Source, bssImport);
    EXPECT_EQ(stored.Notes, "pół");
    EXPECT_EQ(stored.CreatedBy, "anna");
    EXPECT_EQ(stored.DateTo, D(2024, 4, 15));

    // The same file again: every row is already there, and nothing is written.
    r = Bonus->ImportSales(1, file, "anna");
    EXPECT_EQ(r.Errors,
              (std::vector<std::string>{
                  "Kowalski Jan, marzec 2024, 1 234,56 zł - taki wpis już jest w rejestrze sprzedaży (plik "
                  "zaimportowany wcześniej?).",
                  "Nowak Jan, marzec 2024, 10,00 zł - taki wpis już jest w rejestrze sprzedaży (plik zaimportowany "
                  "wcześniej?).",
                  "Kowalski Jan, 01.04.2024 - 15.04.2024, 20,00 zł - taki wpis już jest w rejestrze sprzedaży (plik "
                  "zaimportowany wcześniej?)."}));
    EXPECT_EQ(r.Sales.size(), 3u);
    EXPECT_EQ(r.Sales[0].Id, 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 3);

    // Nine good lines and a bad one: nothing is written, the nine come back unsaved with the one error.
    std::string nine;
    for (int month = 1; month <= 9; ++month) nine += Format("Nowak Jan;2025-%.2d;%d\n", month, month);
    r = Bonus->ImportSales(1, nine + "Nowak Jan;2025-10;dużo\n", "anna");
    EXPECT_EQ(r.Sales.size(), 9u);
    EXPECT_EQ(r.Errors, (std::vector<std::string>{"Wiersz 10: nieprawidłowa kwota „dużo”."}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 3);

    for (const char* empty : {"", "\r\n  \r\n", "Pracownik;Okres;Kwota\n"}) {
        r = Bonus->ImportSales(1, empty, "anna");
        EXPECT_TRUE(r.Sales.empty());
        EXPECT_EQ(r.Errors, (std::vector<std::string>{"Plik nie zawiera wierszy sprzedaży (pracownik; okres; kwota)."}))
            << empty;
    }
    // Inactive persons are found; another company's are not.
    Exec(Format("UPDATE umowa_wykonawca SET aktywny = 0 WHERE id = %d", Nowak));
    Person(2, "Obcy", "85020212345");
    r = Bonus->ImportSales(1, "Nowak Jan;2026-01;5\nObcy Jan;2026-01;5", "anna");
    EXPECT_EQ(r.Errors, (std::vector<std::string>{"Wiersz 2: nie znaleziono pracownika „Obcy Jan”."}));
    EXPECT_EQ(r.Sales.size(), 1u);
}

TEST_F(BonusSalesStore, ImportRefusesALineRepeatedWithinTheFile) {
    // The repeat is spelt differently and follows a blank line, which still counts in the numbering.
    const std::string file = "Pracownik;Okres;Kwota\nKowalski Jan;2024-03;100\nNowak Jan;2024-03;10\n\n"
                             "jan  KOWALSKI;03.2024;100,00 zł\n";
    TBonusSalesImport r = Bonus->ImportSales(1, file, "anna");
    EXPECT_EQ(r.Errors, (std::vector<std::string>{"Wiersz 5: Kowalski Jan, marzec 2024, 100,00 zł - taki wpis już jest "
                                                  "w pliku, w wierszu 2."}));
    EXPECT_EQ(r.Sales.size(), 3u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM premia_sprzedaz"), 0);

    // Another amount for the same person and month is another entry.
    r = Bonus->ImportSales(1, "Kowalski Jan;2024-03;100\nKowalski Jan;2024-03;100,01", "anna");
    ASSERT_FALSE(r.HasErrors()) << r.Errors[0];
    EXPECT_EQ(AllRows(), Format("%d 2024-03-01 100; %d 2024-03-01 100.01", Kowalski, Kowalski));
}

}  // namespace

namespace {

// Three entries around January 2025 with their dates in the given forms of a day (start, end), and what
// the bonus computation's window and the list give for each period, as "sum|ids" texts.
class BonusSalesStoredForms : public BonusSalesStore {
protected:
    using TLiteral = std::string (*)(TDate);
    std::string Answers(TLiteral AStart, TLiteral AEnd) {
        Exec("DELETE FROM premia_sprzedaz");
        const struct {
            TDate From, To;
            const char* Amount;
        } entries[] = {
            {D(2025, 1, 1), D(2025, 1, 31), "10000"},
            {D(2024, 12, 31), D(2025, 1, 1), "20"},  // ends on January's first day
            {D(2025, 1, 31), D(2025, 2, 1), "20"},   // starts on January's last day
        };
        for (const auto& e : entries)
            Exec(Format(
                "INSERT INTO premia_sprzedaz (id_firma, id_umowa_wykonawca, data_od, data_do, kwota) VALUES "
                "(1, %d, %s, %s, %s)",
                Nowak, AStart(e.From), AEnd(e.To), e.Amount));
        std::string text;
        const TDate periods[][2] = {{D(2025, 1, 1), D(2025, 1, 31)},
                                    {D(2024, 12, 1), D(2024, 12, 31)},
                                    {D(2025, 2, 1), D(2025, 2, 28)},
                                    {D(2025, 1, 2), D(2025, 1, 30)},
                                    {D(2024, 12, 31), D(2024, 12, 31)}};
        for (const auto& period : periods) {
            text += MoneyText(SalesInPeriod(*Payroll, Nowak, period[0], period[1])) + "|";
            for (const TBonusSales& sales : Bonus->GetSales(1, period[0], period[1], 0))
                text += FormatDateTime("dd.mm", sales.DateFrom) + "-" +
                        FormatDateTime("dd.mm", sales.DateTo) + " ";
            text += "; ";
        }
        return text;
    }
};

}  // namespace

// The bonus computation takes each entry's whole days, so an entry whose dates another program stored in
// another form (a Julian day number, a bare date, a time of day, a "T", an instant in the last half
// millisecond before the day) counts as its twin in the server's text, and the list holds it alike.
TEST_F(BonusSalesStoredForms, AnEntryInAnyStoredFormCountsAsItsTextTwin) {
    const TLiteral text = DateForms::StoredDateForms().front().Literal;
    const std::string twin = Answers(text, text);
    ASSERT_EQ(
        twin,
        "10 020,00 zł|31.01-01.02 01.01-31.01 31.12-01.01 ; 10,00 zł|31.12-01.01 ; 10,00 zł|31.01-01.02 ; "
        "9 354,84 zł|01.01-31.01 ; 10,00 zł|31.12-01.01 ; ");
    for (const DateForms::TStoredDateForm& form : DateForms::StoredDateForms()) {
        SCOPED_TRACE(form.Name);
        EXPECT_EQ(Answers(form.Literal, form.Literal), twin) << "both dates";
        EXPECT_EQ(Answers(text, form.Literal), twin) << "the end";
        EXPECT_EQ(Answers(form.Literal, text), twin) << "the start";
    }
}
