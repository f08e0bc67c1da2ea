// The register of ZUS filings: setting, replacing and removing the mark of an event, the refusals, the
// order of the list and the tolerant reading of stored forms.
#include "PayrollStoreDb.h"
#include "core/Format.h"

namespace {

// Fixture holding one person and building ZUS filings for them, all with the event day 1 February
// 2025.
class ZusFilings : public PayrollStoreDb {
protected:
    void SetUp() override {
        PayrollStoreDb::SetUp();
        // Every filing built below uses this person, and the tests compare read-back ids to it.
        Person = static_cast<int32_t>(AddPerson());
    }
    // Kind, insurance code and filing day vary per test. The person and the event day stay fixed,
    // so two calls address the same mark.
    TPayrollZusFiling Filing(TContractRegistrationKind kind, const std::string& code, TDate filedOn) {
        TPayrollZusFiling f;
        f.PersonId = Person;
        f.Kind = kind;
        f.EventDate = EncodeDate(2025, 2, 1);
        f.InsuranceCode = code;
        f.FiledOn = filedOn;
        return f;
    }
    int32_t Person = 0;
};

// Same person, kind and event day, so the second save replaces the first mark instead of adding
// one.
TEST_F(ZusFilings, SavingTwiceKeepsOneMarkWithTheLaterDayAndTheUserAsGiven) {
    Payroll->SaveZusFiling(1, Filing(crkZua, "0110", EncodeDate(2025, 2, 3)), "ala");
    Time = EncodeDateTime(2025, 3, 11, 9, 0, 0, 0);
    // The code is trimmed and the filing day loses its 0.5 time part. The user is stored with its
    // spaces.
    Payroll->SaveZusFiling(1, Filing(crkZua, " 0110 ", EncodeDate(2025, 2, 5) + 0.5), " Ola ");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM mervish_zgloszenie_zus"), 1);
    EXPECT_EQ(Text("SELECT kod_tytulu FROM mervish_zgloszenie_zus"), "0110");
    EXPECT_EQ(Text("SELECT data_zlozenia FROM mervish_zgloszenie_zus"), "2025-02-05 00:00:00");
    EXPECT_EQ(Text("SELECT utworzyl FROM mervish_zgloszenie_zus"), " Ola ");
    // The replacing row takes its creation time from the clock set before the second save.
    EXPECT_EQ(Text("SELECT data_utworzenia FROM mervish_zgloszenie_zus"), "2025-03-11 09:00:00");

    const std::vector<TPayrollZusFiling> read = Payroll->GetZusFilings(1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].PersonId, Person);
    EXPECT_EQ(read[0].Kind, crkZua);
    EXPECT_EQ(read[0].EventDate, EncodeDate(2025, 2, 1));
    EXPECT_EQ(read[0].InsuranceCode, "0110");
    EXPECT_EQ(read[0].FiledOn, EncodeDate(2025, 2, 5));
    EXPECT_EQ(read[0].FiledBy, " Ola ");
    // The register is read per firm, so company 2 sees none of company 1's marks.
    EXPECT_TRUE(Payroll->GetZusFilings(2).empty());
}

// A filing day of 0 removes the mark of that event and kind and leaves the other kinds' marks.
TEST_F(ZusFilings, AnEmptyFilingDayRemovesOnlyThatEventsMark) {
    Payroll->SaveZusFiling(1, Filing(crkZua, "0110", EncodeDate(2025, 2, 3)), "ala");
    Payroll->SaveZusFiling(1, Filing(crkZwua, "0110", EncodeDate(2025, 2, 3)), "");
    // An empty user is stored as NULL.
    EXPECT_EQ(Text("SELECT utworzyl FROM mervish_zgloszenie_zus WHERE rodzaj = 3"), "<null>");
    Payroll->SaveZusFiling(1, Filing(crkZza, "0110", 0), "ala");  // no mark: nothing to do
    // The untrimmed code still matches the stored "0110", so the ZUA mark goes and only the ZWUA
    // mark, stored as 3, stays.
    Payroll->SaveZusFiling(1, Filing(crkZua, "0110 ", 0), "ala");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM mervish_zgloszenie_zus"), 1);
    EXPECT_EQ(Scalar("SELECT rodzaj FROM mervish_zgloszenie_zus"), 3);
}

// Only ZUA, ZZA and ZWUA are accepted. A missing person, event day or code gets its own text.
TEST_F(ZusFilings, RefusesAnotherFormOrAMissingKey) {
    const std::string wrongForm = "Zgłoszenie pracownika do ZUS: ZUA, ZZA albo ZWUA.";
    const std::string missing = "Zgłoszenie do ZUS: brak osoby, daty albo kodu tytułu ubezpieczenia.";
    TPayrollZusFiling noPerson = Filing(crkZua, "0110", EncodeDate(2025, 2, 3));
    noPerson.PersonId = 0;
    TPayrollZusFiling noDay = Filing(crkZua, "0110", EncodeDate(2025, 2, 3));
    noDay.EventDate = 0;
    const struct {
        TPayrollZusFiling filing;
        std::string message;
    } cases[] = {
        {Filing(crkRud, "0110", EncodeDate(2025, 2, 3)), wrongForm},
        {Filing(static_cast<TContractRegistrationKind>(7), "0110", EncodeDate(2025, 2, 3)), wrongForm},
        {Filing(crkRud, "", 0), wrongForm},  // the form is checked first
        {noPerson, missing},
        {noDay, missing},
        {Filing(crkZza, "   ", EncodeDate(2025, 2, 3)), missing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf<EPayrollError>([&] { Payroll->SaveZusFiling(1, c.filing, "ala"); }), c.message);
    // None of the refusals wrote a row.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM mervish_zgloszenie_zus"), 0);
}

TEST_F(ZusFilings, AFailedInsertKeepsTheEarlierMark) {
    Payroll->SaveZusFiling(1, Filing(crkZua, "0110", EncodeDate(2025, 2, 3)), "ala");
    // FailOn makes the next INSERT on this table fail.
    FailOn("INSERT", "mervish_zgloszenie_zus");
    EXPECT_THROW(Payroll->SaveZusFiling(1, Filing(crkZua, "0110", EncodeDate(2025, 2, 7)), "ola"), EDatabaseError);
    // The earlier mark survives the failed replacement, so removing it does not outlast the failed
    // insert.
    EXPECT_EQ(Text("SELECT data_zlozenia FROM mervish_zgloszenie_zus"), "2025-02-03 00:00:00");
}

// Reads rows that another writer left, in a copy of the table without the form check, and checks
// the order and mapping of the results.
TEST_F(ZusFilings, ListsByPersonEventDayAndFormReadingUnknownFormsAsZua) {
    const int32_t second = static_cast<int32_t>(AddPerson("85020354321"));
    // The table is recreated without its check so that stored kinds 0 and 4 can be inserted.
    Exec("DROP TABLE mervish_zgloszenie_zus");  // a copy without the form check, as another writer may leave it
    Exec("CREATE TABLE mervish_zgloszenie_zus (id INTEGER PRIMARY KEY, id_firma INT, id_umowa_wykonawca INT, "
         "rodzaj SMALLINT, data_zdarzenia DATETIME, kod_tytulu VARCHAR(6), data_zlozenia DATETIME, utworzyl "
         "VARCHAR(100), data_utworzenia DATETIME)");
    // Stored 2 reads as kind 1 and stored 3 as kind 2. Stored 0 and 4 both read as 0, the kind the
    // test name calls ZUA.
    for (const std::string& row :
         {Format("(1, %d, 2, '2025-03-01 00:00:00', '0110')", second), Format("(1, %d, 3, '2025-03-01 00:00:00', '0110')", Person),
          Format("(1, %d, 4, '2025-01-01 00:00:00', '0110')", Person), Format("(1, %d, 0, '2025-03-01 00:00:00', '0411')", Person)})
        Exec("INSERT INTO mervish_zgloszenie_zus (id_firma, id_umowa_wykonawca, rodzaj, data_zdarzenia, kod_tytulu) "
             "VALUES " + row);
    std::string seen;
    for (const TPayrollZusFiling& f : Payroll->GetZusFilings(1))
        seen += Format("[%d %s %d %s]", f.PersonId == Person ? 1 : 2, FormatDateTime("mm", f.EventDate),
                       static_cast<int>(f.Kind), f.InsuranceCode);
    // The fixture's person, created first, comes before the second. Its January row comes before
    // its March rows.
    EXPECT_EQ(seen, "[1 01 0 0110][1 03 0 0411][1 03 2 0110][2 03 1 0110]");
}

}  // namespace
