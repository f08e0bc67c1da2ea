// Saving schedules, work records and the night start on a seeded SQLite database with the built-in
// indicators: the checks and their texts writing nothing, what is stored, the approved month of a changed
// day, the recalculation from the year of the change and the approved-results guard rolling a change back.
#include "PayrollWriteDb.h"
#include "platform/db/StoredDateForms.h"

namespace {

// Fixture adding three kinds of helper to the seeded payroll database: table snapshots, a text
// form of the stored schedule, and builders for schedule days and work records.
class WorkTimeWrites : public PayrollWriteDb {
protected:
    // The snapshot covers the schedule, the work record and the settings tables plus the payroll
    // rows. Comparing it before and after a refused call shows that nothing was written, including
    // recalculated payroll items.
    std::string Rows() {
        return RowsText({"SELECT * FROM harmonogram_dzien ORDER BY id",
                         "SELECT * FROM ewidencja_dzien ORDER BY id",
                         "SELECT * FROM mervish_ustawienia ORDER BY id_firma"}) +
               PayrollRows();
    }
    // The person's stored days as "dd.mm kind start minutes notes by" texts.
    std::string StoredDays(int person) {
        // The read spans 2000 to 2100 so every day a test stores falls inside it. Unset notes and
        // creators print as empty texts, which is why the expected strings hold double spaces.
        std::string text;
        for (const TScheduleDay& d : Reads->GetSchedule(person, D(2000, 1, 1), D(2100, 1, 1)))
            text += Format("[%s %d %d %d %s %s]", FormatDateTime("dd.mm.yy", d.Date),
                           ScheduleDayKindCode(d.Kind), d.StartMinute, d.Minutes, d.Notes, d.CreatedBy);
        return text;
    }
    // Id 0 marks the day as not yet stored. Notes default to empty so most cases can leave them
    // out.
    static TScheduleDay Work(TDate day, int start, int minutes, const std::string& notes = "") {
        TScheduleDay d = TScheduleDay::MakeWork(0, day, start, minutes);
        d.Notes = notes;
        return d;
    }
    // Company 1 matches the company every save in these tests passes. Notes, creator and id stay
    // at their defaults for the save to fill in.
    static TWorkRecordDay Record(int person, TDate day, int start, int minutes) {
        TWorkRecordDay r;
        r.CompanyId = 1;
        r.PersonId = person;
        r.Date = day;
        r.StartMinute = start;
        r.Minutes = minutes;
        return r;
    }
};

}  // namespace

// Every case must be refused with its exact text. One snapshot comparison after the loop proves
// that none of them wrote anything.
TEST_F(WorkTimeWrites, AScheduleIsCheckedWholeBeforeAnythingIsWritten) {
    const int person = Person();
    // Created with 2 as the first argument, this person is refused under company 1 as not
    // belonging to the firm, just like the unknown id 999 below.
    const int stranger = Person(2, "Obcy");
    EmploymentContract(person, {D(2025, 1, 1)});
    ScheduleDay(person, D(2025, 3, 5), sdkWork, 480, 480);
    const std::string before = Rows();
    // 201 characters is one over the 200 limit. Prefixing a space in the case below leaves 201
    // characters after trimming, so it is still refused.
    const std::string longNotes(201, 'x');
    // In order, the cases are: a missing or reversed range; a range of 367 days after its start; a
    // day outside the range; the same date given twice (the 0.75 time part is ignored); a work day
    // with 0 minutes, with 1441 minutes, or starting at 1440; notes that are too long; a person of
    // another firm; and an unknown person.
    const struct {
        int person;
        TDate from, to;
        std::vector<TScheduleDay> days;
        const char* message;
    } cases[] = {
        {person, 0, D(2025, 3, 31), {}, "Podaj okres harmonogramu."},
        {person, D(2025, 3, 31), D(2025, 3, 1), {}, "Podaj okres harmonogramu."},
        {person, D(2025, 1, 1), D(2026, 1, 3), {}, "Harmonogram zapisuje się najwyżej na rok."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 4), 480, 480), Work(D(2025, 4, 1), 480, 480)},
         "Dzień harmonogramu 01.04.2025 jest poza zapisywanym okresem."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 5), 480, 480), TScheduleDay::Make(0, D(2025, 3, 5) + 0.75, sdkFree)},
         "Dzień 05.03.2025 jest w harmonogramie dwa razy."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 6), 480, 0)},
         "Dzień 06.03.2025: podaj godzinę rozpoczęcia i czas pracy (do 24 godz.)."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 6), 0, 1441)},
         "Dzień 06.03.2025: podaj godzinę rozpoczęcia i czas pracy (do 24 godz.)."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 6), 1440, 60)},
         "Dzień 06.03.2025: podaj godzinę rozpoczęcia i czas pracy (do 24 godz.)."},
        {person,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 7), 480, 480, " " + longNotes)},
         "Dzień 07.03.2025: uwagi - najwyżej 200 znaków."},
        {stranger,
         D(2025, 3, 1),
         D(2025, 3, 31),
         {Work(D(2025, 3, 7), 480, 480)},
         "Pracownik nie należy do firmy."},
        {999, D(2025, 3, 1), D(2025, 3, 31), {}, "Pracownik nie należy do firmy."},
    };
    // Refusal runs the call and returns its message. Streaming the expected text names the failing
    // case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal([&] { Reads->SaveSchedule(1, c.person, c.from, c.to, c.days, "anna"); }), c.message)
            << c.message;
    EXPECT_EQ(Rows(), before);

    // 366 days after the first day (367 days with both ends) is still a year.
    Reads->SaveSchedule(1, person, D(2025, 1, 1), D(2026, 1, 2) + 0.5, {Work(D(2026, 1, 2), 0, 1440)},
                        "anna");
    // The day seeded on 05.03.25 lay inside the saved range and was not given again, so it is
    // gone. The 0 start with 1440 minutes is the accepted edge of the 1441 and 1440-start cases.
    EXPECT_EQ(StoredDays(person), "[02.01.26 1 0 1440  anna]");
}

TEST_F(WorkTimeWrites, AScheduleReplacesItsRangeKeepingCreationDataAndDaysOffWithoutTimes) {
    // The save stamps ModifiedAt, and CreatedAt for new days, from this clock.
    Time = EncodeDateTime(2025, 2, 20, 9, 15, 0, 0);
    const int person = Person();
    EmploymentContract(person, {D(2025, 1, 1)});
    ScheduleDay(person, D(2025, 2, 28), sdkWork, 480, 480);  // outside the range: kept
    ScheduleDay(person, D(2025, 3, 3), sdkWork, 480, 480);   // not given again: removed
    // The notes and the creator carry spaces to show that both are trimmed. The given CreatedAt
    // must survive the save.
    TScheduleDay kept = Work(D(2025, 3, 4), 420, 600, "  ranna zmiana ");
    kept.CreatedBy = " ewa ";
    kept.CreatedAt = EncodeDateTime(2025, 1, 10, 8, 0, 0, 0);
    // Times given with a day off are not kept. The stored result for 08.03 shows 0 0.
    TScheduleDay free = TScheduleDay::Make(0, D(2025, 3, 8), sdkFree);
    free.StartMinute = 600;
    free.Minutes = 240;
    Reads->SaveSchedule(1, person, D(2025, 3, 1), D(2025, 3, 31),
                        {kept, free, TScheduleDay::Make(0, D(2025, 3, 9), sdkSundayHoliday)}, " anna ");
    // 28.02 lies outside the saved range and keeps its seeded values with no creator. 03.03 is
    // missing because the save replaces the whole range. The new days off take the trimmed saving
    // user as creator.
    EXPECT_EQ(StoredDays(person),
              "[28.02.25 1 480 480  ][04.03.25 1 420 600 ranna zmiana ewa][08.03.25 2 0 0  anna]"
              "[09.03.25 3 0 0  anna]");
    // The 4 to 8 March range holds only the kept work day and the day off.
    const std::vector<TScheduleDay> march = Reads->GetSchedule(person, D(2025, 3, 4), D(2025, 3, 8));
    ASSERT_EQ(march.size(), 2u);
    EXPECT_EQ(march[0].CompanyId, 1);
    EXPECT_EQ(march[0].CreatedAt, kept.CreatedAt);
    EXPECT_EQ(march[0].ModifiedBy, "anna");
    EXPECT_EQ(march[0].ModifiedAt, Time);
    // A day that was not stored before gets the current clock as its creation time.
    EXPECT_EQ(march[1].CreatedAt, Time);
}

// An approved March item turns any change to a March day's working time into a refusal naming the
// list. A save that leaves the time as it was still passes.
TEST_F(WorkTimeWrites, AChangedDayInTheMonthOfAnApprovedListIsRefusedANewNotePasses) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    // The fourth argument marks the item approved, which produces the LP/3/2025 named in the
    // refusal.
    MonthItem(contract, 2025, 3, true, "6000");
    ScheduleDay(person, D(2025, 3, 10), sdkWork, 480, 480);
    const std::string before = Rows();
    const std::string refused =
        "Zmiana czasu pracy w dniu 10.03.2025 zmienia wyliczenie zatwierdzonej listy płac LP/3/2025 - "
        "najpierw "
        "cofnij zatwierdzenie listy LP/3/2025.";
    EXPECT_EQ(Refusal([&] {
                  // Moving the start from 480 to 540 changes the working time of the 10th.
                  Reads->SaveSchedule(1, person, D(2025, 3, 1), D(2025, 3, 31),
                                      {Work(D(2025, 3, 10), 540, 480)}, "anna");
              }),
              refused);
    // An empty day list over the 10th would delete the stored day, which is a change too.
    EXPECT_EQ(Refusal([&] { Reads->SaveSchedule(1, person, D(2025, 3, 10), D(2025, 3, 10), {}, "anna"); }),
              refused);
    // A record of no work differs from the scheduled 480 minutes and is refused like a schedule
    // change.
    TWorkRecordDay record = Record(person, D(2025, 3, 10), 480, 0);
    EXPECT_EQ(Refusal([&] { Reads->SaveWorkRecord(record, "anna"); }), refused);
    // The fixture helper writes the record directly, passing by the guard, so that the delete
    // below has something to refuse.
    WorkRecord(person, D(2025, 3, 10), 480, 480);
    const std::string withRecord = Rows();
    // The refused delete leaves the record in place, as the next snapshot shows.
    EXPECT_EQ(Refusal([&] { Reads->DeleteWorkRecord(person, D(2025, 3, 10)); }), refused);
    EXPECT_EQ(Rows(), withRecord);
    // Removing the record by SQL brings the tables back to the first snapshot, so the refusals
    // above wrote nothing else.
    Exec("DELETE FROM ewidencja_dzien");
    EXPECT_EQ(Rows(), before);

    // Notes, and a day off given with times that are not kept, leave the working time as it was.
    Exec(Format(
        "INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj) VALUES (1, %d, %s, 2)",
        person, Sql(D(2025, 3, 15))));
    TScheduleDay off = TScheduleDay::Make(0, D(2025, 3, 15), sdkFree);
    off.StartMinute = 480;
    // Only the notes change on the 10th. The April day lies outside the approved month. So the
    // whole save passes.
    Reads->SaveSchedule(1, person, D(2025, 3, 10), D(2025, 4, 1),
                        {Work(D(2025, 3, 10), 480, 480, "nowa uwaga"), off, Work(D(2025, 4, 1), 480, 480)},
                        "anna");
    EXPECT_EQ(StoredDays(person),
              "[10.03.25 1 480 480 nowa uwaga anna][15.03.25 2 0 0  anna][01.04.25 1 480 480  anna]");
}

TEST_F(WorkTimeWrites, AWorkRecordReplacesItsDayAndComesBackAsStored) {
    // Fixes the clock that the saved record's ModifiedAt must equal.
    Time = EncodeDateTime(2025, 4, 2, 16, 0, 0, 0);
    const int person = Person();
    EmploymentContract(person, {D(2025, 1, 1)});
    WorkRecord(person, D(2025, 4, 1), 480, 480);
    const std::string before = Rows();
    const struct {
        TWorkRecordDay record;
        const char* message;
    } cases[] = {
        {Record(person, 0, 480, 480), "Podaj dzień ewidencji czasu pracy."},
        {Record(person, D(2025, 4, 1), 1440, 0),
         "Podaj godzinę rozpoczęcia i czas pracy (0 - bez pracy, najwyżej 24 godz.)."},
        {Record(person, D(2025, 4, 1), -1, 60),
         "Podaj godzinę rozpoczęcia i czas pracy (0 - bez pracy, najwyżej 24 godz.)."},
        {Record(person, D(2025, 4, 1), 0, 1441),
         "Podaj godzinę rozpoczęcia i czas pracy (0 - bez pracy, najwyżej 24 godz.)."},
        {Record(person, D(2025, 4, 1), 0, -1),
         "Podaj godzinę rozpoczęcia i czas pracy (0 - bez pracy, najwyżej 24 godz.)."},
        {Record(Person(2, "Obcy"), D(2025, 4, 1), 0, 60), "Pracownik nie należy do firmy."},
    };
    // Each record is copied because the save takes a record it can change.
    for (const auto& c : cases) {
        TWorkRecordDay r = c.record;
        EXPECT_EQ(Refusal([&] { Reads->SaveWorkRecord(r, "anna"); }), c.message) << c.message;
    }
    TWorkRecordDay noted = Record(person, D(2025, 4, 1), 480, 60);
    noted.Notes = std::string(201, 'x');
    // The notes limit has its own text, without the day found in the schedule version.
    EXPECT_EQ(Refusal([&] { Reads->SaveWorkRecord(noted, "anna"); }), "Uwagi - najwyżej 200 znaków.");
    EXPECT_EQ(Rows(), before);

    // No work that day is a record too.
    TWorkRecordDay record = Record(person, D(2025, 4, 1) + 0.4, 600, 0);
    record.Notes = " chory ";
    // The save writes the id, the date without its time, the trimmed notes and user, and the clock
    // back into the record passed in.
    Reads->SaveWorkRecord(record, " anna ");
    EXPECT_NE(record.Id, 0);
    EXPECT_EQ(record.Date, D(2025, 4, 1));
    EXPECT_EQ(record.Notes, "chory");
    EXPECT_EQ(record.CreatedBy, "anna");
    EXPECT_EQ(record.ModifiedAt, Time);
    const std::vector<TWorkRecordDay> stored = Reads->GetWorkRecords(person, D(2025, 4, 1), D(2025, 4, 1));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, record.Id);
    // A start is kept even with 0 minutes worked.
    EXPECT_EQ(stored[0].StartMinute, 600);
    EXPECT_EQ(stored[0].Minutes, 0);

    // The 0.9 time part is ignored, so the delete still finds 1 April.
    Reads->DeleteWorkRecord(person, D(2025, 4, 1) + 0.9);
    EXPECT_TRUE(Reads->GetWorkRecords(person, D(2025, 4, 1), D(2025, 4, 1)).empty());
    Reads->DeleteWorkRecord(person, D(2025, 4, 1));  // none: nothing to do
}

// A day another program stored in any form SQLite holds is the day the reads find, so a schedule or a
// record saved over it replaces it, and the days beside it stay.
TEST_F(WorkTimeWrites, ASavedDayReplacesTheDayStoredInAnyForm) {
    // Runs the same checks once for each date form the shared list holds, seeding the rows in that
    // form through raw SQL.
    Time = EncodeDateTime(2025, 3, 1, 9, 0, 0, 0);
    const int person = Person();
    EmploymentContract(person, {D(2025, 1, 1)});
    const TDate day = D(2025, 3, 10);
    // SCOPED_TRACE names the form in any failure inside this pass.
    for (const DateForms::TStoredDateForm& form : DateForms::StoredDateForms()) {
        SCOPED_TRACE(form.Name);
        // Both tables are emptied each pass so that rows from an earlier form cannot match.
        Exec("DELETE FROM harmonogram_dzien");
        Exec("DELETE FROM ewidencja_dzien");
        for (TDate stored : {day - 1, day, day + 1}) {
            Exec(
                Format("INSERT INTO harmonogram_dzien (id_firma, id_umowa_wykonawca, data, rodzaj, poczatek, "
                       "minuty) VALUES (1, %d, %s, 1, 0, 480)",
                       person, form.Literal(stored)));
            Exec(
                Format("INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, poczatek, minuty) "
                       "VALUES (1, %d, %s, 0, 480)",
                       person, form.Literal(stored)));
        }

        Reads->SaveSchedule(1, person, day, day, {Work(day, 600, 300)}, "anna");
        // The neighbours keep their seeded values and no creator, so only the 10th, stored in this
        // form, was replaced.
        EXPECT_EQ(StoredDays(person), "[09.03.25 1 0 480  ][10.03.25 1 600 300  anna][11.03.25 1 0 480  ]");

        TWorkRecordDay record = Record(person, day, 600, 300);
        Reads->SaveWorkRecord(record, "anna");
        EXPECT_EQ(record.Minutes, 300);
        const std::vector<TWorkRecordDay> records = Reads->GetWorkRecords(person, day - 1, day + 1);
        // Three rows rather than four show that the save replaced the seeded 10th instead of
        // adding beside it.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].Id, record.Id);
        EXPECT_EQ(records[1].StartMinute, 600);

        // The day stored twice, in this form (another one for the server's own text) beside the saved text:
        // a delete takes the day in both.
        const DateForms::TStoredDateForm& other =
            &form == &DateForms::StoredDateForms().front() ? DateForms::StoredDateForms().back() : form;
        Exec(
            Format("INSERT INTO ewidencja_dzien (id_firma, id_umowa_wykonawca, data, poczatek, minuty) "
                   "VALUES (1, %d, %s, 0, 60)",
                   person, other.Literal(day)));
        // Both rows of the 10th must be visible before the delete, or the check below would prove
        // nothing.
        ASSERT_EQ(Reads->GetWorkRecords(person, day, day).size(), 2u);
        Reads->DeleteWorkRecord(person, day);
        EXPECT_TRUE(Reads->GetWorkRecords(person, day, day).empty());
        // The 9th and 11th are left, so the delete took only the 10th.
        EXPECT_EQ(Reads->GetWorkRecords(person, day - 1, day + 1).size(), 2u);
    }
}

// A change recalculates the open items from the year of its day onward, but not those of earlier
// years.
TEST_F(WorkTimeWrites, AChangeRecalculatesTheOpenItemsFromTheYearOfItsDay) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    const int december = MonthItem(contract, 2025, 12);
    const int january = MonthItem(contract, 2026, 1);
    Reads->SaveSchedule(1, person, D(2026, 1, 1), D(2026, 1, 31), {Work(D(2026, 1, 2), 480, 480)}, "anna");
    // A January 2026 change leaves the December 2025 item at -1, while the January item gets a
    // positive net.
    EXPECT_EQ(Net(december), -1);
    EXPECT_GT(Net(january), 0);

    // Both nets are set to -1 so the next save must visibly recompute each of them.
    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id IN (%d, %d)", december, january));
    TWorkRecordDay record = Record(person, D(2025, 12, 2), 480, 480);
    // A December 2025 record recalculates from 2025, which reaches both December and January.
    Reads->SaveWorkRecord(record, "anna");
    EXPECT_GT(Net(december), 0);
    EXPECT_GT(Net(january), 0);
}

TEST_F(WorkTimeWrites, OvertimeThatWouldMoveAnApprovedListIsRolledBack) {
    const int person = Person();
    int april = 0;
    // The helper builds the person's year and returns the April item through the reference.
    PensionLimitYear(person, april);
    FullMonthSchedule(person, 2025, 3);
    const std::string before = Rows();
    // 600 minutes over the usual 480 on 4 March is the change that would move the approved April
    // list.
    TWorkRecordDay overtime = Record(person, D(2025, 3, 4), 480, 480 + 600);
    EXPECT_EQ(Refusal([&] { Reads->SaveWorkRecord(overtime, "anna"); }), GuardText("LP/4/2025"));
    // The guard rolls the refused save back whole, so the tables match the earlier snapshot.
    EXPECT_EQ(Rows(), before);
}

// The night start must lie between 21:00 and 23:00. A saved change recalculates only the items of
// people who have a schedule.
TEST_F(WorkTimeWrites, TheNightStartIsKeptWithinItsHoursAndRecalculatesThePeopleWithASchedule) {
    const int person = Person();
    const int contract = EmploymentContract(person, {D(2025, 1, 1)});
    const int list = List(2025, 3, D(2025, 3, 31));
    const int item = ItemOn(list, contract, 2025, 3);
    ScheduleDay(person, D(2025, 3, 3), sdkWork, 480, 480);
    const int unscheduled = Person(1, "Bez");
    // This person has a contract and an item on the same list but no schedule day. Their item is
    // expected to stay untouched.
    const int other = ItemOn(list, EmploymentContract(unscheduled, {D(2025, 1, 1)}), 2025, 3);
    const std::string before = Rows();
    const char* refused =
        "Pora nocna to 8 godzin między 21:00 a 7:00 - początek od 21:00 do 23:00 (art. 151⁷ § 1 KP).";
    // 1259 is one minute before 21:00 (1260) and 1381 one minute after 23:00 (1380), the edges
    // outside the range.
    EXPECT_EQ(Refusal([&] { Reads->SaveNightStartMinute(1, 1259); }), refused);
    EXPECT_EQ(Refusal([&] { Reads->SaveNightStartMinute(1, 1381); }), refused);
    // 1320 (22:00) is what the read returns without a settings row. Saving it writes nothing, as
    // the snapshot shows.
    Reads->SaveNightStartMinute(1, 1320);  // the value without a row
    EXPECT_EQ(Rows(), before);

    Reads->SaveNightStartMinute(1, 1260);
    EXPECT_EQ(Reads->NightStartMinute(1), 1260);
    // The setting is kept per firm, so company 2 still reads the 1320 default.
    EXPECT_EQ(Reads->NightStartMinute(2), 1320);
    EXPECT_GT(Net(item), 0);
    // Only the item of the scheduled person gets a positive net. The unscheduled person's item
    // keeps -1.
    EXPECT_EQ(Net(other), -1);

    Exec(Format("UPDATE lista_plac_pozycja SET do_wyplaty = -1 WHERE id = %d", item));
    // Saving the value already stored does not recalculate, so the planted -1 stays.
    Reads->SaveNightStartMinute(1, 1260);
    EXPECT_EQ(Net(item), -1);
    Reads->SaveNightStartMinute(1, 1380);
    EXPECT_EQ(Reads->NightStartMinute(1), 1380);
    // Changing the value updates the one settings row instead of adding another.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM mervish_ustawienia"), 1);
}
