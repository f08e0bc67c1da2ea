// Reading schedule days and work records of a person's range, the company's night start and whether a
// month has a schedule.
#include "PayrollReadDb.h"
#include "platform/db/StoredDateForms.h"

namespace {

// Every test starts with two persons of company 1: Person, whose days are read, and Other, whose
// days must not show up.
class PayrollScheduleRead : public PayrollReadDb {
protected:
    void SetUp() override {
        PayrollReadDb::SetUp();
        Person = AddNamedPerson("Nowak", "Jan");
        Other = AddNamedPerson("Kowal", "Ewa");
    }
    // Only harmonogram_dzien has the kind column, so for ewidencja_dzien AKind is ignored. Notes,
    // creator and creation time are fixed, so the read fields can be checked.
    void AddDay(const char* ATable, int32_t APerson, TDate ADay, int32_t AKind, int32_t AStart,
                int32_t AMinutes, int32_t ACompany = 1) {
        const bool withKind = std::string(ATable) == "harmonogram_dzien";
        Exec(
            Format("INSERT INTO %s (id_firma, id_umowa_wykonawca, data, %spoczatek, minuty, uwagi, utworzyl, "
                   "data_utworzenia) VALUES (%d, %d, %s, %s%d, %d, 'u', 'anna', '2025-02-01 08:30:00')",
                   ATable, withKind ? "rodzaj, " : "", ACompany, APerson, Sql(ADay),
                   withKind ? std::to_string(AKind) + ", " : "", AStart, AMinutes));
    }
    // Turns the read days into "[dd.mm symbol]" pieces, so a whole range can be compared as one
    // text.
    std::string ScheduleDays(TDateTime AFrom, TDateTime ATo) {
        std::string text;
        for (const TScheduleDay& d : Payroll->GetSchedule(Person, AFrom, ATo))
            text += "[" + FormatDateTime("dd.mm", d.Date) + " " + ScheduleDayKindSymbol(d.Kind) + "]";
        return text;
    }

    int32_t Person = 0;
    int32_t Other = 0;
};

}  // namespace

TEST_F(PayrollScheduleRead, ScheduleComesInDateOrderWithBothBoundsIn) {
    AddDay("harmonogram_dzien", Person, D(2025, 3, 5), 1, 480, 480);
    AddDay("harmonogram_dzien", Person, D(2025, 3, 3), 1, 420, 600);
    AddDay("harmonogram_dzien", Person, D(2025, 3, 1), 2, 0, 0);
    // Reads filter by person and not by company.
    AddDay("harmonogram_dzien", Person, D(2025, 3, 2), 3, 0, 0,
           2);  // another company's row still is the person's
    AddDay("harmonogram_dzien", Other, D(2025, 3, 3), 1, 360, 480);

    struct TCase {
        TDateTime From, To;
        const char* Expected;
    };
    // Both bounds are inclusive. Times of day are dropped, and a 0 bound on either side gives
    // nothing.
    const TCase cases[] = {
        {D(2025, 3, 1), D(2025, 3, 5), "[01.03 W5][02.03 WN][03.03 P][05.03 P]"},
        {D(2025, 3, 3), D(2025, 3, 3), "[03.03 P]"},
        {D(2025, 3, 2) + 0.5, D(2025, 3, 3) + 0.9, "[02.03 WN][03.03 P]"},  // bounds are whole days
        {D(2025, 3, 4), D(2025, 3, 4), ""},
        {0, D(2025, 3, 31), ""},  // an empty bound matches nothing
        {D(2025, 3, 1), 0, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(ScheduleDays(c.From, c.To), c.Expected) << c.From << " " << c.To;

    const std::vector<TScheduleDay> days = Payroll->GetSchedule(Person, D(2025, 3, 3), D(2025, 3, 3));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].CompanyId, 1);
    EXPECT_EQ(days[0].PersonId, Person);
    EXPECT_EQ(days[0].Kind, sdkWork);
    EXPECT_EQ(days[0].StartMinute, 420);
    EXPECT_EQ(days[0].Minutes, 600);
    EXPECT_EQ(days[0].Notes, "u");
    EXPECT_EQ(days[0].CreatedBy, "anna");
    EXPECT_EQ(days[0].CreatedAt, EncodeDateTime(2025, 2, 1, 8, 30, 0, 0));
    // Unset modification fields read as an empty name and 0.
    EXPECT_EQ(days[0].ModifiedBy, "");
    EXPECT_EQ(days[0].ModifiedAt, 0);
}

TEST_F(PayrollScheduleRead, WorkRecordsOfTheRange) {
    // AKind is ignored for this table. A row of zero minutes is still returned.
    AddDay("ewidencja_dzien", Person, D(2025, 3, 4), 0, 0, 0);  // a day without work is a record too
    // The last minute of the day and a full 1440 minutes read back unchanged.
    AddDay("ewidencja_dzien", Person, D(2025, 3, 3), 0, 1439, 1440);
    AddDay("ewidencja_dzien", Person, D(2025, 4, 1), 0, 480, 480);
    AddDay("ewidencja_dzien", Other, D(2025, 3, 3), 0, 480, 480);

    const std::vector<TWorkRecordDay> records =
        Payroll->GetWorkRecords(Person, D(2025, 3, 1), D(2025, 3, 31));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Date, D(2025, 3, 3));
    EXPECT_EQ(records[0].StartMinute, 1439);
    EXPECT_EQ(records[0].Minutes, 1440);
    // No breastfeeding value is inserted, and it reads as 0.
    EXPECT_EQ(records[0].BreastfeedingMinutes, 0);
    EXPECT_EQ(records[0].PersonId, Person);
    EXPECT_EQ(records[1].Date, D(2025, 3, 4));
    EXPECT_EQ(records[1].Minutes, 0);
    EXPECT_TRUE(Payroll->GetWorkRecords(Person, 0, D(2025, 3, 31)).empty());
}

TEST_F(PayrollScheduleRead, NightStartOfTheCompanyOr22) {
    // Company 1 has no settings row, so it gets 1320 minutes, which is 22:00.
    EXPECT_EQ(Payroll->NightStartMinute(1), 1320);
    Exec("INSERT INTO mervish_ustawienia (id_firma, pora_nocna_od) VALUES (2, 1260)");
    EXPECT_EQ(Payroll->NightStartMinute(2), 1260);
    EXPECT_EQ(Payroll->NightStartMinute(1), 1320);
}

TEST_F(PayrollScheduleRead, AMonthHasAScheduleWithAnyDayOfIt) {
    // A free day (kind 2) on 31 March is enough for March. April has no row, so it has no
    // schedule.
    AddDay("harmonogram_dzien", Person, D(2025, 3, 31), 2, 0, 0);  // only a free day, on the month's last
    AddDay("harmonogram_dzien", Person, D(2025, 5, 1), 1, 480, 480);
    EXPECT_TRUE(Payroll->HasSchedule(Person, 2025, 3));
    EXPECT_FALSE(Payroll->HasSchedule(Person, 2025, 4));
    EXPECT_TRUE(Payroll->HasSchedule(Person, 2025, 5));
    EXPECT_FALSE(Payroll->HasSchedule(Other, 2025, 3));
}

// Days stored as other programs may store them (a bare date, a time of day, a "T", a Julian day number) are
// the days of every range that holds them, as a read of all the person's days tested one by one finds them.
TEST_F(PayrollScheduleRead, ARangeGivesTheDaysOfTheWholeScheduleInEveryStoredForm) {
    const TDate base = D(2025, 3, 10);
    // Each stored form is tested on its own. The tables are emptied first, so rows of one form
    // never reach the next.
    for (const DateForms::TStoredDateForm& form : DateForms::StoredDateForms()) {
        SCOPED_TRACE(form.Name);
        Exec("DELETE FROM harmonogram_dzien");
        Exec("DELETE FROM ewidencja_dzien");
        // Days at -2, 0, 1 and 3 leave gaps at -1 and 2. Some ranges below then hold no day or
        // only part of the days.
        for (int offset : {-2, 0, 1, 3})
            for (const char* table : {"harmonogram_dzien", "ewidencja_dzien"})
                Exec(Format(
                    "INSERT INTO %s (id_firma, id_umowa_wykonawca, data, %sminuty) VALUES (1, %d, %s, %s480)",
                    table, std::string(table) == "harmonogram_dzien" ? "rodzaj, " : "", Person,
                    form.Literal(base + offset), std::string(table) == "harmonogram_dzien" ? "1, " : ""));
        const std::vector<TScheduleDay> schedule = Payroll->GetSchedule(Person, D(1900, 1, 1), D(2100, 1, 1));
        const std::vector<TWorkRecordDay> records =
            Payroll->GetWorkRecords(Person, D(1900, 1, 1), D(2100, 1, 1));
        // Four rows in each table, so a read over the full range finds every form.
        ASSERT_EQ(schedule.size(), 4u);
        ASSERT_EQ(records.size(), 4u);
        // Days read back carry no time of day, whatever the stored form.
        for (const TScheduleDay& day : schedule) EXPECT_EQ(day.Date, DateOf(day.Date));
        // Every range from -3 to 4 is compared with the full read filtered in memory, so both
        // readers must apply the bounds to whole days in each stored form.
        for (int first = -3; first <= 4; ++first)
            for (int last = first; last <= 4; ++last) {
                const TDate from = base + first, to = base + last;
                std::vector<TDate> expected, scheduled, recorded;
                for (const TScheduleDay& day : schedule)
                    if (day.Date >= from && day.Date <= to) expected.push_back(day.Date);
                for (const TScheduleDay& day : Payroll->GetSchedule(Person, from, to))
                    scheduled.push_back(day.Date);
                for (const TWorkRecordDay& day : Payroll->GetWorkRecords(Person, from, to))
                    recorded.push_back(day.Date);
                EXPECT_EQ(scheduled, expected) << first << ".." << last;
                EXPECT_EQ(recorded, expected) << first << ".." << last;
            }
    }
}
