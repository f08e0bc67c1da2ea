// Year openings as stored: the company's and the person's openings in their order, every column in its
// field, and the look-up of a person's year.
#include "PayrollStoreDb.h"

namespace {

// Fixture that writes rows straight into the store's tables through Exec and reads them back
// through Payroll. Each helper reads the new key with last_insert_rowid, so that read has to
// follow its own insert on the same connection.
class PayrollOpenings : public PayrollStoreDb {
protected:
    // Adds a contractor of the given company with country code PL, taking the values as given, and
    // returns the new row id as the person id.
    int64_t AddNamedPerson(int company, const std::string& last, const std::string& first,
                           const std::string& pesel) {
        Exec("INSERT INTO umowa_wykonawca (id_firma, imie, nazwisko, pesel, kod_kraju) VALUES (" +
             std::to_string(company) + ", '" + first + "', '" + last + "', '" + pesel + "', 'PL')");
        return Scalar("SELECT last_insert_rowid()");
    }
    // Stores only the keys, the year and a transition day of 1 April of that year. The other
    // columns are left to the table, which the 2024 check in the column test relies on for a zero
    // date, a false flag and empty notes.
    int64_t AddOpening(int company, int64_t person, int year) {
        Exec(
            "INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia) "
            "VALUES (" +
            std::to_string(company) + ", " + std::to_string(person) + ", " + std::to_string(year) + ", '" +
            std::to_string(year) + "-04-01 00:00:00')");
        return Scalar("SELECT last_insert_rowid()");
    }
};

// Reduces openings to their ids, in order, so that a whole listing, order included, is compared in
// one expectation.
std::vector<int32_t> Ids(const std::vector<TPayrollOpening>& openings) {
    std::vector<int32_t> result;
    for (const TPayrollOpening& o : openings) result.push_back(o.Id);
    return result;
}

}  // namespace

TEST_F(PayrollOpenings, CompanyOpeningsComeByYearThenNameAndThePersonFilterNarrows) {
    const int64_t nowak = AddNamedPerson(1, "Nowak", "Jan", "90010112356");
    const int64_t adamska = AddNamedPerson(1, "Adamska", "Ewa", "80010100001");
    const int64_t other = AddNamedPerson(2, "Beta", "Ola", "80010100002");
    // The row ids come back as int64_t while TPayrollOpening::Id is int32_t, so the expected
    // vectors are narrowed the same way.
    const auto id = [](int64_t v) { return static_cast<int32_t>(v); };
    const int64_t nowak2025 = AddOpening(1, nowak, 2025);
    const int64_t nowak2024 = AddOpening(1, nowak, 2024);
    const int64_t adamska2025 = AddOpening(1, adamska, 2025);
    AddOpening(2, other, 2024);
    // Person 0 means no person filter. Inserted as Nowak 2025, Nowak 2024, Adamska 2025, they come
    // back as Nowak 2024, Adamska 2025, Nowak 2025: by year first, then by surname. Company 2's
    // opening is left out.
    EXPECT_EQ(Ids(Payroll->GetOpenings(1, 0)),
              (std::vector<int32_t>{id(nowak2024), id(adamska2025), id(nowak2025)}));
    EXPECT_EQ(Ids(Payroll->GetOpenings(1, static_cast<int32_t>(nowak))),
              (std::vector<int32_t>{id(nowak2024), id(nowak2025)}));
    // The person of company 2 has a 2024 opening, but asking under company 1 still gives an empty
    // list, so the company condition holds even with a person filter.
    EXPECT_TRUE(Payroll->GetOpenings(1, static_cast<int32_t>(other)).empty());
    EXPECT_TRUE(Payroll->GetOpenings(3, 0).empty());
}

// Every column gets a value no other column has, so any two fields read from swapped columns would
// fail here.
TEST_F(PayrollOpenings, EveryColumnReadsIntoItsField) {
    const int64_t person = AddPerson();
    // ulga is stored as the code 3 and must come back through BillReliefFromCode. zasilek_zus 1
    // must read as true, and both date-time strings must read as TDate values.
    Exec(
        "INSERT INTO pracownik_dane_poczatkowe (id_firma, id_umowa_wykonawca, rok, dzien_przejscia, "
        "przychod, "
        "koszty, przychod_autorskie, koszty_autorskie, podstawa_opodatkowania, zaliczka, skladki_odliczone, "
        "skladka_zdrowotna, przychod_zwolniony, ulga, skladki_od_zwolnionego, podstawa_emerytalna, "
        "nadgodziny, "
        "dni_chorobowe, niezdolnosc_od, dni_okresu_zasilkowego, zasilek_zus, uwagi, zmienil, "
        "data_modyfikacji) "
        "VALUES (1, " +
        std::to_string(person) +
        ", 2025, '2025-04-01 00:00:00', 1.01, 2.02, 3.03, 4.04, 5.05, 6.06, 7.07, 8.08, 9.09, 3, 10.10, "
        "11.11, "
        "12.5, 13, '2025-03-20 00:00:00', 14, 1, 'Z Płatnika', 'kadry', '2025-04-02 10:30:00')");
    TPayrollOpening o;
    ASSERT_TRUE(Payroll->FindOpening(static_cast<int32_t>(person), 2025, o));
    EXPECT_EQ(o.CompanyId, 1);
    EXPECT_EQ(o.PersonId, person);
    EXPECT_EQ(o.Year, 2025);
    // A stored midnight time compares equal to the bare date from EncodeDate.
    EXPECT_EQ(o.TransitionDate, EncodeDate(2025, 4, 1));
    EXPECT_EQ(o.Revenue, Money::Parse("1.01"));
    EXPECT_EQ(o.Costs, Money::Parse("2.02"));
    EXPECT_EQ(o.CopyrightRevenue, Money::Parse("3.03"));
    EXPECT_EQ(o.CopyrightCosts, Money::Parse("4.04"));
    EXPECT_EQ(o.TaxBase, Money::Parse("5.05"));
    EXPECT_EQ(o.Advance, Money::Parse("6.06"));
    EXPECT_EQ(o.SocialDeducted, Money::Parse("7.07"));
    EXPECT_EQ(o.Health, Money::Parse("8.08"));
    EXPECT_EQ(o.ExemptRevenue, Money::Parse("9.09"));
    EXPECT_EQ(o.Relief, BillReliefFromCode(3));
    EXPECT_EQ(o.SocialExempt, Money::Parse("10.10"));
    EXPECT_EQ(o.PensionBase, Money::Parse("11.11"));
    // Overtime hours are held as Money, so the fractional 12.5 survives the read.
    EXPECT_EQ(o.OvertimeHours, Money::Parse("12.5"));
    EXPECT_EQ(o.SickPayDays, 13);
    EXPECT_EQ(o.IncapacityFrom, EncodeDate(2025, 3, 20));
    EXPECT_EQ(o.BenefitDays, 14);
    EXPECT_TRUE(o.BenefitFromZus);
    EXPECT_EQ(o.Notes, "Z Płatnika");
    EXPECT_EQ(o.ModifiedBy, "kadry");
    EXPECT_EQ(o.ModifiedAt, EncodeDateTime(2025, 4, 2, 10, 30, 0, 0));

    // A second year's opening with only key columns shows how unset columns read: no incapacity
    // date gives 0, the ZUS flag false and the notes empty.
    AddOpening(1, person, 2024);
    ASSERT_TRUE(Payroll->FindOpening(static_cast<int32_t>(person), 2024, o));
    EXPECT_EQ(o.IncapacityFrom, 0);
    EXPECT_FALSE(o.BenefitFromZus);
    EXPECT_EQ(o.Notes, "");
}

// A miss must not leave the previous hit in the output record.
TEST_F(PayrollOpenings, LookUpMissesGiveAZeroedRecord) {
    const int64_t person = AddPerson();
    AddOpening(1, person, 2025);
    TPayrollOpening o;
    ASSERT_TRUE(Payroll->FindOpening(static_cast<int32_t>(person), 2025, o));
    // o still holds the 2025 opening from the successful call, so these zero checks prove a miss
    // clears Id, Year and TransitionDate.
    EXPECT_FALSE(Payroll->FindOpening(static_cast<int32_t>(person), 2026, o));
    EXPECT_EQ(o.Id, 0);
    EXPECT_EQ(o.Year, 0);
    EXPECT_EQ(o.TransitionDate, 0);
    // A person who is not in the register has no openings.
    EXPECT_FALSE(Payroll->FindOpening(999, 2025, o));
    EXPECT_EQ(o.Id, 0);
}

// FindOpening takes no company, yet it misses an opening filed under company 2 for this person.
// The company listing for 2 with the same person still returns it, so both queries see the row and
// only the look-up rejects it.
TEST_F(PayrollOpenings, AnOpeningFiledUnderAnotherCompanyIsNotThePersons) {
    const int64_t person = AddPerson();
    AddOpening(2, person, 2025);
    TPayrollOpening o;
    EXPECT_FALSE(Payroll->FindOpening(static_cast<int32_t>(person), 2025, o));
    EXPECT_EQ(Payroll->GetOpenings(2, static_cast<int32_t>(person)).size(), 1u);
}
